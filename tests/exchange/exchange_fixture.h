#pragma once
// lembrix-db run as the user runs it, on a fresh table in a temp directory,
// in a fixed time zone (UTC-3 all year) so that zoned times convert alike
// everywhere.
#include "platform/db/cursor.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "support/qstring_print.h"
#include "support/records.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace lembrix::test {

inline const char* const kToolZone = "America/Sao_Paulo";

inline ToolRun runTool(const QStringList& args) {
    QProcessEnvironment zone;
    zone.insert("TZ", kToolZone);
    return runProgram(dbTool(), args, zone);
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(makeTable("table"), 0);
    }

    // A new table in a subdirectory; the tool's exit code.
    int makeTable(const QString& name) {
        QDir(tmp.path()).mkpath(name);
        return runTool({"create", dir(name)}).code;
    }
    QString dir(const QString& name = "table") const { return tmp.filePath(name); }
    QString path(const QString& file) const { return tmp.filePath(file); }

    void write(const QString& file, const QByteArray& bytes) const {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& file) const {
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every appointment as "Data Hora Descricao", in key order.
    QStringList listed(const QString& name = "table") const {
        const ToolRun r = runTool({"list", dir(name)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

    // Stores appointments as Save does: {day text, time text, description}.
    void fill(const std::vector<std::array<QString, 3>>& rows, const QString& name = "table") {
        db::Cursor table(store::compromissoTable(),
                         platform::FormatSettings::brazilianPortuguese());
        table.setDirectory(dir(name));
        table.open();
        for (const auto& [day, time, description] : rows)
            addRecord(table, day, time, description);
    }

    QTemporaryDir tmp;
};

// An iCalendar text from its lines, with the CRLF ends the format asks for.
inline QByteArray ics(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

inline QStringList calendar(const QStringList& body) {
    return QStringList{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//test//EN"} + body +
           QStringList{"END:VCALENDAR"};
}

inline QStringList event(const QString& start, const QString& summary,
                         const QStringList& more = {}) {
    return QStringList{"BEGIN:VEVENT", "UID:" + summary + start, "DTSTAMP:20240101T000000Z",
                       "DTSTART" + start, "SUMMARY:" + summary} +
           more + QStringList{"END:VEVENT"};
}

} // namespace lembrix::test
