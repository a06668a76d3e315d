// The production beeper asks libcanberra for the theme's event sound, and rings
// the bell instead whenever no sound can be played.
#include "platform/sys/sound/canberra_beeper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <canberra.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lembrix::platform {
namespace {

// What the beeper handed to libcanberra's play call, and what that call answers.
struct PlayRequest {
    bool withContext = false;
    std::string eventId;
};
std::vector<PlayRequest> requests;
int playResult = CA_SUCCESS;
int finishedError = CA_SUCCESS; // what playback reports when it ends

int recordPlay(ca_context* context, std::uint32_t id, ca_proplist* props,
               CanberraBeeper::Finished finished, void* userdata) {
    const char* event = ca_proplist_gets(props, CA_PROP_EVENT_ID);
    requests.push_back({context != nullptr, event ? event : ""});
    if (playResult == CA_SUCCESS && finished)
        finished(context, id, finishedError, userdata);
    return playResult;
}

class CanberraBeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        requests.clear();
        playResult = CA_SUCCESS;
        finishedError = CA_SUCCESS;
    }
    // Rings queued from a playback thread arrive through the event loop.
    int bellsAfterEvents() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return bells;
    }
    int bells = 0;
    std::function<void()> bell = [this] { ++bells; };
};

TEST_F(CanberraBeeperTest, AsksLibcanberraForTheThemesEvent) {
    CanberraBeeper beeper(&recordPlay, bell);
    beeper.beep();
    beeper.beep();
    ASSERT_EQ(requests.size(), 2u);
    for (const PlayRequest& r : requests) {
        EXPECT_TRUE(r.withContext);
        EXPECT_EQ(r.eventId, "message");
    }
    EXPECT_EQ(bellsAfterEvents(), 0);
}

TEST_F(CanberraBeeperTest, RingsTheBellWhenNoSoundPlays) {
    struct Case {
        const char* what;
        int playResult;
        int finishedError;
        int bells;
    };
    const Case cases[] = {
        {"played to the end", CA_SUCCESS, CA_SUCCESS, 0},
        {"cut short by another sound", CA_SUCCESS, CA_ERROR_CANCELED, 0},
        {"no sound server or device", CA_ERROR_NODRIVER, CA_SUCCESS, 1},
        {"the theme has no such sound", CA_ERROR_NOTFOUND, CA_SUCCESS, 1},
        {"sounds switched off", CA_ERROR_DISABLED, CA_SUCCESS, 1},
        {"started, then failed", CA_SUCCESS, CA_ERROR_IO, 1},
    };
    for (const Case& c : cases) {
        bells = 0;
        playResult = c.playResult;
        finishedError = c.finishedError;
        CanberraBeeper beeper(&recordPlay, bell);
        beeper.beep();
        EXPECT_EQ(bellsAfterEvents(), c.bells) << c.what;
    }
}

TEST_F(CanberraBeeperTest, RealLibcanberraWithoutAUsableDriverRingsTheBell) {
    // A driver that does not exist: libcanberra itself refuses to play.
    qputenv("CANBERRA_DRIVER", "no-such-driver");
    CanberraBeeper beeper(nullptr, bell);
    beeper.beep();
    beeper.beep();
    qunsetenv("CANBERRA_DRIVER");
    EXPECT_EQ(bellsAfterEvents(), 2);
}

} // namespace
} // namespace lembrix::platform
