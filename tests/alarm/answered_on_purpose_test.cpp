// A reminder is answered only on purpose: where it comes up with the keyboard
// (a compositor that hands every new window the keyboard), keys typed across
// its second answer nothing until the keyboard has been quiet for a second,
// and its buttons show that they wait; a click, or a turn to it through its
// notification, answers at once. Every reminder's notification is critical
// and goes when the reminder is answered, whichever way.
#include "alarm_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace lembrix::testing {
namespace {

class AnsweredOnPurpose : public AlarmTest {
protected:
    // The dialog comes up at 14:30:00 and, as sway does, takes the keyboard.
    void reminderWithTheKeyboard() {
        addAppointment("5/3/2024", "14:30", "Dentista");
        startAt(QTime(14, 29, 58));
        tickTo(QTime(14, 30));
        ASSERT_TRUE(dialogShown());
        mensagem().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mensagem()));
    }
    // A key as the window system delivers it to the active window.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(mensagem().windowHandle(), key, modifiers);
    }
    bool buttonsWait() { return !mensagem().OK->isEnabled() && !mensagem().SnoozeBut->isEnabled(); }
    bool notified() { return fake->notifier.shown; }
};

TEST_F(AnsweredOnPurpose, KeysTypedAcrossTheDueSecondAnswerNothingUntilAQuietSecond) {
    reminderWithTheKeyboard();
    EXPECT_TRUE(buttonsWait());
    // Words and their spaces, a Return, Esc and both buttons' mnemonics, a
    // quarter of a second apart: each starts the quiet second again.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> typed[] = {
        {Qt::Key_O, Qt::NoModifier},      {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_O, Qt::AltModifier},
        {Qt::Key_S, Qt::AltModifier},     {Qt::Key_Space, Qt::NoModifier},
    };
    for (const auto& [key, modifiers] : typed) {
        tick(250);
        type(key, modifiers);
        ASSERT_TRUE(dialogShown()) << QKeySequence(key | modifiers).toString().toStdString();
        EXPECT_TRUE(buttonsWait());
        EXPECT_FALSE(mensagem().OK->isDown() || mensagem().SnoozeBut->isDown());
    }
    tick(900); // not yet a quiet second since the last key
    EXPECT_TRUE(buttonsWait());
    EXPECT_TRUE(notified());
    EXPECT_FALSE(principal().SnoozeTimer->enabled());

    tick(200);
    EXPECT_FALSE(buttonsWait());
    EXPECT_EQ(QApplication::focusWidget(), mensagem().OK);
    type(Qt::Key_Return);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(notified());
    EXPECT_TRUE(boxes().empty());
}

// Typing with pauses to think: the buttons come on after a quiet second, but
// the next word's letters and Space are typing meant for elsewhere. They answer
// nothing and the buttons wait again; Return after a quiet second answers.
TEST_F(AnsweredOnPurpose, WordsTypedBetweenPausesAnswerNothing) {
    reminderWithTheKeyboard();
    for (int word = 0; word < 3; ++word) {
        tick(1400); // a pause longer than the quiet second
        ASSERT_FALSE(buttonsWait());
        for (const Qt::Key key : {Qt::Key_V, Qt::Key_O, Qt::Key_U, Qt::Key_Space}) {
            tick(80);
            type(key);
            ASSERT_TRUE(dialogShown()) << word;
            EXPECT_TRUE(buttonsWait());
        }
    }
    EXPECT_TRUE(notified());
    EXPECT_FALSE(principal().SnoozeTimer->enabled());
    tick(1100);
    type(Qt::Key_Return);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(notified());
}

// Nothing typed since the reminder came: a Space or a letter a quiet second
// and more later is still typing meant for elsewhere. It answers nothing, the
// buttons wait again, and the reminder and its notification stay.
TEST_F(AnsweredOnPurpose, ASpaceOrALetterLongAfterTheReminderCameAnswersNothing) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"a letter", Qt::Key_A, Qt::NoModifier},
        {"OK's letter", Qt::Key_O, Qt::NoModifier},
        {"Snooze's letter, capital", Qt::Key_S, Qt::ShiftModifier},
    };
    bool first = true;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        if (!std::exchange(first, false))
            restartOnEmptyTable();
        reminderWithTheKeyboard();
        tick(1500);
        ASSERT_FALSE(buttonsWait());
        type(k.key, k.modifiers);
        EXPECT_TRUE(dialogShown());
        EXPECT_TRUE(buttonsWait());
        EXPECT_TRUE(notified());
        EXPECT_FALSE(principal().SnoozeTimer->enabled());
    }
}

// A click is on purpose: it answers at once, on a button that waits for keys.
TEST_F(AnsweredOnPurpose, AClickAnswersAtOnce) {
    for (const bool snooze : {false, true}) {
        SCOPED_TRACE(snooze ? "Snooze" : "OK");
        restartOnEmptyTable();
        reminderWithTheKeyboard();
        tick(200);
        type(Qt::Key_Space);
        ASSERT_TRUE(buttonsWait());
        QTest::mouseClick(snooze ? mensagem().SnoozeBut : mensagem().OK, Qt::LeftButton);
        EXPECT_FALSE(dialogShown());
        EXPECT_EQ(principal().SnoozeTimer->enabled(), snooze);
        EXPECT_FALSE(notified());
    }
}

// Where the dialog comes up without the keyboard (X11), nothing waits: the
// buttons look as ever, and once the person turns to it (after its first
// second, or through its notification) keys answer it.
TEST_F(AnsweredOnPurpose, WithoutTheKeyboardNothingWaits) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    addAppointment("5/3/2024", "14:31", "Farmácia");
    QLineEdit elsewhere;
    ASSERT_NO_FATAL_FAILURE(dueWhileTypingIn(elsewhere));
    EXPECT_FALSE(buttonsWait());
    QTest::keyClicks(&elsewhere, "um dois ");
    EXPECT_EQ(elsewhere.text(), "um dois ");
    tick(1100);
    mensagem().activateWindow(); // Alt+Tab to it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mensagem()));
    EXPECT_FALSE(buttonsWait());
    type(Qt::Key_Return);
    EXPECT_FALSE(dialogShown());

    // Turned to through the notification inside its first second.
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    tickTo(QTime(14, 31));
    ASSERT_TRUE(dialogShown());
    fake->notifier.onAction("default");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mensagem()));
    EXPECT_FALSE(buttonsWait());
    type(Qt::Key_Return);
    EXPECT_FALSE(dialogShown());
}

// A newer reminder in a dialog that has the keyboard waits again: a Return
// meant for the older one does not answer the newer one unseen.
TEST_F(AnsweredOnPurpose, ANewerReminderInTheOpenDialogWaitsAgain) {
    addAppointment("5/3/2024", "14:31", "Farmácia");
    reminderWithTheKeyboard();
    tickTo(QTime(14, 30, 30));
    ASSERT_FALSE(buttonsWait());
    tickTo(QTime(14, 31));
    EXPECT_EQ(mensagem().msgtext->text(), "Farmácia");
    EXPECT_TRUE(buttonsWait());
    type(Qt::Key_Return);
    EXPECT_EQ(mensagem().msgtext->text(), "Farmácia");
    EXPECT_TRUE(dialogShown());
}

// Every reminder is notified critical (it stays until answered), and its
// notification goes when it is answered, whichever way.
TEST_F(AnsweredOnPurpose, EveryReminderIsCriticalAndWithdrawnWhenAnswered) {
    enum Way { OKClicked, SnoozeClicked, Return, Esc, AltS, NotifiedOK, NotifiedSnooze };
    const struct Case {
        const char* name;
        Way way;
        bool snoozed;
    } cases[] = {
        {"OK clicked", OKClicked, false},
        {"Snooze clicked", SnoozeClicked, true},
        {"Return", Return, false},
        {"Esc", Esc, false},
        {"Alt+S", AltS, true},
        {"the notification's OK", NotifiedOK, false},
        {"the notification's Snooze", NotifiedSnooze, true},
    };
    const auto answer = [this](Way way) {
        switch (way) {
        case OKClicked:
            return mensagem().OK->click();
        case SnoozeClicked:
            return mensagem().SnoozeBut->click();
        case Return:
            return type(Qt::Key_Return);
        case Esc:
            return type(Qt::Key_Escape);
        case AltS:
            return QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        case NotifiedOK:
            return fake->notifier.onAction("ok");
        case NotifiedSnooze:
            return fake->notifier.onAction("snooze");
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartOnEmptyTable();
        fake->notifier.notices.clear();
        reminderWithTheKeyboard();
        ASSERT_EQ(fake->notifier.notices.size(), 1u);
        EXPECT_EQ(fake->notifier.notices[0].urgency, platform::Notifier::Urgency::Critical);
        tick(1100);
        answer(c.way);
        // A mnemonic clicks its button a moment later, as a click shows.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialogShown(); }));
        EXPECT_FALSE(notified());
        EXPECT_EQ(principal().SnoozeTimer->enabled(), c.snoozed);
        if (!c.snoozed)
            continue;
        // The snoozed reminder is critical again, and goes again when answered.
        tickTo(QTime(14, 37, 2));
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(fake->notifier.notices.back().urgency, platform::Notifier::Urgency::Critical);
        EXPECT_TRUE(notified());
        mensagem().OK->click();
        EXPECT_FALSE(notified());
    }
}

} // namespace
} // namespace lembrix::testing
