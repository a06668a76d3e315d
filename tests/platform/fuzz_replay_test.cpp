// Replays the inputs kept in fuzz/regressions through the fuzzers' own checks.
#include "fuzz/checks.h"

#include "support/fuzz_inputs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix {
namespace {

using testing::bytesOf;

// The target name picks which fuzzer's kept inputs are listed; the tests below pass "profile" and
// "datetime".
QFileInfoList inputs(const char* target) {
    return testing::fuzzInputs(target);
}

TEST(FuzzReplay, SettingsFileInputs) {
    QTemporaryDir dir;
    const QFileInfoList files = inputs("profile");
    // With no inputs the loop would run zero times and the test would pass having checked nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        // Adds the input's file name to failures reported inside the shared check.
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkProfile(bytesOf(info), dir.filePath("lembrix.ini"));
    }
}

TEST(FuzzReplay, DateAndTimeInputs) {
    const QFileInfoList files = inputs("datetime");
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        fuzz::checkDateTime(bytesOf(info));
    }
}

// The settings check itself tells a kept file from a damaged one.
TEST(FuzzReplay, KeepsOtherLinesTellsAWriteThatLostALine) {
    // Each row is a settings file before and after Alarm in Config is set to 0. Matching ignores
    // case and spacing, so " alarm = 1" under [config] may become "alarm=0", but its \r\n must
    // survive.
    const struct {
        const char* name;
        QByteArray before, after;
        bool kept;
    } cases[] = {
        {"key added to its section", "[Config]\nPath=/x\n[Outro]\ny=2\n",
         "[Config]\nPath=/x\nAlarm=0\n[Outro]\ny=2\n", true},
        {"value replaced", "; nota\r\n[config]\r\n alarm = 1\r\n",
         "; nota\r\n[config]\r\nalarm=0\r\n", true},
        {"section added after an open last line", "[A]\nx=1", "[A]\nx=1\n[Config]\nAlarm=0\n",
         true},
        {"another key overwritten", "[Config]\nPath=/x\n", "[Config]\nAlarm=0\n", false},
        {"a comment lost", "; nota\n[Config]\nAlarm=1\n", "[Config]\nAlarm=0\n", false},
        {"line ends changed", "[Config]\r\nAlarm=1\r\n", "[Config]\nAlarm=0\n", false},
        {"wrong value", "[Config]\n", "[Config]\nAlarm=1\n", false},
        {"two lines changed", "[Config]\nAlarm=1\nTray=1\n", "[Config]\nAlarm=0\nTray=0\n", false},
    };
    // The arguments stay fixed, so "wrong value" expects false because its file gained Alarm=1
    // where 0 was asked for. EXPECT lets later rows run after a failure.
    for (const auto& c : cases)
        EXPECT_EQ(fuzz::keepsOtherLines(c.before, c.after, "Config", "Alarm", "0"), c.kept)
            << c.name;
}

} // namespace
} // namespace lembrix
