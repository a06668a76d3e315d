// The production beeper asks libcanberra for the theme's event sound, and rings
// the bell instead whenever no sound can be played.
#include "platform/sys/sound/canberra_beeper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <canberra.h>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

class CanberraBeeperTest : public ::testing::Test {
protected:
    ~CanberraBeeperTest() override {
        qunsetenv("CANBERRA_DRIVER");
        qunsetenv("CANBERRA_DEVICE");
    }
    // Rings queued from a playback thread arrive through the event loop.
    int bellsAfterEvents() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return bells;
    }
    int bells = 0;
    std::function<void()> bell = [this] { ++bells; };
};

// What libcanberra's play call answers, and what playback reports at its end.
int playResult = CA_SUCCESS;
int finishedError = CA_SUCCESS;
int plays = 0;

int fakePlay(ca_context* context, std::uint32_t id, ca_proplist*, CanberraBeeper::Finished finished,
             void* userdata) {
    ++plays;
    if (playResult == CA_SUCCESS && finished)
        finished(context, id, finishedError, userdata);
    return playResult;
}

TEST_F(CanberraBeeperTest, PlaysTheThemesEventThroughLibcanberra) {
    // ALSA's null device takes any sound: libcanberra finds the event in the
    // installed sound theme (sound-theme-freedesktop) and plays it, so no bell.
    qputenv("CANBERRA_DRIVER", "alsa");
    qputenv("CANBERRA_DEVICE", "null");
    CanberraBeeper beeper(CanberraBeeper::kEventId, nullptr, bell);
    beeper.beep();
    beeper.beep();
    QThread::msleep(300); // a failure on the way would queue a bell by then
    EXPECT_EQ(bellsAfterEvents(), 0);

    // An event the theme lacks: its "message" sound instead, still no bell.
    CanberraBeeper unknown("lembrix-no-such-event", nullptr, bell);
    unknown.beep();
    QThread::msleep(300);
    EXPECT_EQ(bellsAfterEvents(), 0);
}

bool canberraMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcanberra.so");
}

TEST(CanberraBeeperLoadTest, OpensLibcanberraAtTheFirstBeepOnly) {
    // In a process of its own: here another test may have beeped already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("CANBERRA_DRIVER", "alsa");
            qputenv("CANBERRA_DEVICE", "null");
            CanberraBeeper beeper(CanberraBeeper::kEventId, nullptr, [] {});
            if (canberraMapped())
                std::_Exit(1);
            beeper.beep();
            std::_Exit(canberraMapped() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CanberraBeeperTest, WithoutAUsableDriverRingsTheBell) {
    qputenv("CANBERRA_DRIVER", "no-such-driver");
    CanberraBeeper beeper(CanberraBeeper::kEventId, nullptr, bell);
    beeper.beep();
    beeper.beep();
    EXPECT_EQ(bellsAfterEvents(), 2);
}

TEST_F(CanberraBeeperTest, RingsTheBellForEveryWayASoundFails) {
    struct Case {
        const char* what;
        int playResult;
        int finishedError;
        int bells;
        int plays; // the theme's "message" is asked for where it has no such sound
    };
    const Case cases[] = {
        {"played to the end", CA_SUCCESS, CA_SUCCESS, 0, 1},
        {"cut short by another sound", CA_SUCCESS, CA_ERROR_CANCELED, 0, 1},
        {"no sound server or device", CA_ERROR_NODRIVER, CA_SUCCESS, 1, 1},
        {"the theme has no such sound", CA_ERROR_NOTFOUND, CA_SUCCESS, 1, 2},
        {"sounds switched off", CA_ERROR_DISABLED, CA_SUCCESS, 1, 1},
        {"started, then failed", CA_SUCCESS, CA_ERROR_IO, 1, 1},
    };
    for (const Case& c : cases) {
        bells = 0;
        plays = 0;
        playResult = c.playResult;
        finishedError = c.finishedError;
        CanberraBeeper beeper(CanberraBeeper::kEventId, &fakePlay, bell);
        beeper.beep();
        EXPECT_EQ(plays, c.plays) << c.what;
        EXPECT_EQ(bellsAfterEvents(), c.bells) << c.what;
    }
}

// A sound that failed queues its bell; a beeper that ends before the bell
// rings takes the bell with it.
TEST_F(CanberraBeeperTest, ABellQueuedBeforeTheBeepersEndIsNotRungAfterIt) {
    playResult = CA_SUCCESS;
    finishedError = CA_ERROR_IO;
    bells = 0;
    {
        CanberraBeeper beeper(CanberraBeeper::kEventId, &fakePlay, bell);
        beeper.beep();
    }
    EXPECT_EQ(bellsAfterEvents(), 0);
}

} // namespace
} // namespace lembrix::platform
