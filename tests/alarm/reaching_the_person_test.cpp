// A reminder reaches the person: it comes with a desktop notification whose
// actions do what the dialog's buttons do, it takes no keyboard from the
// window the person types in, and no reminder is lost to a newer one or to a
// save by another program in the last second before its minute.
#include "alarm_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace lembrix::testing {
namespace {

const QString kLateTitle1430 = "Você tinha o seguinte compromisso marcado para 14:30:";

class ReachingThePerson : public AlarmTest {
protected:
    RecordingNotifier& notifier() { return fake->notifier; }
    QStringList actionKeys() {
        QStringList keys;
        for (const auto& a : notifier().notices.back().actions)
            keys << a.key + "=" + a.label;
        return keys;
    }
    void choose(const QString& key) { notifier().onAction(key); }
};

TEST_F(ReachingThePerson, EveryReminderIsNotifiedWithTheDialogsButtons) {
    addAppointment("5/3/2024", "14:30", "Dentista <b>&</b>");
    startAt(QTime(14, 29, 58));
    tickTo(QTime(14, 30));
    ASSERT_TRUE(dialogShown());
    ASSERT_EQ(notifier().notices.size(), 1u);
    EXPECT_TRUE(notifier().shown);
    EXPECT_EQ(notifier().notices[0].summary, kReminderTitle);
    EXPECT_EQ(notifier().notices[0].body, "14:30 Dentista <b>&</b>");
    EXPECT_EQ(actionKeys(), QStringList({"default=Compromisso", "ok=OK", "snooze=Snooze"}));

    // Snooze chosen on the notification: the dialog closes, the notification goes.
    choose("snooze");
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(notifier().shown);
    EXPECT_TRUE(principal().SnoozeTimer->enabled());

    // The snoozed reminder is notified again, with no second snooze offered.
    addAppointment("5/3/2024", "14:33", "Farmácia");
    find<QToolButton>("ToolButton6")->click();
    tickTo(QTime(14, 33));
    mensagem().OK->click(); // answering the dialog withdraws its notification
    EXPECT_FALSE(notifier().shown);
    tickTo(QTime(14, 36, 0));
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(notifier().notices.back().summary, kLateTitle1430);
    EXPECT_EQ(actionKeys(), QStringList({"default=Compromisso", "ok=OK", "snooze=Snooze"}));
    choose("ok");
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(notifier().shown);
    EXPECT_TRUE(boxes().empty());
}

// The preview is no reminder: no notification, and one that was on show goes.
TEST_F(ReachingThePerson, ThePreviewIsNotNotified) {
    addAppointment("5/3/2024", "15:00", "Reunião");
    startAt(QTime(14, 0));
    tick();
    find<QAction>("NextPop")->trigger();
    ASSERT_TRUE(dialogShown());
    EXPECT_TRUE(notifier().notices.empty());
    EXPECT_FALSE(notifier().shown);
}

// A snooze pending: the notification offers none, and the dialog's refusal
// is what its Snooze button still gives.
TEST_F(ReachingThePerson, NoSnoozeActionWhileOneIsPending) {
    addAppointment("5/3/2024", "14:30", "Primeiro");
    addAppointment("5/3/2024", "14:31", "Segundo");
    startAt(QTime(14, 29, 58));
    tickTo(QTime(14, 30));
    mensagem().SnoozeBut->click();
    tickTo(QTime(14, 31));
    EXPECT_EQ(actionKeys(), QStringList({"default=Compromisso", "ok=OK"}));
}

// The dialog comes up without taking the keyboard (the terminal journey shows
// it on a real display); turned to through its notification, it has the
// keyboard with OK focused, and Return answers it.
TEST_F(ReachingThePerson, TurnedToThroughTheNotificationOKHasTheKeyboard) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    QLineEdit elsewhere;
    ASSERT_NO_FATAL_FAILURE(dueWhileTypingIn(elsewhere));
    elsewhere.activateWindow(); // the person goes on typing there
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    choose("default");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mensagem()));
    EXPECT_EQ(QApplication::focusWidget(), mensagem().OK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialogShown());
}

// Two appointments a minute apart, nobody there: the newer is shown, the
// older comes back (saying when it was) once the newer is answered, by OK or
// by Snooze.
TEST_F(ReachingThePerson, AReminderDisplacedByANewerOneComesBack) {
    for (const bool bySnooze : {false, true}) {
        SCOPED_TRACE(bySnooze ? "answered by Snooze" : "answered by OK");
        restartOnEmptyTable();
        addAppointment("5/3/2024", "14:30", "Primeiro");
        addAppointment("5/3/2024", "14:31", "Segundo");
        startAt(QTime(14, 29, 58));
        tickTo(QTime(14, 31));
        EXPECT_EQ(mensagem().msgtext->text(), "Segundo");
        tickTo(QTime(14, 50));
        (bySnooze ? mensagem().SnoozeBut : mensagem().OK)->click();
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().msgtext->text(), "Primeiro");
        EXPECT_EQ(mensagem().Hora->text(), "14:30");
        EXPECT_EQ(mensagem().Titulo->text(), kLateTitle1430);
        EXPECT_EQ(beeps(), 3);
        EXPECT_EQ(fake->notifier.notices.back().body, "14:30 Primeiro");
        mensagem().OK->click();
        EXPECT_FALSE(dialogShown());
        EXPECT_EQ(trayImages.back(), 0);
    }
}

// Another program stores an appointment for 14:30 in the last second before
// it, at any moment of that second: it rings at 14:30:00.
TEST_F(ReachingThePerson, AnAppointmentStoredElsewhereJustBeforeItsMinuteRings) {
    for (const int ms : {0, 400, 600, 999}) {
        SCOPED_TRACE(ms);
        restartOnEmptyTable();
        startAt(QTime(14, 29, 50));
        tickTo(QTime(14, 29, 59, ms));
        addAppointment("5/3/2024", "14:30", "Chegou agora");
        tickTo(QTime(14, 30));
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(mensagem().msgtext->text(), "Chegou agora");
        EXPECT_EQ(mensagem().Titulo->text(), kReminderTitle);
        EXPECT_EQ(beeps(), 1);
    }
}

} // namespace
} // namespace lembrix::testing
