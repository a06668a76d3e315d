// Tray mode on desktops that differ in their tray host: none at all, one that
// comes or goes while the program runs, and one that reports no double clicks.
#include "support/program_fixture.h"
#include "tray/tray_icon.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

namespace lembrix::testing {
namespace {

using platform::message::LeftButtonDoubleClick;
using platform::message::LeftButtonUp;

class TrayHost : public ProgramTest {
protected:
    tray::TrayMode& mode() { return *principal().trayMode; }
    // Null when there is no such object or it has another type. The helpers below use it
    // unchecked, so the program must be started first.
    tray::TTrayIcon* trayIcon() {
        return dynamic_cast<tray::TTrayIcon*>(find<QObject>("TrayIcon"));
    }
    platform::WindowHandle window() { return trayIcon()->TrayWindow(); }
    // Tells whether the icon is registered with the shell, not whether a host displays it: it
    // holds with no host too.
    bool iconShown() { return fake->shell.holds(window()); }
    // The settings must be on disk before the program starts. The wait lasts until the start-up
    // action reports 1, as the window's place is not settled before that. The assertion leaves
    // only this helper, not the test that called it.
    void startWithOption(const char* tray) {
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\n" + tray);
        start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return find<QAction>("traystart")->data().toInt() == 1; }));
    }
    void mouse(qintptr message) {
        fake->shell.mouse(window(), message);
        // Delivers what the message left queued, so the caller can check the window at once.
        QCoreApplication::sendPostedEvents();
    }
    // Where the window is: hidden into the tray, minimised, or on screen.
    std::string where() {
        // Visibility comes first, because a hidden window may still carry the minimised state.
        if (!principal().isVisible())
            return "hidden";
        return principal().isMinimized() ? "minimised" : "shown";
    }
};

TEST_F(TrayHost, HidingGoesToTheTrayWithAHostAndToTheTaskbarWithout) {
    struct Case {
        bool host;
        const char* option;
        const char* afterStart;
        const char* afterHideButton;
    };
    // Leaving the option out acts like Tray=1 in the case tried here. With Tray=0 the window
    // starts on screen, and the host matters only once the button is pressed.
    for (const Case& c :
         {Case{true, "Tray=1\n", "hidden", "hidden"},
          Case{false, "Tray=1\n", "minimised", "minimised"},
          Case{false, "", "minimised", "minimised"}, Case{true, "Tray=0\n", "shown", "hidden"},
          Case{false, "Tray=0\n", "shown", "minimised"}}) {
        SCOPED_TRACE(std::string(c.host ? "host " : "no host ") + c.option);
        // A new platform each round, so the count of added icons starts from zero.
        fake = std::make_unique<FakePlatform>(windowsDir.path());
        fake->shell.setAvailable(c.host);
        startWithOption(c.option);
        EXPECT_EQ(where(), c.afterStart);
        EXPECT_EQ(fake->shell.count(platform::NotifyMessage::Add), 1); // the icon waits for a host

        // The button can be clicked only on a window that is on screen, so one that started away
        // is brought back first.
        if (where() != "shown")
            mode().TrayIconDblClick();
        ASSERT_EQ(where(), "shown");
        QTest::mouseClick(find<QToolButton>("ToolButton8"), Qt::LeftButton);
        EXPECT_EQ(where(), c.afterHideButton);
        EXPECT_TRUE(iconShown());
        // Ends the program before the next round replaces the platform it runs on.
        program.reset();
    }
}

TEST_F(TrayHost, AHostThatComesLaterTakesTheNextHide) {
    fake->shell.setAvailable(false);
    startWithOption("Tray=1\n");
    ASSERT_EQ(where(), "minimised");

    fake->shell.setAvailable(true);
    EXPECT_EQ(where(), "minimised"); // nothing moves by itself
    find<QAction>("Abrir1")->trigger();
    ASSERT_EQ(where(), "shown");
    mode().ToolButton8Click();
    EXPECT_EQ(where(), "hidden");
    EXPECT_TRUE(iconShown());
}

TEST_F(TrayHost, AHostThatLeavesGivesAHiddenWindowBackToTheTaskbar) {
    startWithOption("Tray=1\n");
    ASSERT_EQ(where(), "hidden");
    fake->shell.setAvailable(false);
    // With the host gone there would be no icon to bring a hidden window back, so it must turn up
    // in the taskbar.
    EXPECT_EQ(where(), "minimised");

    // A shown window stays as it is.
    mode().TrayIconDblClick();
    // The host returns only to leave again, this time with the window on screen.
    fake->shell.setAvailable(true);
    fake->shell.setAvailable(false);
    EXPECT_EQ(where(), "shown");
}

TEST_F(TrayHost, AClickRestoresOnlyWhereTheHostReportsNoDoubleClick) {
    for (bool doubleClicks : {true, false}) {
        SCOPED_TRACE(doubleClicks ? "double clicks reported" : "clicks only");
        fake = std::make_unique<FakePlatform>(windowsDir.path());
        fake->shell.doubleClicks = doubleClicks;
        startWithOption("Tray=1\n");
        ASSERT_EQ(where(), "hidden");

        mouse(LeftButtonUp);
        EXPECT_EQ(where(), doubleClicks ? "hidden" : "shown");
        // Restoring the window takes the icon away, so the icon remains just where the click did
        // nothing.
        EXPECT_EQ(iconShown(), doubleClicks);
        // Puts the window back in the tray where the click restored it, so both rounds try the
        // double click from there.
        mode().ToolButton8Click();
        mouse(LeftButtonDoubleClick); // whoever sends one is heard
        EXPECT_EQ(where(), "shown");
        EXPECT_FALSE(iconShown());
        program.reset();
    }
}

TEST_F(TrayHost, AbrirAndTheDoubleClickBringBackAWindowTheUserMinimised) {
    startWithOption("Tray=0\n");
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Abrir", [&] { find<QAction>("Abrir1")->trigger(); }},
        {"double click", [&] { mouse(LeftButtonDoubleClick); }},
    };
    for (const auto& [name, restore] : ways) {
        SCOPED_TRACE(name);
        // The way tried before took the icon away, so it is put back for each.
        trayIcon()->setActive(true);
        // Minimised directly, not through the tray's button, so the tray code did not put the
        // window there.
        principal().showMinimized();
        ASSERT_EQ(where(), "minimised");
        restore();
        EXPECT_EQ(where(), "shown");
        EXPECT_FALSE(iconShown());
    }
}

} // namespace
} // namespace lembrix::testing
