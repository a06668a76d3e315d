// TTrayIcon against the recording notification area, call by call.
#include "platform/ui/application.h"
#include "support/fake_platform.h"
#include "tray/tray_icon.h"

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace lembrix::testing {
namespace {

using platform::NotifyMessage;
using tray::TTrayIcon;

// The leading colon makes this a Qt resource path, so the picture does not depend on the working
// directory.
const QString kPicture = ":/tray/normal.argb";

// Holds one icon on a shell that records what it is asked. The tests read shell.calls for what was
// sent at once and deliver the queue themselves, which lets them look at the state between a post
// and its effect.
class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest() : app(dialogs), icon(std::make_unique<TTrayIcon>(nullptr, app, shell)) {}
    // The icon goes first and the queue is emptied after it, while the shell and the application
    // still exist. A refresh left over from a test thus cannot reach the next one.
    ~TrayIconTest() override {
        icon.reset();
        QCoreApplication::sendPostedEvents();
    }
    void deliverPosts() { QCoreApplication::sendPostedEvents(); }
    // Both the message and the window must match, so posts for other windows or other messages are
    // not counted.
    int refreshPosts() const {
        int n = 0;
        for (const auto& p : shell.posts)
            n += p.message == tray::TrayRefreshMessage && p.window == icon->TrayWindow();
        return n;
    }

    // The order matters: app is built from dialogs, and the icon from app and shell. Members are
    // destroyed in reverse, so the icon does not outlive what it refers to.
    RecordingDialogs dialogs;
    RecordingShell shell;
    platform::Application app;
    // A pointer, so that a test can destroy the icon halfway and look at what the shell was told.
    std::unique_ptr<TTrayIcon> icon;
};

TEST_F(TrayIconTest, ConstructionAndDestructionWhileInactiveMakeNoShellCall) {
    EXPECT_FALSE(icon->Active());
    // The window exists before activation, since the first Add must already name it as the
    // receiver of the mouse messages.
    EXPECT_NE(icon->TrayWindow(), 0u);
    icon->setToolTip("dica");
    icon.reset();
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayIconTest, ActivatingTwiceAddsOnceAndAnEmptyTipPostsOneRefresh) {
    icon->setActive(true);
    icon->setActive(true);
    // The second activation finds the flag set and sends nothing.
    ASSERT_EQ(shell.calls.size(), 1u);
    const auto& add = shell.calls[0];
    EXPECT_EQ(add.message, NotifyMessage::Add);
    EXPECT_EQ(add.data.hWnd, icon->TrayWindow());
    EXPECT_EQ(add.data.uID, 0u);
    EXPECT_EQ(add.data.uFlags, 7u);
    EXPECT_EQ(add.data.uCallbackMessage, 1025u);
    EXPECT_EQ(add.data.hIcon, 0u);
    EXPECT_EQ(add.tip(), "");
    // With an empty tip, the Add is followed by one posted refresh, which is still waiting here.
    EXPECT_EQ(refreshPosts(), 1);
    EXPECT_TRUE(shell.holds(icon->TrayWindow()));

    // The refresh, once delivered, modifies the entry with the same data.
    icon->Icon().loadFromFile(kPicture);
    deliverPosts();
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[1].message, NotifyMessage::Modify);
    EXPECT_NE(shell.calls[1].data.hIcon, 0u);
}

TEST_F(TrayIconTest, ActivatingWithATipPostsNoRefresh) {
    icon->setToolTip("Nuvo's Lembrix");
    icon->setActive(true);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].tip(), "Nuvo's Lembrix");
    EXPECT_EQ(refreshPosts(), 0);
}

// The limit counts whole characters. 61 letters and the bell make 62, though the bell takes two
// UTF-16 units, so it is kept whole and "dd" is dropped. In the 8-bit field it becomes a single
// '?'.
TEST_F(TrayIconTest, ToolTipIsCutAtSixtyTwoCharactersNotBytes) {
    const QString emoji = QString::fromUcs4(U"\U0001F514");
    struct Case {
        QString given;
        QString stored;
        QByteArray tip; // the 8-bit field
    } cases[] = {
        {QString(70, 'a'), QString(62, 'a'), QByteArray(62, 'a')},
        {QString(62, 'b'), QString(62, 'b'), QByteArray(62, 'b')},
        {QString(70, QChar(0xe7)), QString(62, QChar(0xe7)), QByteArray(62, '\xe7')},
        {QString(61, 'c') + emoji + "dd", QString(61, 'c') + emoji, QByteArray(61, 'c') + '?'},
        {"", "", ""},
    };
    // The icon is active, so each new tip goes out as one Modify, the empty one included.
    icon->setActive(true);
    for (const Case& c : cases) {
        shell.clear();
        icon->setToolTip(c.given);
        EXPECT_EQ(icon->ToolTip(), c.stored) << c.given.toStdString();
        ASSERT_EQ(shell.calls.size(), 1u);
        EXPECT_EQ(shell.calls[0].message, NotifyMessage::Modify);
        EXPECT_EQ(shell.calls[0].tip().toLatin1(), c.tip) << c.given.toStdString();
        // The last byte of the field stays zero, so even the longest tip is terminated.
        EXPECT_EQ(shell.calls[0].data.szTip[63], '\0');
    }
}

TEST_F(TrayIconTest, IconAssignmentsFollowTheActiveFlag) {
    platform::Icon picture(kPicture);
    // The picture is kept for later: the Add below already carries it.
    icon->setIcon(&picture); // inactive: the record only
    EXPECT_TRUE(shell.calls.empty());
    icon->setToolTip("x");
    icon->setActive(true);
    ASSERT_EQ(shell.calls.size(), 1u);
    const platform::IconHandle shown = shell.calls[0].data.hIcon;
    ASSERT_NE(shown, 0u);
    EXPECT_FALSE(platform::Icon::fromHandle(shown).isNull());

    shell.clear();
    // Passing the icon its own picture must neither clear it halfway nor send a Modify.
    icon->setIcon(&icon->Icon()); // its own object: nothing
    EXPECT_TRUE(shell.calls.empty());

    // A null picture empties the icon but keeps the entry, hence a Modify with handle 0 and no
    // Delete.
    icon->setIcon(nullptr); // cleared: the entry loses its picture
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].message, NotifyMessage::Modify);
    EXPECT_EQ(shell.calls[0].data.hIcon, 0u);
    EXPECT_TRUE(icon->Icon().empty());
}

TEST_F(TrayIconTest, TheCallerMayFreeThePictureItPassed) {
    icon->setActive(true);
    {
        // The picture dies at the end of this block. The next tip sends the whole record again,
        // and its handle must still lead to an image, so the icon needs a copy of its own.
        platform::Icon picture(kPicture);
        icon->setIcon(&picture);
    }
    shell.clear();
    icon->setToolTip("depois");
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_FALSE(platform::Icon::fromHandle(shell.calls[0].data.hIcon).isNull());
}

TEST_F(TrayIconTest, MouseMessagesRaiseTheirEventsAndOthersNone) {
    std::vector<QString> events;
    icon->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, icon.get());
        events.push_back("click");
    };
    icon->OnDblClick = [&](QObject*) { events.push_back("double"); };
    icon->OnRightClick = [&](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                             int x, int y) {
        EXPECT_EQ(sender, icon.get());
        EXPECT_EQ(button, Qt::RightButton);
        EXPECT_EQ(shift, Qt::NoModifier);
        events.push_back(QString("right %1,%2").arg(x).arg(y));
    };
    icon->setActive(true);
    // Delivers the refresh left by the empty tip, so that the rounds below start with an empty
    // queue.
    deliverPosts();
    // The position in the right click event comes from the shell's cursor; the message itself
    // carries none.
    shell.cursor = QPoint(640, 470);
    struct Case {
        qintptr mouse;
        QString event; // empty: none
    } cases[] = {
        {514, "click"}, {515, "double"}, {517, "right 640,470"}, {512, ""}, {513, ""}, {516, ""},
        {519, ""},      {520, ""},
    };
    // The messages are posted, so each round delivers them before looking. 514 raises "click"
    // while 513 raises nothing, and the events of one round are cleared before the next.
    for (const Case& c : cases) {
        events.clear();
        shell.mouse(icon->TrayWindow(), c.mouse);
        deliverPosts();
        if (c.event.isEmpty())
            EXPECT_TRUE(events.empty()) << c.mouse;
        else
            EXPECT_EQ(events, std::vector<QString>{c.event}) << c.mouse;
    }
    // Messages that are not the component's own go to the default procedure.
    EXPECT_EQ(platform::sendMessage(icon->TrayWindow(), 15, 0, 0), 0);
}

TEST_F(TrayIconTest, RightClickRunsWaitingMessagesThenTheMenuAtTheCursorThenTheEvent) {
    QMenu menu;
    menu.addAction("item");
    icon->PopupMenu = &menu;
    icon->setActive(true); // the refresh waits in the queue
    shell.cursor = QPoint(300, 200);
    std::vector<QString> order;
    // Stays -1 if the menu is not shown at all, which is then distinct from a menu shown before
    // the refresh.
    int modifiesWhenShown = -1;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        order.push_back("menu");
        modifiesWhenShown = shell.count(NotifyMessage::Modify);
        // Runs inside the menu's own event loop, once it has its position. The close ends that
        // loop; without it the sendMessage below would not return.
        QTimer::singleShot(0, &menu, [&] {
            EXPECT_EQ(menu.pos(), QPoint(300, 200));
            menu.close();
        });
    });
    icon->OnRightClick = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        order.push_back("event");
    };
    // Sent directly instead of posted, so the test does not empty the queue. The Modify counted
    // above can come only from the right click handler running the waiting messages itself.
    platform::sendMessage(icon->TrayWindow(), tray::TrayCallbackMessage, 0, 517);
    EXPECT_EQ(order, (std::vector<QString>{"menu", "event"}));
    EXPECT_EQ(modifiesWhenShown, 1); // the refresh ran before the menu
}

TEST_F(TrayIconTest, RightClickWithoutMenuOrEventDoesNothing) {
    icon->setActive(true); // the refresh waits in the queue
    shell.clear();
    platform::sendMessage(icon->TrayWindow(), tray::TrayCallbackMessage, 0, 517);
    // A Modify here would be the waiting refresh, delivered by a handler that had no menu to
    // prepare for.
    EXPECT_TRUE(shell.calls.empty()); // no message processing without a menu
}

TEST_F(TrayIconTest, DeactivatingAndDestroyingRemoveTheEntryAndALateRefreshCallsNothing) {
    icon->setActive(true);
    icon->setActive(false);
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[1].message, NotifyMessage::Delete);
    EXPECT_FALSE(shell.holds(icon->TrayWindow()));
    // The refresh cannot be taken back from the queue, so it has to check the active flag on
    // arrival. A Modify after the Delete would name an entry that is gone.
    deliverPosts(); // the refresh from the add, now inactive
    EXPECT_EQ(shell.calls.size(), 2u);

    icon->setActive(true);
    // Saved now because the icon that knows it is destroyed before the checks.
    const platform::WindowHandle window = icon->TrayWindow();
    shell.clear();
    icon.reset();
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].message, NotifyMessage::Delete);
    EXPECT_EQ(shell.calls[0].data.hWnd, window);
    EXPECT_FALSE(shell.holds(window));
}

TEST_F(TrayIconTest, ARefusedAddIsNotReportedNorRetried) {
    shell.refuse = true;
    icon->setToolTip("x");
    icon->setActive(true);
    EXPECT_TRUE(icon->Active());
    // The flag was set although the shell refused, so activating again changes nothing and sends
    // no second Add.
    icon->setActive(true);
    EXPECT_EQ(shell.count(NotifyMessage::Add), 1);
}

TEST_F(TrayIconTest, ShowDesigningCountsOnlyInDesignState) {
    // Outside the design state the request is dropped, not stored for later.
    icon->setShowDesigning(true);
    EXPECT_FALSE(icon->ShowDesigning());
    EXPECT_TRUE(shell.calls.empty());

    // A second icon on the same shell. The one of the fixture stays inactive, so every recorded
    // call belongs to this one.
    TTrayIcon designed(nullptr, app, shell);
    designed.setDesigning(true);
    // In the design state, being active is not enough to appear; the Add waits for
    // setShowDesigning.
    designed.setActive(true); // recorded only
    EXPECT_TRUE(designed.Active());
    EXPECT_TRUE(shell.calls.empty());
    designed.setShowDesigning(true);
    EXPECT_TRUE(designed.ShowDesigning());
    EXPECT_EQ(shell.count(NotifyMessage::Add), 1);
    designed.setShowDesigning(false);
    EXPECT_EQ(shell.count(NotifyMessage::Delete), 1);
}

TEST_F(TrayIconTest, APictureThatIsNoIconFailsWhereItsHandleIsFirstNeeded) {
    QTemporaryFile bad;
    ASSERT_TRUE(bad.open());
    bad.write("não é uma imagem");
    bad.close();
    // Does not fail yet, although the content is no picture: the data is turned into an image when
    // a handle is asked for.
    icon->Icon().loadFromFile(bad.fileName()); // read later
    // The handle is needed to fill in the Add, so the exception comes before the shell hears of
    // anything.
    EXPECT_THROW(icon->setActive(true), platform::GraphicError);
    EXPECT_TRUE(shell.calls.empty());
}

} // namespace
} // namespace lembrix::testing
