#include "alarm_fixture.h"

#include "app/principal.h"
#include "platform/db/cursor.h"
#include "store/compromisso_table.h"

namespace lembrix::testing {
namespace {

using Box = RecordingDialogs::Box;
const QDate kTomorrow = QDate(2024, 3, 6);

class NextAppointment : public AlarmTest {
protected:
    // Saves an appointment through the day cursor, as Save does.
    void post(const QString& day, const QString& time, const QString& description) {
        db::Cursor& table = principal().Table;
        table.insert();
        table.setFieldText(store::field::Data, day);
        table.setFieldText(store::field::DataKey, day);
        table.setFieldText(store::field::Hora, time);
        table.setFieldText(store::field::Descricao, description);
        table.post();
    }
};

TEST_F(NextAppointment, PanelShowsTheAppointmentUntilItsMinuteHasBegun) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    startAt(QTime(14, 0));
    tick();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(alarm().NextData->text(), "5/3/2024");
    EXPECT_EQ(nextHora(), "14:30");
    EXPECT_EQ(alarm().NextDesc->text(), "Dentista");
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

// The alarm moves the cursor on; what the panel shows depends on which of the
// two timers ticked first inside the due second.
TEST_F(NextAppointment, PanelAfterTheAlarmMovesTheCursorOn) {
    struct Case {
        const char* name;
        QDate nextDay;
        QTime nextTime;
        bool timer1First;
        bool shownUntilMidnight;
    } cases[] = {
        {"later today, alarm first", kToday, QTime(16, 0), false, true},
        {"later today, panel check first", kToday, QTime(16, 0), true, true},
        {"tomorrow same time, alarm first", kTomorrow, QTime(14, 30), false, true},
        {"tomorrow same time, panel check first", kTomorrow, QTime(14, 30), true, false},
        {"tomorrow earlier, panel check first", kTomorrow, QTime(9, 0), true, false},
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
        EXPECT_EQ(alarm().NextDesc->text(), "Depois");
        const QString caption =
            "Dia " + c.nextDay.toString("d/M/yyyy") + " às " + c.nextTime.toString("hh:mm");

        fake->scheduler.setNow(QDateTime(kToday, QTime(14, 30, 0, 500)));
        tick(500);
        if (c.nextDay == kToday) {
            EXPECT_TRUE(panelShown());
            EXPECT_EQ(nextPop(), caption);
            continue;
        }
        tickTo(QTime(23, 59, 59));
        EXPECT_EQ(panelShown(), c.shownUntilMidnight);
        EXPECT_EQ(nextPop(), caption); // the recalculation wrote it after the hiding
        tickTo(QTime(0, 0), kTomorrow);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(nextPop(), caption);
    }
}

TEST_F(NextAppointment, SaveForTomorrowWhileThePanelIsHidden) {
    struct Case {
        QTime time;
        bool backAtOnce;
    } cases[] = {{QTime(9, 0), false}, {QTime(11, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        restartOnEmptyTable();
        addAppointment("5/3/2024", "08:00", "Café");
        startAt(QTime(10, 0));
        tick();
        ASSERT_FALSE(panelShown());
        ASSERT_EQ(nextPop(), "Inexistente");

        post("6/3/2024", c.time.toString("hh:mm"), "Amanhã");
        const QString caption = "Dia 6/3/2024 às " + c.time.toString("hh:mm");
        EXPECT_EQ(nextPop(), caption);
        EXPECT_EQ(alarm().NextDesc->text(), "Amanhã");
        tick();
        EXPECT_EQ(panelShown(), c.backAtOnce);
        if (c.backAtOnce)
            continue;
        // The tray menu names it while the preview says there is none.
        principal().trayMode->NextPop->trigger();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Você não possui nenhum compromisso agendado.");
        EXPECT_FALSE(dialogShown());
        tickTo(QTime(23, 59, 59));
        EXPECT_FALSE(panelShown());
        tickTo(QTime(0, 0), kTomorrow);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(nextPop(), caption);
    }
}

TEST_F(NextAppointment, RefreshButtonFindsWhatAnotherProgramAdded) {
    addAppointment("5/3/2024", "08:00", "Café");
    startAt(QTime(10, 0));
    tick();
    ASSERT_FALSE(panelShown());
    addAppointment("5/3/2024", "11:00", "Reunião");
    alarm().ToolButton6->click();
    EXPECT_EQ(nextHora(), "11:00");
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 11:00");
    tick();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(alarm().ToolButton6->toolTip(), "Atualizar (F5)");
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

        principal().trayMode->NextPop->trigger();
        ASSERT_EQ(boxes().size(), startBoxes + 1);
        EXPECT_EQ(boxes().back().text, "Você não possui nenhum compromisso agendado.");
    }
}

// The date label is sized to its text: a date found after start-up shows whole.
TEST_F(NextAppointment, DateFoundLaterShowsWhole) {
    startAt(QTime(10, 0));
    post("15/12/2024", "11:00", "Reunião");
    QLabel* date = alarm().NextData;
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
