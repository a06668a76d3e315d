/*
 * Checks how the settings file is read and written, byte for byte, through a Settings object on a
 * directory of the test's own. The tests put raw bytes in the file behind the object's back and
 * read them back the same way, so that the getters and the writers are judged apart from each
 * other. Reading is lenient and falls back to defaults; writing changes one key and keeps the
 * rest, or raises an error and leaves the file as it was.
 */
#include "app/settings.h"
#include "platform/errors.h"
#include "platform/sys/whole_file.h"
#include "support/small_disk.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lembrix::app {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    QString file() const { return dir_.filePath("lembrix.ini"); }

    void put(const QByteArray& bytes) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker tells an absent file from an empty one, which would give no bytes at all.
    QByteArray contents() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Must stay above settings_: members are built in the order they are declared, and settings_
    // takes its path from this one.
    QTemporaryDir dir_;
    Settings settings_{dir_.path()};
};

TEST_F(SettingsTest, LivesInTheWindowsDirectory) {
    EXPECT_EQ(settings_.filePath(), QDir(dir_.path()).filePath("lembrix.ini"));
}

TEST_F(SettingsTest, WithoutAFileGivesTheDefaultsAndCreatesItOnWrite) {
    EXPECT_EQ(settings_.path(), "");
    EXPECT_TRUE(settings_.alarm());
    EXPECT_TRUE(settings_.tray());
    // Asking for values must not create the file; only a write does.
    EXPECT_EQ(contents(), "<missing>");

    // The first write makes the file, its section and the key; the second adds its key below. True
    // is written even though it is the default.
    settings_.writeAlarm(true);
    settings_.writeTray(false);
    EXPECT_EQ(contents(), "[Config]\nAlarm=1\nTray=0\n");
    EXPECT_TRUE(settings_.alarm());
    EXPECT_FALSE(settings_.tray());
}

// The whole value must be a number: zero in any spelling, with a sign or a hexadecimal 0x or $
// before it, is false, and other numbers are true. What is no number, such as "no", "false" or "0
// 0", gives the default, true. Blanks and one pair of quotes around the value do not count.
TEST_F(SettingsTest, ReadsBooleansAsIntegers) {
    const struct {
        const char* line;
        bool expected;
    } cases[] = {
        {"Alarm=0", false},     {"Alarm=1", true},     {"Alarm=2", true},
        {"Alarm=-1", true},     {"Alarm=0x0", false},  {"Alarm=$0", false},
        {"Alarm=0X00", false},  {"Alarm=+0", false},   {"Alarm=yes", true},
        {"Alarm=no", true},     {"Alarm=false", true}, {"Alarm=", true},
        {"Alarm", true},        {"Alarm=0 0", true},   {"  alarm  =  0  ", false},
        {"ALARM=\"0\"", false}, {"Alarm=' 0'", false}, {"; Alarm=1", true},
    };
    for (const auto& c : cases) {
        put(QByteArray("[Config]\n") + c.line + "\n");
        EXPECT_EQ(settings_.alarm(), c.expected) << c.line;
        // The same line is tried for the other key. The replacement ignores case because one of
        // the lines spells the key ALARM; the section's name in small letters and the CRLF ends
        // are tried along the way.
        const QString trayLine =
            QString::fromUtf8(c.line).replace("Alarm", "Tray", Qt::CaseInsensitive);
        put("[config]\r\n" + trayLine.toUtf8() + "\r\n");
        EXPECT_EQ(settings_.tray(), c.expected) << c.line;
    }
}

// Outer blanks and quotes are taken off, but the blank inside "minha agenda" stays, and a
// backslash is kept as an ordinary character. A Path in another section does not count, and
// without one the result is empty.
TEST_F(SettingsTest, ReadsThePath) {
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        {"[Config]\nPath=C:\\Agenda\n", "C:\\Agenda"},
        {"[CONFIG]\npath = \"/dados/minha agenda\" \n", "/dados/minha agenda"},
        {"[Config]\nAlarm=0\n", ""},
        {"[Outra]\nPath=/x\n", ""},
    };
    for (const auto& c : cases) {
        put(c.file);
        EXPECT_EQ(settings_.path(), QString::fromUtf8(c.expected)) << c.file;
    }
}

TEST_F(SettingsTest, NothingIsCached) {
    put("[Config]\nAlarm=0\n");
    EXPECT_FALSE(settings_.alarm());
    // Changed without the object's knowledge: a getter that kept its first answer would still say
    // false.
    put("[Config]\nAlarm=1\n");
    EXPECT_TRUE(settings_.alarm());
}

TEST_F(SettingsTest, WritesKeepTheUsersLines) {
    // Alarm exists, so only its value changes and the key keeps its spelling. Tray is missing from
    // [Config], so it goes after that section's last line, above the blank one; the Tray under
    // [Outra] belongs to another section and must not be taken for it. The byte order mark at the
    // front stays too.
    put("\xEF\xBB\xBF; minhas configurações\r\n[Config]\r\nPath = /dados\r\nalarm=1\r\n\r\n"
        "[Outra]\r\nTray=1\r\n");
    settings_.writeAlarm(false);
    settings_.writeTray(true);
    EXPECT_EQ(contents(), "\xEF\xBB\xBF; minhas configurações\r\n[Config]\r\nPath = /dados\r\n"
                          "alarm=0\r\nTray=1\r\n\r\n[Outra]\r\nTray=1\r\n");
    EXPECT_EQ(settings_.path(), "/dados");
    EXPECT_FALSE(settings_.alarm());
}

TEST_F(SettingsTest, AWriteInAReadOnlyDirectoryRaisesAndKeepsTheFile) {
    const QByteArray before = "[Config]\nAlarm=1\nTray=1\n";
    put(before);
    const QString dirPath = dir_.path();
    const bool raised = test::inReadOnlyDirectory(dirPath, [&] {
        Settings settings(dirPath);
        try {
            settings.writeAlarm(false);
        } catch (const IoError& e) {
            // The error has to name the file; a message without it makes the body return false, as
            // a write that raises nothing does.
            return e.message().contains(settings.filePath());
        }
        return false;
    });
    EXPECT_TRUE(raised);
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(settings_.alarm());
}

// A disk with no room: every write says so and takes nothing of the file,
// neither the table's Path nor the person's own lines.
TEST_F(SettingsTest, OnAFullDiskAWriteSaysSoAndTheFileStaysByteForByte) {
    test::SmallDisk disk(dir_.path(), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    const QByteArray before = "; a agenda do consultório\n[Config]\nPath=/home/ana/agenda\n"
                              "Alarm=1\nTray=1\n";
    put(before);
    disk.fill();
    // Going from 1 to 0 leaves the file's length as it was, while the third write needs a new
    // line. All three must fail alike, so even a change that needs no more bytes is not made in
    // place.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"Alarm", [&] { settings_.writeAlarm(false); }},
        {"Tray", [&] { settings_.writeTray(false); }},
        {"Antecedencia", [&] { settings_.writeLead(15); }},
    };
    for (const auto& [key, write] : writes) {
        SCOPED_TRACE(key);
        try {
            write();
            // Records the failure and goes on, so the file's bytes are still compared below.
            ADD_FAILURE() << "written on a full disk";
        } catch (const platform::WriteError& e) {
            EXPECT_TRUE(e.diskFull()) << e.what();
            EXPECT_TRUE(e.message().contains(settings_.filePath())) << e.what();
        }
        EXPECT_EQ(contents(), before);
    }
    disk.removeFiller();
    // The same object writes again once there is room, so an earlier failure leaves nothing in it
    // that blocks a later write.
    settings_.writeAlarm(false);
    EXPECT_EQ(settings_.path(), "/home/ana/agenda");
    EXPECT_FALSE(settings_.alarm());
}

} // namespace
} // namespace lembrix::app
