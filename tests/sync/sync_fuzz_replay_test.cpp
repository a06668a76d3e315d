// Replays the inputs kept in fuzz/regressions for the calendar sync's readers
// through the fuzzers' own checks.
#include "fuzz/multistatus_checks.h"
#include "fuzz/sync_checks.h"

#include "support/fuzz_inputs.h"

#include <QDir>
#include <gtest/gtest.h>

namespace lembrix {
namespace {

using testing::bytesOf;

QFileInfoList inputs(const char* target) {
    return testing::fuzzInputs(target);
}

TEST(SyncFuzzReplay, ServerEventInputs) {
    const QFileInfoList files = inputs("event");
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkEventRoundTrip(bytesOf(info));
    }
}

TEST(SyncFuzzReplay, MultistatusInputs) {
    const QFileInfoList files = inputs("multistatus");
    ASSERT_FALSE(files.isEmpty());
    fuzz::AnsweringServer server;
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkMultistatus(server, bytesOf(info));
    }
}

// The answering server is a server: the listing it gives is the one read.
TEST(SyncFuzzReplay, TheAnsweringServerIsReadAsAServer) {
    fuzz::AnsweringServer server;
    server.setBody(bytesOf(QFileInfo(QString(LEMBRIX_SOURCE_DIR) +
                                     "/fuzz/regressions/multistatus/seed-sync-collection")));
    sync::Http http(server.url("/"), {});
    sync::Dav dav(http);
    const sync::Changes c = dav.changesSince(server.url("/cal/ana/pessoal/"), QString(), QString());
    EXPECT_EQ(c.members.count("/cal/ana/pessoal/a.ics"), 1u);
    EXPECT_EQ(c.token, "http://x/sync/2");
}

} // namespace
} // namespace lembrix
