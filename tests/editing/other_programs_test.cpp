// The table changed by another program while this one runs: the next
// appointment and the day view follow, and nothing typed in the panel is lost.
// And a save that reached the table is never reported as refused.
#include "support/panel_fixture.h"

#include "alarm/alarm_group.h"
#include "alarm/mensagem.h"
#include "platform/ui/data_controls.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QHeaderView>

namespace lembrix::testing {
namespace {

const QDate kDay(2024, 3, 5);

class OtherPrograms : public PanelTest {
protected:
    void startAt(const QTime& time) {
        start(QDateTime(kDay, time));
        principal().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&principal()));
    }
    void tickTo(const QTime& time) { tick(fake->clock.now().msecsTo(QDateTime(kDay, time))); }
    QString nextHora() { return find<QLabel>("NextHora")->text(); }
    bool reminderShown() { return program->Mensagem().isVisible(); }
};

TEST_F(OtherPrograms, AnAppointmentAddedElsewhereIsListedAndAnnouncedInItsSecond) {
    startAt(QTime(14, 0));
    addThroughPanel(kDay, "16:00", "Depois");
    ASSERT_EQ(nextHora(), "16:00");

    addAppointment("5/3/2024", "14:30", "Importado");
    EXPECT_EQ(gridRows(), QStringList{"16:00 Depois"}); // not before the clock ticks
    tick();
    EXPECT_EQ(gridRows(), QStringList({"14:30 Importado", "16:00 Depois"}));
    EXPECT_EQ(table().fieldText(store::field::Hora), "16:00"); // the row stays current
    EXPECT_EQ(nextHora(), "14:30");
    EXPECT_EQ(find<QAction>("NextPop")->text(), "Dia 5/3/2024 às 14:30");

    tickTo(QTime(14, 29, 59));
    EXPECT_FALSE(reminderShown());
    tick();
    EXPECT_TRUE(reminderShown());
    EXPECT_EQ(program->Mensagem().msgtext->text(), "Importado");
    EXPECT_EQ(nextHora(), "16:00");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(OtherPrograms, OurOwnSavesDoNotMoveTheGridsCurrentRow) {
    startAt(QTime(8, 0));
    addThroughPanel(kDay, "09:00", "Primeiro");
    addThroughPanel(kDay, "10:00", "Segundo");
    tick(3000);
    EXPECT_EQ(table().fieldText(store::field::Hora), "10:00");
    EXPECT_EQ(grid()->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "▶");
}

// While the user adds a record, the day view waits: the typed texts stay, and
// the other program's appointment shows once the panel is back to browsing.
TEST_F(OtherPrograms, TheDayViewWaitsWhileTheUserAddsARecord) {
    const struct {
        const char* button;
        QStringList afterwards;
    } cases[] = {
        {"PostBut", {"09:00 Digitado", "10:00 Importado"}},
        {"ToolButton1", {"10:00 Importado"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        restartOnEmptyTable();
        startAt(QTime(8, 0));

        click("ToolButton4");
        typeTime("09:00");
        typeDescription("Digitado");
        addAppointment("5/3/2024", "10:00", "Importado");
        tick(3000);
        EXPECT_EQ(table().state(), db::Cursor::State::Inserting);
        EXPECT_EQ(horaEdit()->text(), "09:00");
        EXPECT_EQ(descEdit()->text(), "Digitado");
        EXPECT_FALSE(gridRows().join(' ').contains("Importado"));
        EXPECT_EQ(nextHora(), "10:00"); // the alarm search does not wait

        click(c.button);
        tick();
        EXPECT_EQ(gridRows(), c.afterwards);
        EXPECT_TRUE(boxes().empty());
    }
}

// What fails after the record reached the file is not a refused post: the
// generic message, never message 2 with the panel open to save it twice.
TEST_F(OtherPrograms, AFailureAfterTheRecordIsStoredShowsTheGenericError) {
    const struct {
        const char* what;
        std::function<void(app::TPrincipal&)> breakIt;
    } cases[] = {
        {"the next-appointment search",
         [](app::TPrincipal& p) {
             p.agenda.dayCursor().afterPost = [] { throw EngineError("Table x: disk I/O error"); };
         }},
        {"reading the day again",
         [](app::TPrincipal& p) {
             p.agenda.dayCursor().onFilterRecord = [](const db::Record&) -> bool {
                 throw EngineError("Table x: disk I/O error");
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restartOnEmptyTable();
        startAt(QTime(8, 0));
        addThroughPanel(kDay, "09:00", "Primeiro");

        c.breakIt(principal());
        addThroughPanel(kDay, "10:00", "Gravado");
        EXPECT_EQ(errorTexts(), std::vector<QString>{"plain: " + kGenericError});
        EXPECT_EQ(stored(), QStringList({"5/3/2024 05/03/2024 09:00 Primeiro",
                                         "5/3/2024 05/03/2024 10:00 Gravado"}));
        EXPECT_EQ(table().state(), db::Cursor::State::Browsing);
        EXPECT_FALSE(panel1()->isEnabled());
        // The grid holds no row the cursor lacks, and painting it throws nothing.
        EXPECT_EQ(grid()->verticalHeader()->count(), table().rowCount());
        grid()->grab();
    }
}

// The grid's model asked for a row or column that the cursor does not hold.
TEST_F(OtherPrograms, TheGridModelAnswersNothingPastTheCursorsRows) {
    struct Probe : platform::DBGridModel {
        using DBGridModel::DBGridModel;
        QModelIndex at(int row, int column) const { return createIndex(row, column); }
    };
    startAt(QTime(8, 0));
    addThroughPanel(kDay, "09:00", "Primeiro");
    Probe probe(table(), {{store::field::Hora, "Hora", 59}}, nullptr);
    EXPECT_EQ(probe.data(probe.at(0, 0), Qt::DisplayRole).toString(), "09:00");
    for (const auto& [row, column] : {std::pair{1, 0}, {7, 0}, {0, 1}, {-1, 0}})
        EXPECT_FALSE(probe.data(probe.at(row, column), Qt::DisplayRole).isValid())
            << row << ", " << column;
}

} // namespace
} // namespace lembrix::testing
