#include "alarm_fixture.h"

#include "platform/ui/application.h"
#include "platform/ui/hints.h"

#include <QApplication>
#include <QEnterEvent>
#include <QStatusBar>

namespace lembrix::testing {
namespace {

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
            alarm().ONOFF->click();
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
    EXPECT_EQ(trayImages, (std::vector<int>{1, 1}));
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
        fake->clock.set(QDateTime(kToday, QTime(14, 30, 0, 100)));
        alarm().Timer2Timer();
        fake->clock.set(QDateTime(kToday, QTime(14, 30, 0, 900)));
        alarm().Timer2Timer();
        EXPECT_EQ(beeps(), 1);
        EXPECT_EQ(nextHora(), following ? "15:00" : "14:30");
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
    EXPECT_EQ(beeps(), 0);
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

TEST_F(AlarmTrigger, AppointmentAlreadyPastAtStartNeverFires) {
    addAppointment("5/3/2024", "14:29", "Passou");
    startAt(QTime(14, 30, 40));
    EXPECT_EQ(nextHora(), "14:29"); // the fallback onto the last appointment
    tickTo(QTime(16, 0));
    EXPECT_EQ(beeps(), 0);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(panelShown());
}

TEST_F(AlarmTrigger, SuspendAcrossSeveralAppointmentsFiresTheFirstThenMovesPastThePresent) {
    addAppointment("5/3/2024", "14:30", "A");
    addAppointment("5/3/2024", "15:00", "B");
    addAppointment("5/3/2024", "15:30", "C");
    addAppointment("5/3/2024", "17:00", "D");
    startAt(QTime(14, 0));
    tick();
    suspendUntil(QTime(16, 0, 1));
    tick(0);
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(mensagem().msgtext->text(), "A");
    EXPECT_EQ(nextHora(), "17:00");
    tick();
    EXPECT_TRUE(panelShown());
    tickTo(QTime(16, 59, 59));
    EXPECT_EQ(beeps(), 1);
    tickTo(QTime(17, 0));
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(mensagem().msgtext->text(), "D");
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
        QToolButton* onoff = alarm().ONOFF;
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
