// Tray mode on the whole program: start with the option on and off, hide,
// double click, "Abrir", "Fechar", and the menus.
#include "alarm/alarm_group.h"
#include "platform/ui/application.h"
#include "platform/ui/events.h"
#include "support/program_fixture.h"
#include "tray/tray_icon.h"
#include "tray/tray_mode.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace lembrix::testing {
namespace {

using platform::NotifyMessage;

// Each test runs the whole program against a fake shell and reads the outcome from two sides: what
// the window and its actions show, and which notify messages the shell recorded. The helpers look
// things up in the running program, so they need one that has been started and not yet reset.
class TrayMode : public ProgramTest {
protected:
    tray::TrayMode& mode() { return *principal().trayMode; }
    tray::TTrayIcon* trayIcon() {
        // The lookup goes by object name. A null from the cast would be dereferenced by window(),
        // so the name and the type must stay together.
        return dynamic_cast<tray::TTrayIcon*>(find<QObject>("TrayIcon"));
    }
    platform::WindowHandle window() { return trayIcon()->TrayWindow(); }
    bool iconShown() { return fake->shell.holds(window()); }
    // Lets the event loop show and paint the main window the first time.
    void firstPaint() {
        // The action's data doubles as the sign that the first paint has been handled: it turns to
        // 1 then, and the wait polls for it while events run. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return find<QAction>("traystart")->data().toInt() == 1; }));
    }
    // A later paint, at once.
    void paintAgain() {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&principal()));
        int paints = 0;
        platform::onEvent(program->application(), &principal(), QEvent::Paint, [&] { ++paints; });
        // repaint() paints before it returns, where update() would only post a request, so the
        // count can be checked on the next line.
        principal().repaint();
        ASSERT_GE(paints, 1);
    }
    // `tray` is raw settings text placed under [Config]. Each option in it ends with its own
    // newline, and an empty text leaves the option out of the file.
    void startWithOption(const char* tray) {
        writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\n" + tray);
        start();
        firstPaint();
    }
    // Turns a handle back into pixels at one fixed size, so that two icons compare by what they
    // show and not by their handle values.
    QImage picture(platform::IconHandle handle) {
        return platform::Icon::fromHandle(handle).pixmap(32, 32).toImage();
    }
};

TEST_F(TrayMode, TheIconIsConfiguredInItsStoredOrderAtCreation) {
    start();
    const auto& calls = fake->shell.calls;
    // An ASSERT, since the lines below index the first two calls.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, NotifyMessage::Add);
    // The icon is added bare; its picture and its tip arrive together in the Modify that follows.
    EXPECT_EQ(calls[0].data.hIcon, 0u);
    EXPECT_EQ(calls[0].tip(), "");
    EXPECT_EQ(calls[1].message, NotifyMessage::Modify);
    EXPECT_EQ(calls[1].tip(), "Nuvo's Lembrix");
    EXPECT_EQ(picture(calls[1].data.hIcon), mode().ImageList3.picture(0).pixmap(32, 32).toImage());
    EXPECT_EQ(fake->shell.posts.size(), 1u); // the refresh
    EXPECT_EQ(trayIcon()->PopupMenu, find<QMenu>("TrayPop"));

    fake->shell.clear();
    // No event loop has run since start(), so the posted refresh is still waiting. Clearing the
    // calls first leaves its single Modify alone in the list.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(fake->shell.calls.size(), 1u); // the refresh sends it all once more
    EXPECT_EQ(fake->shell.calls[0].message, NotifyMessage::Modify);
    EXPECT_EQ(fake->shell.calls[0].tip(), "Nuvo's Lembrix");
}

TEST_F(TrayMode, StartWithTheOptionOnOrMissingHidesAtTheFirstPaintOnly) {
    // A missing option must act like Tray=1. The option is printed with the checks to tell which
    // round failed.
    for (const char* option : {"Tray=1\n", ""}) {
        startWithOption(option);
        EXPECT_FALSE(principal().isVisible()) << option;
        EXPECT_TRUE(iconShown()) << option;
        EXPECT_EQ(fake->shell.count(NotifyMessage::Add), 1) << option;
        EXPECT_EQ(find<QAction>("traystart")->data().toInt(), 1);

        mode().TrayIconDblClick();
        paintAgain(); // later paints never hide
        EXPECT_TRUE(principal().isVisible());
        // The old program goes before the shell is cleared, so its closing messages don't count in
        // the next round, which expects exactly one Add.
        program.reset();
        fake->shell.clear();
    }
}

// Opened from the menu, the program shows its window whatever the option says;
// the option stays as it was.
TEST_F(TrayMode, StartFromTheMenuShowsTheWindowWithTheOptionOn) {
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=1\n");
    program = std::make_unique<app::Program>(fake->services);
    // Hiding is decided at the first paint, so the flag has to be cleared between building the
    // program and showing its window.
    mode().startMinimisedApplies = false;
    program->showMainWindow();
    firstPaint();
    EXPECT_TRUE(principal().isVisible());
    EXPECT_TRUE(find<QAction>("traystart")->isChecked());
    EXPECT_TRUE(iconShown());
}

TEST_F(TrayMode, StartWithTheOptionOffShowsBothAndSwitchingItOnLaterHidesNothing) {
    startWithOption("Tray=0\n");
    EXPECT_TRUE(principal().isVisible());
    EXPECT_TRUE(iconShown());
    EXPECT_EQ(find<QAction>("traystart")->data().toInt(), 1);
    // The trigger checks the option after the first paint has passed, so the paint below finds
    // nothing left to decide.
    find<QAction>("traystart")->trigger(); // traystartClick
    EXPECT_TRUE(find<QAction>("traystart")->isChecked());
    paintAgain();
    EXPECT_TRUE(principal().isVisible());
}

TEST_F(TrayMode, HideDoubleClickAndAbrirMoveBetweenTheThreeStates) {
    startWithOption("Tray=0\n");
    // Both shown -> window only, by a double click on the icon.
    fake->shell.mouse(window(), platform::message::LeftButtonDoubleClick);
    // Lets whatever the mouse message posted run before the states are checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(principal().isVisible());
    EXPECT_FALSE(iconShown());

    // Window only -> tray mode, by the hide button.
    QTest::mouseClick(find<QToolButton>("ToolButton8"), Qt::LeftButton);
    EXPECT_FALSE(principal().isVisible());
    EXPECT_TRUE(iconShown());

    // Tray mode -> window only, by "Abrir", as by the double click.
    find<QAction>("Abrir1")->trigger();
    EXPECT_TRUE(principal().isVisible());
    EXPECT_FALSE(iconShown());

    // The hide button while the icon is shown adds no second icon.
    mode().EscondeNaBandeja();
    // Showing the window by hand leaves the icon in place, which gives the state with both shown;
    // the calls are cleared so that only the hide button's count.
    principal().show();
    fake->shell.clear();
    mode().ToolButton8Click();
    EXPECT_EQ(fake->shell.count(NotifyMessage::Add), 0);
    EXPECT_FALSE(principal().isVisible());
}

TEST_F(TrayMode, HidingRebuildsTheCaptionFromTheAlarmCursor) {
    addAppointment("5/3/2024", "14:30", "Dentista");
    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nTray=0\n");
    // The clock stands at 14:00 on 5 March, half an hour before the appointment, so it is the next
    // one.
    start(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    ASSERT_EQ(find<QAction>("NextPop")->text(), "Dia 5/3/2024 às 14:30");
    find<QAction>("NextPop")->setText("Inexistente"); // as after the appointment began
    mode().ToolButton8Click();
    EXPECT_EQ(find<QAction>("NextPop")->text(), "Dia 5/3/2024 às 14:30");
}

TEST_F(TrayMode, FecharEndsWithoutWritingTheSettingsAndTheIconStillLeaves) {
    startWithOption("Tray=1\nAlarm=1\n");
    const QByteArray before = settingsBytes();
    int ended = 0;
    // Takes the place of the real ending, so the test goes on and can count the calls.
    mode().terminate = [&] { ++ended; };
    // Both options are changed first; a write of the settings on the way out would then show as
    // different bytes.
    find<QToolButton>("ONOFF")->setChecked(false);
    find<QAction>("traystart")->trigger();

    find<QAction>("Fechar1")->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(settingsBytes(), before);

    // Read while the program lives, because window() finds the icon through it.
    const platform::WindowHandle icon = window();
    fake->shell.clear();
    program.reset(); // what follows the end of the event loop
    EXPECT_EQ(fake->shell.count(NotifyMessage::Delete), 1);
    EXPECT_FALSE(fake->shell.holds(icon));
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(TrayMode, TheHideButtonsRightClickOpensItsMenuWhoseHintReachesTheStatusBar) {
    startWithOption("Tray=0\n");
    auto* button = find<QToolButton>("ToolButton8");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 6),
                            button->mapToGlobal(QPoint(5, 6)));
    QApplication::sendEvent(button, &event);
    ASSERT_TRUE(find<QMenu>("TrayPop2")->isVisible());
    // At the cursor, moved left only as far as the screen's edge asks.
    const QPoint cursor = button->mapToGlobal(QPoint(5, 6));
    const QRect screen = find<QMenu>("TrayPop2")->screen()->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 799 a menu 200
    // wide starts at 600 at most: a cursor at 700 gives 600, one at 300 stays 300.
    EXPECT_EQ(find<QMenu>("TrayPop2")->pos(),
              QPoint(std::min(cursor.x(), screen.right() + 1 - find<QMenu>("TrayPop2")->width()),
                     cursor.y()));
    EXPECT_TRUE(principal().isVisible()); // a right click does not hide

    // Making the action active stands in for the mouse resting on it, which is what sends its hint
    // to the status bar.
    find<QMenu>("TrayPop2")->setActiveAction(find<QAction>("traystart"));
    EXPECT_EQ(principal().Status->currentMessage(),
              "Selecione esta opção caso queira que este programa seja inicializado já com o "
              "ícone na barra de tarefas");
    const bool checked = find<QAction>("traystart")->isChecked();
    find<QAction>("traystart")->trigger();
    EXPECT_NE(find<QAction>("traystart")->isChecked(), checked);
    find<QMenu>("TrayPop2")->close();
}

TEST_F(TrayMode, TrayPicturesSwitchBetweenNormalAndAlert) {
    startWithOption("Tray=1\n");
    const QImage normal = mode().ImageList3.picture(0).pixmap(32, 32).toImage();
    const QImage alert = mode().ImageList3.picture(1).pixmap(32, 32).toImage();
    // If the two pictures were equal, the checks below would pass without any switch.
    ASSERT_NE(normal, alert);
    fake->shell.clear();
    mode().setTrayImage(1);
    ASSERT_EQ(fake->shell.calls.size(), 1u);
    EXPECT_EQ(picture(fake->shell.calls[0].data.hIcon), alert);
    mode().setTrayImage(0);
    EXPECT_EQ(picture(fake->shell.calls[1].data.hIcon), normal);
    EXPECT_EQ(fake->shell.calls[1].tip(), "Nuvo's Lembrix");
}

TEST_F(TrayMode, TheTrayMenuHasItsItemsInOrderWithAbrirAsDefault) {
    start();
    QStringList items;
    for (QAction* a : find<QMenu>("TrayPop")->actions())
        items << (a->isSeparator() ? "-" : a->objectName() + " " + a->text());
    ASSERT_EQ(items.size(), 7);
    // "NextPop" has seven letters, so the cut keeps the object name and drops the changing
    // caption.
    items[3] = items[3].left(7); // the next-appointment caption comes from the alarm group
    EXPECT_EQ(items, (QStringList{"Abrir1 Abrir", "-", "PrxComp1 Próximo Compromisso:", "NextPop",
                                  "-", "SyncPop Sincronizar com o celular…", "Fechar1 Fechar"}));
    EXPECT_EQ(find<QMenu>("TrayPop")->defaultAction(), find<QAction>("Abrir1"));
    EXPECT_TRUE(find<QAction>("Abrir1")->font().bold());
}

} // namespace
} // namespace lembrix::testing
