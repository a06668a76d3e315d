#include "alarm_fixture.h"

#include "app/principal.h"
#include "platform/db/cursor.h"
#include "store/compromisso_table.h"
#include "support/records.h"

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;
const QDate kTomorrow = QDate(2024, 3, 6);

class NextAppointment : public AlarmTest {
protected:
    // Saves an appointment through the day cursor, as Save does.
    void post(const QString& day, const QString& time, const QString& description) {
        test::addRecord(principal().agenda.dayCursor(), day, time, description);
    }
};

TEST_F(NextAppointment, PanelShowsTheAppointmentUntilItsMinuteHasBegun) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 0));
    tick();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(find<QLabel>("NextData")->text(), "5/3/2024");
    EXPECT_EQ(nextHora(), "14:30");
    EXPECT_EQ(find<QLabel>("NextDesc")->text(), "Dentista");
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 14:30");

    // At 14:30:00.000 exactly neither test acts; the alarm fires and, with
    // nothing later, the cursor stays on the same appointment.
    tickTo(QTime(14, 30));
    EXPECT_TRUE(panelShown());
    tick();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(nextPop(), "Inexistente");
    tickTo(QTime(23, 59, 59));
    tickTo(QTime(0, 0, 1), kTomorrow);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(nextPop(), "Inexistente");
    EXPECT_TRUE(boxes().empty());
}

// The panel's labels only show the next appointment: whatever they read,
// the panel, the tray's caption, the preview and the alarm go by the
// appointment itself.
TEST_F(NextAppointment, NothingGoesByTheLabelsTexts) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 0));
    tick();
    ASSERT_TRUE(panelShown());
    find<QLabel>("NextData")->setText("amanhã");
    find<QLabel>("NextHora")->setText("99:99");
    find<QLabel>("NextDesc")->setText("Outra coisa");
    tick();
    EXPECT_TRUE(panelShown());
    principal().trayMode->EscondeNaBandeja();
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 14:30");
    find<QAction>("NextPop")->trigger();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), "Próximo compromisso (5/3/2024 às 14:30):");
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    mensagem().OK->click();

    tickTo(QTime(14, 30));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(mensagem().Hora->text(), "14:30");
    tick();
    EXPECT_FALSE(panelShown());
}

// The alarm moves the cursor on to a later appointment; whichever of the two
// checks runs first inside the due second, the panel shows it by the next tick,
// a later day included, whatever its time of day.
TEST_F(NextAppointment, PanelAfterTheAlarmMovesTheCursorOn) {
    struct Case {
        const char* name;
        QDate nextDay;
        QTime nextTime;
        bool timer1First;
    } cases[] = {
        {"later today, alarm first", kToday, QTime(16, 0), false},
        {"later today, panel check first", kToday, QTime(16, 0), true},
        {"tomorrow same time, alarm first", kTomorrow, QTime(14, 30), false},
        {"tomorrow same time, panel check first", kTomorrow, QTime(14, 30), true},
        {"tomorrow earlier, panel check first", kTomorrow, QTime(9, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "Agora");
        addAppointment(c.nextDay.toString("d/M/yyyy"), c.nextTime.toString("hh:mm"), "Depois");
        startAt(QTime(14, 29, 58));
        tickTo(QTime(14, 29, 59));

        // Inside the due second, by hand, in the order of the case.
        fake->clock.set(QDateTime(kToday, QTime(14, 30, 0, 500)));
        if (c.timer1First)
            principal().Timer1Timer();
        alarm().Timer2Timer();
        if (!c.timer1First)
            principal().Timer1Timer();
        EXPECT_EQ(find<QLabel>("NextDesc")->text(), "Depois");
        const QString caption =
            "Dia " + c.nextDay.toString("d/M/yyyy") + " às " + c.nextTime.toString("hh:mm");

        fake->scheduler.setNow(QDateTime(kToday, QTime(14, 30, 0, 500)));
        tick(500);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(nextPop(), caption);
        // Shown until its own minute begins, then hidden.
        fake->scheduler.setNow(QDateTime(c.nextDay, c.nextTime.addSecs(-2)));
        tick();
        EXPECT_TRUE(panelShown());
        tick(2000);
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(nextPop(), "Inexistente");
    }
}

// An appointment saved for tomorrow while the panel is hidden shows at the
// next tick, whatever its time of day, and the preview agrees with the tray menu.
TEST_F(NextAppointment, SaveForTomorrowWhileThePanelIsHidden) {
    for (const QTime& time : {QTime(9, 0), QTime(10, 0), QTime(11, 0)}) {
        SCOPED_TRACE(time.toString().toStdString());
        restartOnEmptyTable();
        addAppointment("5/3/2024", "08:00", "Café");
        startAt(QTime(10, 0));
        tick();
        ASSERT_FALSE(panelShown());
        ASSERT_EQ(nextPop(), "Inexistente");

        post("6/3/2024", time.toString("hh:mm"), "Amanhã");
        const QString caption = "Dia 6/3/2024 às " + time.toString("hh:mm");
        EXPECT_EQ(nextPop(), caption);
        EXPECT_EQ(find<QLabel>("NextDesc")->text(), "Amanhã");
        tick();
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(nextPop(), caption);
        find<QAction>("NextPop")->trigger();
        EXPECT_TRUE(boxes().empty());
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().Titulo->text(),
                  "Próximo compromisso (6/3/2024 às " + time.toString("hh:mm") + "):");
        mensagem().OK->click();
    }
}

TEST_F(NextAppointment, RefreshButtonFindsWhatAnotherProgramAdded) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(QTime(10, 0));
    tick();
    ASSERT_FALSE(panelShown());
    addAppointment("5/3/2024", "11:00", "Reunião");
    find<QToolButton>("ToolButton6")->click();
    EXPECT_EQ(nextHora(), "11:00");
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 11:00");
    tick();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(find<QToolButton>("ToolButton6")->toolTip(), "Atualizar (F5)");
}

// With no appointment to show, the panel hides once, the tray item says so,
// and the clock goes on without a box on any tick.
TEST_F(NextAppointment, NothingToShowHidesThePanelQuietly) {
    struct Case {
        const char* name;
        bool tableExists;
    } cases[] = {{"empty table", true}, {"table missing at start-up", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable(c.tableExists);
        startAt(QTime(10, 0));
        const size_t startBoxes = boxes().size();
        EXPECT_EQ(startBoxes, c.tableExists ? 0u : 1u);
        tick();
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(nextPop(), "Inexistente");
        tick(120 * 1000);
        EXPECT_EQ(find<QLabel>("HoraLabel")->text(), "10:02:01");
        EXPECT_EQ(boxes().size(), startBoxes);
        EXPECT_EQ(beeps(), 0);

        find<QAction>("NextPop")->trigger();
        ASSERT_EQ(boxes().size(), startBoxes + 1);
        EXPECT_EQ(boxes().back().text, "Você não possui nenhum compromisso agendado.");
    }
}

// The date label is sized to its text: a date found after start-up shows whole.
TEST_F(NextAppointment, DateFoundLaterShowsWhole) {
    startAt(QTime(10, 0));
    post("15/12/2024", "11:00", "Reunião");
    QLabel* date = find<QLabel>("NextData");
    ASSERT_EQ(date->text(), "15/12/2024");
    EXPECT_GE(date->width(), date->sizeHint().width());
}

TEST_F(NextAppointment, EmptyTableStartsWithTheBareCaption) {
    startAt(QTime(10, 0));
    EXPECT_EQ(nextPop(), "Dia  às ");
    EXPECT_TRUE(panelShown());
}

} // namespace
} // namespace lembrix::testing
