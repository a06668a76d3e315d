#include "platform/ui/application.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

bool refusesKeyboard(const QWidget& window) {
    return window.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// A restored window comes back refusing the keyboard, so that the window
// manager does not hand it over, and takes it again once it is shown.
TEST(RestoreTest, ComesBackWithoutTakingTheKeyboardThenTakesItAgain) {
    QWidget window;
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));

    Application::restore(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(refusesKeyboard(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !refusesKeyboard(window); }, 5000));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST(RestoreTest, LeavesAWindowThatIsNotMinimisedAlone) {
    QWidget shown;
    shown.show();
    QWidget hidden; // in the tray
    for (QWidget* window : {&shown, &hidden}) {
        window->winId();
        Application::restore(window);
        EXPECT_EQ(window->isHidden(), window == &hidden);
        EXPECT_FALSE(refusesKeyboard(*window));
    }
}

} // namespace
} // namespace lembrix::platform
