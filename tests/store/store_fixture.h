#pragma once
// A fresh appointment table in a temp directory, with the two cursors set up as
// the main window sets them: the day cursor filtered and ranged on the selected
// day with an after-post counter, the alarm cursor on the whole table.
#include "platform/db/cursor.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include "platform/db/value.h"
#include "support/qstring_print.h"
#include "support/records.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace lembrix::test {

using db::Cursor;
namespace field = store::field;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        store::createCompromissoTable(tmp.path());
    }

    std::unique_ptr<Cursor> dayCursor() {
        auto c = std::make_unique<Cursor>(store::compromissoTable(), fs);
        c->setDirectory(tmp.path());
        c->onFilterRecord = [this](const db::Record& r) {
            return store::dayFilterAccepts(r, selecionado);
        };
        c->filterRange = [this] { return selecionado; };
        c->afterPost = [this] { ++afterPosts; };
        c->open();
        return c;
    }

    std::unique_ptr<Cursor> alarmCursor() {
        auto c = std::make_unique<Cursor>(store::compromissoTable(), fs);
        c->setDirectory(tmp.path());
        c->open();
        return c;
    }

public:
    // Stores one appointment as Save does; DataKey is a copy of Data unless given.
    static void add(Cursor& c, const QString& data, const QString& hora,
                    const QString& descricao = QStringLiteral("x"), const QString& dataKey = {}) {
        addRecord(c, data, hora, descricao, dataKey);
    }

    // The Hora texts of the rows the cursor holds, in order.
    static QStringList hours(const Cursor& c) {
        QStringList list;
        for (int i = 0; i < c.rowCount(); ++i)
            list << c.row(i).text(field::Hora);
        return list;
    }

    static void nearest(Cursor& c, const QString& day, const QString& time) {
        c.setKey();
        c.setFieldText(field::DataKey, day);
        c.setFieldText(field::Hora, time);
        c.gotoNearest();
    }

protected:
    QTemporaryDir tmp;
    platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    QString selecionado = QStringLiteral("5/3/2024");
    int afterPosts = 0;
};

} // namespace lembrix::test
