#include "alarm_fixture.h"

#include "platform/ui/application.h"
#include "platform/ui/hints.h"

#include <QApplication>
#include <QEnterEvent>
#include <QStatusBar>

namespace lembrix::testing {
namespace {

// The time is part of the text, so this title fits only a late reminder of a 14:30 appointment.
const QString kLateTitle1430 = "Você tinha o seguinte compromisso marcado para 14:30:";

class AlarmTrigger : public AlarmTest {};

TEST_F(AlarmTrigger, DueSecondRestoresAnnouncesAndMovesOn) {
    enum class Window { Normal, Minimised, InTray };
    struct Case {
        const char* name;
        bool alarmOn;
        Window window;
    } cases[] = {
        {"on, minimised", true, Window::Minimised},
        {"on, in the tray", true, Window::InTray},
        {"off, minimised", false, Window::Minimised},
        {"off, normal", false, Window::Normal},
    };
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "14:40", "Farmácia");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.reset();
        trayImages.clear();
        fake->beeper.beeps = 0;
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() +
                      (c.alarmOn ? "\nAlarm=1\n" : "\nAlarm=0\n"));
        startAt(QTime(14, 29, 58));
        if (c.window == Window::Minimised)
            principal().showMinimized();
        if (c.window == Window::InTray)
            principal().hide();

        tickTo(QTime(14, 29, 59, 999));
        EXPECT_EQ(beeps(), 0);
        EXPECT_EQ(principal().isMinimized(), c.window == Window::Minimised);
        tickTo(QTime(14, 30));
        EXPECT_FALSE(principal().isMinimized());
        EXPECT_EQ(principal().isHidden(), c.window == Window::InTray);
        EXPECT_EQ(beeps(), c.alarmOn ? 1 : 0);
        EXPECT_EQ(dialogShown(), c.alarmOn);
        EXPECT_EQ(trayImages, c.alarmOn ? std::vector<int>{1} : std::vector<int>{});
        if (c.alarmOn) {
            EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
            EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
            EXPECT_EQ(mensagem().Hora->text(), "14:30");
            EXPECT_FALSE(mensagem().SnoozeBut->isHidden());
        }
        // In every case the cursor has moved on.
        EXPECT_EQ(nextHora(), "14:40");
        EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 14:40");

        // Switching on later in the minute does not bring it back.
        mensagem().hide();
        if (!c.alarmOn)
            find<QToolButton>("ONOFF")->click();
        tickTo(QTime(14, 39, 59));
        EXPECT_EQ(beeps(), c.alarmOn ? 1 : 0);
        EXPECT_FALSE(dialogShown());
        tickTo(QTime(14, 40));
        EXPECT_EQ(beeps(), c.alarmOn ? 2 : 1);
        EXPECT_EQ(mensagem().msgtext->text(), "Farmácia");
    }
}

TEST_F(AlarmTrigger, AppointmentsAMinuteApartBothFireIntoTheSameDialog) {
    addAppointment("5/3/2024", "14:30", "Primeiro");
    addAppointment("5/3/2024", "14:31", "Segundo");
    startAt(QTime(14, 29, 50));
    tickTo(QTime(14, 30));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "Primeiro");
    // Kept to show that the second reminder refills the open dialog where it stands instead of
    // placing it anew.
    const QPoint where = mensagem().pos();
    tickTo(QTime(14, 30, 59));
    EXPECT_EQ(beeps(), 1);
    tickTo(QTime(14, 31));
    EXPECT_EQ(beeps(), 2);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    EXPECT_EQ(mensagem().msgtext->text(), "Segundo");
    EXPECT_EQ(mensagem().Hora->text(), "14:31");
    EXPECT_EQ(mensagem().pos(), where);
    // Each announcement sets picture 1 again. There is no 0 between them because nobody closed the
    // dialog.
    EXPECT_EQ(trayImages, (std::vector<int>{1, 1}));
    // The displaced first reminder doesn't ring again by itself while the second is still on show.
    tickTo(QTime(14, 35));
    EXPECT_EQ(beeps(), 2);
    EXPECT_TRUE(boxes().empty());
}

// Two ticks inside one due second fire once, whether the cursor moves on to a
// following appointment or falls back onto the same, last one.
TEST_F(AlarmTrigger, TwoTicksInTheDueSecondFireOnce) {
    for (const bool following : {true, false}) {
        SCOPED_TRACE(following ? "following appointment" : "last appointment");
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "Agora");
        if (following)
            addAppointment("5/3/2024", "15:00", "Depois");
        startAt(QTime(14, 29, 59));
        // Sets the clock directly and calls the alarm check by hand, 100 ms and then 900 ms into
        // the due second, a pair of ticks that one-second timers wouldn't give.
        fake->clock.set(QDateTime(kToday, QTime(14, 30, 0, 100)));
        alarm().Timer2Timer();
        fake->clock.set(QDateTime(kToday, QTime(14, 30, 0, 900)));
        alarm().Timer2Timer();
        EXPECT_EQ(beeps(), 1);
        // With nothing after 14:30 the search falls back onto 14:30 itself. The cursor then still
        // points at a due appointment, and only the memory of having announced it keeps the second
        // check silent.
        EXPECT_EQ(nextHora(), following ? "15:00" : "14:30");
        // The clock was moved without the scheduler, so the two are brought into line before
        // timers run again.
        fake->scheduler.setNow(QDateTime(kToday, QTime(14, 30, 0, 900)));
        tickTo(QTime(14, 59, 59));
        EXPECT_EQ(beeps(), 1);
    }
}

TEST_F(AlarmTrigger, SecondWithoutATickFiresLateOnce) {
    addAppointment("5/3/2024", "14:30", "Agora");
    addAppointment("5/3/2024", "14:45", "Depois");
    startAt(QTime(14, 29, 58));
    tickTo(QTime(14, 29, 59));
    suspendUntil(QTime(14, 30, 1, 300)); // no tick inside 14:30:00
    // The jump alone runs no timer, so the appointment is overdue but unannounced.
    EXPECT_EQ(beeps(), 0);
    // Lets no time pass and only runs the timers that are overdue.
    tick(0);
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "Agora");
    EXPECT_EQ(nextHora(), "14:45");
    tickTo(QTime(14, 44, 59));
    EXPECT_EQ(beeps(), 1);
    tickTo(QTime(14, 45));
    EXPECT_EQ(beeps(), 2);
}

TEST_F(AlarmTrigger, StartInsideTheAppointmentsMinuteFiresAtTheFirstTick) {
    addAppointment("5/3/2024", "14:30", "Começou");
    addAppointment("5/3/2024", "15:00", "Seguinte");
    startAt(QTime(14, 30, 40));
    // The start-up search goes by the minute, not the second, so at 14:30:40 the 14:30 appointment
    // still counts as the next one.
    EXPECT_EQ(nextHora(), "14:30");
    tick();
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "Começou");
    EXPECT_EQ(nextHora(), "15:00");
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 15:00");
    tick();
    EXPECT_TRUE(panelShown());
    tickTo(QTime(14, 59, 59));
    EXPECT_EQ(beeps(), 1);
    tickTo(QTime(15, 0));
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(mensagem().msgtext->text(), "Seguinte");
}

// A day text that another program stored in another form than "d/m/yyyy"
// is shown in the panel but reminds of nothing; the walk goes on past it.
TEST_F(AlarmTrigger, ADayTextInAnotherFormIsNoReminder) {
    addAppointment("05/03/2024", "14:30", "Outra forma");
    addAppointment("5/3/2024", "14:31", "Certo");
    startAt(QTime(14, 29, 59));
    EXPECT_EQ(find<QLabel>("NextData")->text(), "05/03/2024");
    EXPECT_TRUE(panelShown());
    tickTo(QTime(14, 30));
    EXPECT_EQ(beeps(), 0);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(nextHora(), "14:31");
    tickTo(QTime(14, 31));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "Certo");
}

// Times that another program stored in other forms ring at their moments and
// are named next in turn: "9:05" before "14:00", "08:00:30" at its second.
TEST_F(AlarmTrigger, EveryStoredFormOfATimeRingsAtItsMoment) {
    addAppointment("5/3/2024", "14:00", "Reunião");
    addAppointment("5/3/2024", "9:05", "Dentista");
    addAppointment("5/3/2024", "08:00:30", "Café");
    addAppointment("6/3/2024", "7:30", "Amanhã cedo");
    startAt(QTime(7, 59));
    tick();
    EXPECT_EQ(nextPop(), "Dia 5/3/2024 às 08:00:30");
    const struct {
        QTime due;
        const char* text;
        const char* nextPop; // once it rang
    } rings[] = {
        {QTime(8, 0, 30), "Café", "Dia 5/3/2024 às 9:05"},
        {QTime(9, 5), "Dentista", "Dia 5/3/2024 às 14:00"},
        {QTime(14, 0), "Reunião", "Dia 6/3/2024 às 7:30"},
    };
    int rung = 0;
    for (const auto& r : rings) {
        SCOPED_TRACE(r.text);
        // Named next in the panel until its moment.
        tickTo(r.due.addSecs(-1));
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(find<QLabel>("NextDesc")->text(), QString(r.text));
        EXPECT_FALSE(dialogShown());
        tickTo(r.due);
        EXPECT_EQ(beeps(), ++rung);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().msgtext->text(), QString(r.text));
        EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
        EXPECT_EQ(nextPop(), QString(r.nextPop));
        mensagem().OK->click();
        tick();
        EXPECT_TRUE(panelShown());
    }
}

// Two appointments of one moment, their times stored in two forms, both
// ring: the second waits for the first to be answered.
TEST_F(AlarmTrigger, TwoFormsOfOneMomentBothRing) {
    addAppointment("5/3/2024", "9:05", "Dentista");
    addAppointment("5/3/2024", "09:05", "Farmácia");
    startAt(QTime(9, 4, 58));
    tickTo(QTime(9, 5));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "Farmácia"); // in key order within the moment
    mensagem().OK->click();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    EXPECT_EQ(mensagem().Hora->text(), "9:05");
    EXPECT_EQ(beeps(), 2);
}

// The counterpart of a start inside the minute: 14:29 lies before the starting minute 14:30, so it
// is shown as the next appointment for want of another but is not announced.
TEST_F(AlarmTrigger, AppointmentAlreadyPastAtStartNeverFires) {
    addAppointment("5/3/2024", "14:29", "Passou");
    startAt(QTime(14, 30, 40));
    EXPECT_EQ(nextHora(), "14:29"); // the fallback onto the last appointment
    tickTo(QTime(16, 0));
    EXPECT_EQ(beeps(), 0);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(panelShown());
}

// A suspend from 14:00 to 16:00:30 across 14:30 and 16:00: both come, oldest
// first, each when the one before it is closed (by OK or by Snooze); 17:00
// comes in its own second.
TEST_F(AlarmTrigger, SuspendAnnouncesEveryAppointmentInTheGapInTurn) {
    for (const bool bySnooze : {false, true}) {
        SCOPED_TRACE(bySnooze ? "closed by Snooze" : "closed by OK");
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "A");
        addAppointment("5/3/2024", "16:00", "B");
        addAppointment("5/3/2024", "17:00", "C");
        startAt(QTime(14, 0));
        tick();
        principal().showMinimized();
        // Skips two hours and 30 seconds with no tick, so the next check finds two appointments
        // due at once.
        suspendUntil(QTime(16, 0, 30));
        tick(0);
        EXPECT_FALSE(principal().isMinimized());
        // One beep for two due appointments: B is only queued, and beeps when its turn comes.
        EXPECT_EQ(beeps(), 1);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().msgtext->text(), "A");
        EXPECT_EQ(mensagem().Hora->text(), "14:30");
        EXPECT_EQ(mensagem().Titulo->text(), kLateTitle1430);
        // The cursor passes both overdue appointments at once, although B has not been shown yet.
        EXPECT_EQ(nextHora(), "17:00");
        tickTo(QTime(16, 0, 40)); // B waits for A to be closed
        EXPECT_EQ(beeps(), 1);
        EXPECT_EQ(mensagem().msgtext->text(), "A");

        (bySnooze ? mensagem().SnoozeBut : mensagem().OK)->click();
        // B is announced by the click itself, with no tick between.
        EXPECT_EQ(beeps(), 2);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().msgtext->text(), "B");
        EXPECT_EQ(mensagem().Hora->text(), "16:00");
        EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle); // 40 s after its second
        // Picture 1 for A, 0 as A is closed, then 1 again for B.
        EXPECT_EQ(trayImages, (std::vector<int>{1, 0, 1}));
        mensagem().OK->click();
        EXPECT_FALSE(dialogShown());
        EXPECT_EQ(beeps(), 2);

        tickTo(QTime(16, 59, 59));
        EXPECT_EQ(beeps(), bySnooze ? 3 : 2); // the snoozed A, at 16:06:40
        tickTo(QTime(17, 0));
        // C adds one beep to A and B, making 3, or 4 when the snoozed A has rung a second time.
        EXPECT_EQ(beeps(), bySnooze ? 4 : 3);
        EXPECT_EQ(mensagem().msgtext->text(), "C");
        EXPECT_TRUE(boxes().empty());
    }
}

// With the alarm off the gap brings the window back once and announces nothing.
TEST_F(AlarmTrigger, SuspendWithTheAlarmOffOnlyRestores) {
    addAppointment("5/3/2024", "14:30", "A");
    addAppointment("5/3/2024", "16:00", "B");
    addAppointment("5/3/2024", "17:00", "C");
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nAlarm=0\n");
    startAt(QTime(14, 0));
    principal().showMinimized();
    suspendUntil(QTime(16, 0, 30));
    tick(0);
    EXPECT_FALSE(principal().isMinimized());
    EXPECT_EQ(beeps(), 0);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(nextHora(), "17:00");
    find<QToolButton>("ONOFF")->click(); // on again: what passed stays passed
    tickTo(QTime(16, 59, 59));
    EXPECT_EQ(beeps(), 0);
    tickTo(QTime(17, 0));
    EXPECT_EQ(beeps(), 1);
}

// How late a reminder comes decides its title: more than a minute after the
// due second, it says when the appointment was.
TEST_F(AlarmTrigger, ALateReminderSaysWhenItWasDue) {
    // Lateness counts from 14:30:00: 1 s and 60 s still get the usual title, 61 s is the first to
    // get the late one.
    struct Case {
        QTime resumed;
        bool late;
    } cases[] = {
        {QTime(14, 30, 1), false},
        {QTime(14, 31, 0), false},
        {QTime(14, 31, 1), true},
        {QTime(18, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resumed.toString().toStdString());
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "Dentista");
        startAt(QTime(14, 29, 58));
        tickTo(QTime(14, 29, 59));
        suspendUntil(c.resumed);
        tick(0);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().Titulo->text(), c.late ? kLateTitle1430 : kReminderTitle);
        EXPECT_EQ(mensagem().msgtext->text(), "Dentista");
    }
}

// A clock that ran ahead and is set back by hand: what it announced ahead of
// its time rings again at its real time, what it had not reached rings once.
TEST_F(AlarmTrigger, ClockSetBackRingsEachAppointmentAtItsRealTime) {
    addAppointment("5/3/2024", "14:30", "A");
    addAppointment("5/3/2024", "14:40", "B");
    addAppointment("5/3/2024", "17:00", "C");
    startAt(QTime(14, 29, 50));
    tickTo(QTime(14, 30));
    EXPECT_EQ(beeps(), 1);
    mensagem().OK->click();
    // Ahead to 16:00 (B announced there, late), then set right at 14:10.
    suspendUntil(QTime(16, 0, 0, 500));
    // Only B rings: A also lies before 16:00 but was announced and answered at 14:30.
    tick(0);
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(mensagem().msgtext->text(), "B");
    mensagem().OK->click();
    // Moves clock and scheduler back together, so that the timers go on from 14:10. A and B now
    // lie ahead again, and their earlier announcements no longer count.
    fake->scheduler.setNow(QDateTime(kToday, QTime(14, 10)));
    tickTo(QTime(14, 29, 59));
    EXPECT_EQ(beeps(), 2);
    EXPECT_FALSE(dialogShown());
    tickTo(QTime(14, 30));
    EXPECT_EQ(beeps(), 3);
    EXPECT_EQ(mensagem().msgtext->text(), "A");
    // On its second ring A is on time, so it gets the usual title.
    EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
    mensagem().OK->click();
    tickTo(QTime(14, 40));
    EXPECT_EQ(beeps(), 4);
    EXPECT_EQ(mensagem().msgtext->text(), "B");
    mensagem().OK->click();
    tickTo(QTime(17, 0));
    // The total is A, B, A, B and C: the clock never reached 17:00 on its first run, so C rings
    // once.
    EXPECT_EQ(beeps(), 5);
    EXPECT_EQ(mensagem().msgtext->text(), "C");
    EXPECT_TRUE(boxes().empty());
}

// Both one-second timers tick in the same millisecond: the alarm check runs
// first, so the panel check sees the appointment the alarm moved on to.
TEST_F(AlarmTrigger, AlarmCheckRunsBeforeThePanelCheck) {
    addAppointment("5/3/2024", "14:30", "Agora");
    startAt(QTime(14, 29, 58));
    std::vector<QString> order;
    for (auto [timer, name] : {std::pair{principal().Timer1.get(), "panel"},
                               std::pair{principal().Timer2.get(), "alarm"}}) {
        // Wraps the timer's handler to note its name first. The old handler is copied into run
        // before the assignment replaces it, so the wrapper calls the original and not itself.
        // This has to follow startAt(), which creates the program and its timers.
        timer->onTimer = [&order, name = QString(name), run = timer->onTimer] {
            order.push_back(name);
            run();
        };
    }
    tickTo(QTime(14, 30));
    // Two rounds, at 14:29:59 and 14:30:00. The panel timer was wrapped first, so the order seen
    // is that of the scheduler and not of the loop above.
    EXPECT_EQ(order, (std::vector<QString>{"alarm", "panel", "alarm", "panel"}));
    EXPECT_EQ(beeps(), 1);
}

TEST_F(AlarmTrigger, SwitchHintFollowsItsState) {
    struct Case {
        QByteArray setting;
        bool on;
    } cases[] = {{"", true}, {"Alarm=0\n", false}};
    const QString onHint = "Desligar|O alarme está agora ligado.";
    const QString offHint =
        "Ligar|O alarme está agora desligado. Você não será avisado de um compromisso.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        program.reset();
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\n" + c.setting);
        startAt(QTime(10, 0));
        QToolButton* onoff = find<QToolButton>("ONOFF");
        EXPECT_EQ(onoff->isChecked(), c.on);
        EXPECT_EQ(platform::hintOf(onoff), c.on ? onHint : offHint);
        EXPECT_EQ(onoff->toolTip(), c.on ? "Desligar (Ctrl+L)" : "Ligar (Ctrl+L)");

        onoff->click();
        EXPECT_EQ(onoff->isChecked(), !c.on);
        EXPECT_EQ(platform::hintOf(onoff), c.on ? offHint : onHint);
        EXPECT_EQ(onoff->toolTip(), c.on ? "Ligar (Ctrl+L)" : "Desligar (Ctrl+L)");
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(onoff, &enter);
        EXPECT_EQ(principal().Status->currentMessage(),
                  platform::longHint(c.on ? offHint : onHint));

        // Back from the tray (or any new showing), the hint is set afresh.
        onoff->click();
        platform::setHint(onoff, "x|y", true);
        principal().hide();
        principal().show();
        EXPECT_EQ(platform::hintOf(onoff), c.on ? onHint : offHint);
    }
}

} // namespace
} // namespace lembrix::testing
