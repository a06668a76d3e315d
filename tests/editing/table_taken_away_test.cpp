// The table file taken from under the running program, by hand or by another
// program: nothing saved before or after is lost, and the person is told
// where the appointments are.
#include "support/panel_fixture.h"

#include "platform/db/table_check.h"
#include "support/bad_tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lembrix::testing {
namespace {

const QDate kDay(2024, 3, 5);

class TableTakenAway : public PanelTest {
protected:
    QString tableFile() const { return tableDir.filePath("lembrix.db"); }
    // The appointments of a table file in `dir`, read as lembrix-db would.
    QStringList storedIn(const QString& dir) {
        db::Cursor c(store::compromissoTable(), fake->services.formats);
        c.setDirectory(dir);
        c.open();
        return test::listRecords(c, {store::field::Hora, store::field::Descricao});
    }
    QStringList keptCopies() const {
        return QDir(tableDir.path()).entryList({"lembrix-*.db"}, QDir::Files);
    }
    // The plain boxes: at Save a modal one, from the tick a notice.
    QStringList messages() const {
        QStringList texts;
        for (const auto& b : boxes())
            if (b.kind == RecordingDialogs::Box::Message || b.kind == RecordingDialogs::Box::Notice)
                texts << b.text;
        return texts;
    }
};

// Removed, or moved elsewhere: the table goes back to its path at the next
// tick, or at the next Save, whichever comes first. The tick tells in a box
// that takes no keys (the person may be typing elsewhere); Save in one that
// waits for its answer.
TEST_F(TableTakenAway, ARemovedTableIsWrittenBackWithEverySave) {
    for (const bool saveFirst : {true, false}) {
        SCOPED_TRACE(saveFirst ? "Save before a tick" : "a tick before Save");
        restartOnEmptyTable();
        addAppointment("5/3/2024", "08:00", "Café");
        startAt(kDay);
        ASSERT_TRUE(QFile::remove(tableFile()));
        if (!saveFirst)
            tick();
        addThroughPanel(kDay, "16:00", "Dentista");
        tick();

        ASSERT_EQ(messages().size(), 1) << messages().join('\n').toStdString();
        EXPECT_EQ(boxes().back().kind,
                  saveFirst ? RecordingDialogs::Box::Message : RecordingDialogs::Box::Notice);
        EXPECT_TRUE(messages()[0].contains("foi removido ou movido"))
            << messages()[0].toStdString();
        EXPECT_TRUE(messages()[0].contains(tableFile()));
        EXPECT_EQ(gridRows(), QStringList({"08:00 Café", "16:00 Dentista"}));
        program.reset();
        EXPECT_EQ(storedIn(tableDir.path()), QStringList({"08:00 Café", "16:00 Dentista"}));
        EXPECT_TRUE(keptCopies().isEmpty()) << keptCopies().join(' ').toStdString();
        EXPECT_TRUE(db::checkTableFile(store::compromissoTable(), tableDir.path()).isEmpty());
    }
}

// Another table put in its place: both are kept, the one at the path is used,
// and the person is told where the other one went.
TEST_F(TableTakenAway, AnotherTableInItsPlaceIsUsedAndTheOpenOneKeptBesideIt) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(kDay);
    QTemporaryDir other;
    store::createCompromissoTable(other.path());
    {
        db::Cursor c(store::compromissoTable(), fake->services.formats);
        c.setDirectory(other.path());
        c.open();
        test::addRecord(c, "5/3/2024", "09:00", "Da outra tabela");
    }
    ASSERT_EQ(::rename(QFile::encodeName(other.filePath("lembrix.db")).constData(),
                       QFile::encodeName(tableFile()).constData()),
              0);
    tick();

    ASSERT_EQ(messages().size(), 1);
    ASSERT_EQ(keptCopies().size(), 1);
    EXPECT_TRUE(messages()[0].contains("substituído por outra tabela"))
        << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].contains(keptCopies()[0])) << messages()[0].toStdString();
    EXPECT_EQ(gridRows(), QStringList{"09:00 Da outra tabela"});
    addThroughPanel(kDay, "16:00", "Dentista");
    program.reset();
    EXPECT_EQ(storedIn(tableDir.path()), QStringList({"09:00 Da outra tabela", "16:00 Dentista"}));
    // The kept copy is a table of its own, whole.
    QTemporaryDir kept;
    ASSERT_TRUE(QFile::rename(tableDir.filePath(keptCopies()[0]), kept.filePath("lembrix.db")));
    EXPECT_EQ(storedIn(kept.path()), QStringList{"08:00 Café"});
}

// A file that is no table in its place is moved aside, and the table goes back.
TEST_F(TableTakenAway, AFileThatIsNoTableIsMovedAsideAndTheTableGoesBack) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(kDay);
    ASSERT_TRUE(QFile::remove(tableFile()));
    test::writeFile(tableFile(), "uma lista de compras");
    addThroughPanel(kDay, "16:00", "Dentista");

    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("substituído por outro arquivo"))
        << messages()[0].toStdString();
    const QStringList aside = QDir(tableDir.path()).entryList({"lembrix-outro-*.db"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(tableDir.filePath(aside[0])), "uma lista de compras");
    program.reset();
    EXPECT_EQ(storedIn(tableDir.path()), QStringList({"08:00 Café", "16:00 Dentista"}));
}

} // namespace
} // namespace lembrix::testing
