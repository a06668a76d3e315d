/*
 * Checks how Profile reads and writes one key of an INI file, using real files in a temporary
 * directory. Most tests put raw bytes on disk, call Profile on that path and compare the value, or
 * the whole file byte by byte, with a table of cases. Reading is lenient and falls back to a
 * default, while writing changes one line and throws when it cannot. Later tests cover the file
 * system side: permissions, links, missing directories and very large input. The last one checks
 * the choice of the configuration directory from the environment.
 */
#include "platform/errors.h"
#include "platform/sys/profile.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lembrix::platform {
namespace {

using namespace std::string_literals;

class ProfileTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath("lembrix.ini"); }

    // Writes the bytes untranslated, so CRLF, NUL and a byte order mark reach the disk as given.
    // The file is flushed and closed when f goes out of scope, before a Profile opens it.
    void put(const std::string& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    std::string contents() const {
        QFile f(path());
        // The marker tells a file that is absent from one that is empty; the write cases use the
        // same marker for their starting state.
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll().toStdString();
    }
    QString read(const char* section, const char* key) const {
        // A new Profile for each read, so the value comes from the file as it is now. The default
        // is a text no case stores, which keeps a missing key apart from an empty value.
        return Profile(path()).readString(QString::fromUtf8(section), QString::fromUtf8(key),
                                          QStringLiteral("<default>"));
    }

    QTemporaryDir dir_;
};

struct ReadCase {
    // A std::string and not a char pointer, because some cases contain NUL bytes.
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
};

TEST_F(ProfileTest, ReadsStrings) {
    // The rules behind the cases: names match without regard to case, accents included, and blanks
    // around names and values are dropped. One matching pair of quotes is removed, so ""x"" gives
    // "x" with quotes, while a lone or mismatched quote stays. Only the first section of a name is
    // searched, and the first key in it wins; a key that stands only in a second [Config] is not
    // found. A header without its closing bracket is no header, and a line without = is no key.
    const ReadCase cases[] = {
        {"[Config]\nPath=C:\\Agenda\n", "Config", "Path", "C:\\Agenda"},
        {"[Config]\nPath=x", "Config", "Path", "x"},
        {"[config]\npath=x\n", "CONFIG", "PATH", "x"},
        {"[CONFIGURAÇÃO]\nChave=x\n", "configuração", "chave", "x"},
        {"  [ Config ]  \n  Path  =  x  \n", "Config", "Path", "x"},
        {"[Config]\nPath=x\n", " Config ", "\tPath ", "x"},
        {"[Config] ; settings\nPath=x\n", "Config", "Path", "x"},
        {"[Config]\nPath=\t x y \t\n", "Config", "Path", "x y"},
        {"[Config]\nPath=\"  x  \"\n", "Config", "Path", "  x  "},
        {"[Config]\nPath='x'\n", "Config", "Path", "x"},
        {"[Config]\nPath=\"x'\n", "Config", "Path", "\"x'"},
        {"[Config]\nPath=\"\n", "Config", "Path", "\""},
        {"[Config]\nPath=\"\"\n", "Config", "Path", ""},
        {"[Config]\nPath=\"\"x\"\"\n", "Config", "Path", "\"x\""},
        {"[Config]\nPath=a=b\n", "Config", "Path", "a=b"},
        {"[Config]\nPath=\n", "Config", "Path", ""},
        {"[Config]\nPath=/home/joão/agenda\n", "Config", "Path", "/home/joão/agenda"},
        {"[Config]\r\nPath=x\r\n", "Config", "Path", "x"},
        {"\xEF\xBB\xBF[Config]\nPath=x\n", "Config", "Path", "x"},
        {"; Lembrix\n[Config]\n;Path=c\nPath=x\n", "Config", "Path", "x"},
        {"[Config]\n;Path=c\n", "Config", "Path", "<default>"},
        {"[Config]\nPath=a\nPath=b\n", "Config", "Path", "a"},
        {"[Config]\nPath=a\n[Config]\nPath=b\nTray=0\n", "Config", "Path", "a"},
        {"[Config]\nPath=a\n[Config]\nPath=b\nTray=0\n", "Config", "Tray", "<default>"},
        {"[Other]\nPath=x\n[Config]\nAlarm=1\n", "Config", "Path", "<default>"},
        {"Path=x\n[Config]\n", "Config", "Path", "<default>"},
        {"[Config]\nPath\n", "Config", "Path", "<default>"},
        {"[Config\nPath=x\n", "Config", "Path", "<default>"},
        {"[Config]\n", "Config", "Path", "<default>"},
        {"", "Config", "Path", "<default>"},
        {"[Con\0fig]\nPath=x\n"s, "Config", "Path", "<default>"},
        {"[Config]\n\xff\xfe\0garbage\nPath=x\n"s, "Config", "Path", "x"},
    };
    for (const auto& c : cases) {
        put(c.file);
        EXPECT_EQ(read(c.section, c.key), QString::fromUtf8(c.expected)) << c.file;
    }
}

TEST_F(ProfileTest, AMissingFileGivesTheDefault) {
    EXPECT_EQ(read("Config", "Path"), "<default>");
    EXPECT_EQ(Profile(path()).readInteger("Config", "Alarm"), std::nullopt);
    // A path that exists but cannot be read as a file also gives the default, with no exception.
    EXPECT_EQ(Profile(dir_.path()).readString("Config", "Path", "d"), "d"); // a directory
}

TEST_F(ProfileTest, CutsValuesAt2047Characters) {
    // The quotes come off before the cut: 2049 letters in quotes give 2047 letters, where cutting
    // first would leave an opening quote and 2046 letters. A quoted value of 2045 letters is
    // returned whole.
    const struct {
        std::string value;
        QString expected;
    } cases[] = {
        {std::string(2047, 'a'), QString(2047, u'a')},
        {std::string(2048, 'a'), QString(2047, u'a')},
        {'"' + std::string(2049, 'a') + '"', QString(2047, u'a')},
        {'"' + std::string(2045, 'a') + '"', QString(2045, u'a')},
        {[] {
             // Two bytes per letter in UTF-8, so a limit counted in bytes would cut this value to
             // about half.
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += "ç";
             return s;
         }(),
         QString(2047, u'ç')},
        {[] {
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += "\xF0\x9F\x93\x85"; // a calendar, outside the 16-bit plane
             return s;
         }(),
         [] {
             // Each of these characters takes two QChars, so the expected string is 4094 QChars
             // long: the limit counts whole characters and does not split a pair.
             QString s;
             for (int i = 0; i < 2047; ++i)
                 s += QString::fromUtf8("\xF0\x9F\x93\x85");
             return s;
         }()},
    };
    for (const auto& c : cases) {
        put("[Config]\nPath=" + c.value + "\n");
        EXPECT_EQ(read("Config", "Path"), c.expected) << c.value.size();
    }
}

TEST_F(ProfileTest, ReadsIntegers) {
    // An optional sign comes first, then decimal digits, or hexadecimal ones after 0x, 0X or $:
    // "-$10" is -16. The whole text must be used up, so "1a" and "1.5" give nothing. A blank
    // inside the quotes is accepted before the number but not after it. Digits outside ASCII are
    // refused, and a number too large for long long gives nothing instead of a clipped value.
    const struct {
        const char* value;
        std::optional<long long> expected;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"-1", -1},
        {"+5", 5},
        {"\" 2\"", 2},
        {"007", 7},
        {"0x0", 0},
        {"0X1f", 31},
        {"$1F", 31},
        {"-$10", -16},
        {"+0x10", 16},
        {"9223372036854775807", 9223372036854775807LL},
        {"yes", {}},
        {"", {}},
        {"1a", {}},
        {"0x", {}},
        {"$", {}},
        {"-", {}},
        {"+", {}},
        {"1 2", {}},
        {"\"2 \"", {}},
        {"0x1g", {}},
        {"1.5", {}},
        {"- 1", {}},
        {"--1", {}},
        {"$-1", {}},
        {"true", {}},
        {"１", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) {
        put("[Config]\nAlarm=" + std::string(c.value) + "\n");
        EXPECT_EQ(Profile(path()).readInteger("Config", "Alarm"), c.expected) << c.value;
    }
}

struct WriteCase {
    // Compared byte for byte with the file after the write, so line ends and a missing last line
    // end count.
    std::string before; // "<missing>": no file
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST_F(ProfileTest, WritesOneKeyAndKeepsEveryOtherLine) {
    // A key that exists has its whole line rebuilt as name=value: the spelling of the name and the
    // line end stay, while blanks around it and a trailing comment go. A new key goes after the
    // last line of the section that is not blank, and a new section goes at the end of the file.
    // Added lines take the file's CRLF or LF, and an open last line is closed first. With
    // duplicates the first section and first key are used, the same ones the reader finds. A byte
    // order mark stays in front, and bytes that make no sense are kept.
    const WriteCase cases[] = {
        {"<missing>", "Config", "Alarm", "1", "[Config]\nAlarm=1\n"},
        {"", "Config", "Alarm", "1", "[Config]\nAlarm=1\n"},
        {"", " Config ", " Alarm ", "1", "[Config]\nAlarm=1\n"},
        {"[Config]\nAlarm=1\nTray=1\n", "Config", "Alarm", "0", "[Config]\nAlarm=0\nTray=1\n"},
        {"[config]\nalarm=1\n", "Config", "Alarm", "0", "[config]\nalarm=0\n"},
        {"[Config]\n  Alarm = 1  \n", "Config", "Alarm", "0", "[Config]\nAlarm=0\n"},
        {"[Config]\nAlarm=1", "Config", "Alarm", "0", "[Config]\nAlarm=0"},
        {"[Config]\nPath=x", "Config", "Alarm", "1", "[Config]\nPath=x\nAlarm=1\n"},
        {"[Config]", "Config", "Alarm", "1", "[Config]\nAlarm=1\n"},
        {"[Config]\nPath=x\n\n\n[Other]\nA=1\n", "Config", "Alarm", "1",
         "[Config]\nPath=x\nAlarm=1\n\n\n[Other]\nA=1\n"},
        {"[Config]\n\n[Other]\n", "Config", "Alarm", "1", "[Config]\nAlarm=1\n\n[Other]\n"},
        {"[Other]\nA=1", "Config", "Alarm", "1", "[Other]\nA=1\n[Config]\nAlarm=1\n"},
        {"[Other]\nA=1\n\n", "Config", "Alarm", "1", "[Other]\nA=1\n\n[Config]\nAlarm=1\n"},
        {"[Config]\r\nPath=x\r\nAlarm=1\r\n", "Config", "Alarm", "0",
         "[Config]\r\nPath=x\r\nAlarm=0\r\n"},
        {"[Config]\r\nPath=x\r\n", "Config", "Tray", "0", "[Config]\r\nPath=x\r\nTray=0\r\n"},
        {"[Other]\r\nA=1", "Config", "Tray", "0", "[Other]\r\nA=1\r\n[Config]\r\nTray=0\r\n"},
        {"\xEF\xBB\xBF[Config]\nAlarm=1\n", "Config", "Alarm", "0",
         "\xEF\xBB\xBF[Config]\nAlarm=0\n"},
        {"\xEF\xBB\xBF", "Config", "Alarm", "0", "\xEF\xBB\xBF[Config]\nAlarm=0\n"},
        {"\xEF\xBB\xBF"
         "Alarm=1\n",
         "Config", "Alarm", "0",
         "\xEF\xBB\xBF"
         "Alarm=1\n[Config]\nAlarm=0\n"},
        {"; Lembrix\n[Config]\n; Alarm=1\nAlarm=1 ; on\n# notes\n", "Config", "Alarm", "0",
         "; Lembrix\n[Config]\n; Alarm=1\nAlarm=0\n# notes\n"},
        {"[Config]\nAlarm=1\nAlarm=2\n[Config]\nAlarm=3\n", "Config", "Alarm", "0",
         "[Config]\nAlarm=0\nAlarm=2\n[Config]\nAlarm=3\n"},
        {"[Config]\nPath=x\n[Config]\nAlarm=3\n", "Config", "Alarm", "0",
         "[Config]\nPath=x\nAlarm=0\n[Config]\nAlarm=3\n"},
        {"junk\0\xff\r\n[Config]\n\tAlarm=1\r\n[x]\n\0"s, "Config", "Alarm", "0",
         "junk\0\xff\r\n[Config]\nAlarm=0\r\n[x]\n\0"s},
        {"[CONFIGURAÇÃO]\n", "configuração", "Chave", "ç", "[CONFIGURAÇÃO]\nChave=ç\n"},
        {"[Config]\nPath=x\n", "Config", "Path", " \"y\" ", "[Config]\nPath= \"y\" \n"},
    };
    for (const auto& c : cases) {
        // The previous case leaves its file behind, and a "<missing>" case must start without one.
        QFile::remove(path());
        if (c.before != "<missing>")
            put(c.before);
        Profile(path()).writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                    QString::fromUtf8(c.value));
        EXPECT_EQ(contents(), c.after) << c.before;
    }
}

TEST_F(ProfileTest, ReadsBackWhatItWrote) {
    Profile profile(path());
    profile.writeString("Config", "Path", "/dados/agenda");
    profile.writeString("Config", "Alarm", "0");
    // Other capitals still mean the same line, so this replaces the 0 written above. The file
    // keeps the first spelling, Alarm, and gains no second section.
    profile.writeString("config", "ALARM", "1");
    EXPECT_EQ(profile.readString("Config", "Path", ""), "/dados/agenda");
    EXPECT_EQ(profile.readInteger("Config", "Alarm"), 1);
    EXPECT_EQ(contents(), "[Config]\nPath=/dados/agenda\nAlarm=1\n");
}

TEST_F(ProfileTest, RefusesNamesAndValuesNoLineCanHold) {
    // Each of these would read back as something else: a ] ends the header early, an = ends the
    // key early, a leading [ or ; turns the line into a header or a comment, and a line break
    // makes two lines of one. Empty names are refused as well.
    const char* cases[][3] = {
        {"", "k", "v"},          {"Config", "", "v"},     {"Con]fig", "k", "v"},
        {"Config", "a=b", "v"},  {"Config", "[k", "v"},   {"Config", ";k", "v"},
        {"Config", "k", "a\nb"}, {"Config", "k", "a\rb"}, {"Con\nfig", "k", "v"}};
    for (const auto& c : cases)
        EXPECT_THROW(Profile(path()).writeString(c[0], c[1], c[2]), std::invalid_argument)
            << c[0] << "/" << c[1] << "/" << c[2];
    // The names and the value are checked before the disk is touched, so not even an empty file
    // appears.
    EXPECT_EQ(contents(), "<missing>");
}

TEST_F(ProfileTest, ReplacesTheFileInsteadOfRewritingIt) {
    put("[Config]\nAlarm=1\n");
    // A mode set on purpose, so that the test can tell whether the new file takes over the old
    // one's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);

    Profile(path()).writeString("Config", "Alarm", "0");

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    // A different inode shows that a new file took the place of the old one. A reader therefore
    // sees the old content or the new, not a half-written file.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Hidden files are listed too, so a temporary file left over from the replacement would show
    // up.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lembrix.ini"});
}

TEST_F(ProfileTest, WritesThroughASymbolicLink) {
    const QString target = dir_.filePath("dotfiles.ini");
    // The target does not exist yet, so the link dangles and the write has to create the file at
    // its far end.
    QFile::link(target, path());
    Profile(path()).writeString("Config", "Alarm", "0");
    // Replacing the file at the link's own path would put a plain file where the link was and
    // leave the target untouched.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[Config]\nAlarm=0\n");
}

TEST_F(ProfileTest, CreatesAMissingDirectory) {
    // Two levels are missing here, config and lembrix, and the write has to make both.
    const QString nested = dir_.filePath("config/lembrix/lembrix.ini");
    Profile(nested).writeString("Config", "Alarm", "1");
    EXPECT_EQ(Profile(nested).readInteger("Config", "Alarm"), 1);
}

TEST_F(ProfileTest, AFailedWriteNamesTheFile) {
    // A directory in the file's place, and a file in its directory's place.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("lembrix.ini"));
    // Creates an empty plain file, which the second path then uses as if it were a directory.
    QFile(dir_.filePath("plain")).open(QIODevice::WriteOnly);
    for (const QString& file : {path(), dir_.filePath("plain/lembrix.ini")}) {
        try {
            Profile(file).writeString("Config", "Alarm", "0");
            // Reached only if the write did not throw, which is a failure for either path.
            ADD_FAILURE() << "wrote " << file.toStdString();
        } catch (const IoError& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
    }
    // Neither obstacle may be removed or filled to make room for the file.
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_EQ(QFileInfo(dir_.filePath("plain")).size(), 0);
}

TEST_F(ProfileTest, AWriteInAReadOnlyDirectoryFailsAndKeepsTheFile) {
    const std::string before = "; mine\r\n[Config]\r\nAlarm=1\r\n";
    put(before);
    const QString file = path();
    // The lambda answers true only for an IoError that names the file. A write that goes through,
    // or a message without the path, gives false and fails the test.
    EXPECT_TRUE(test::inReadOnlyDirectory(dir_.path(), [&] {
        try {
            Profile(file).writeString("Config", "Alarm", "0");
        } catch (const IoError& e) {
            return e.message().contains(file);
        }
        return false;
    }));
    EXPECT_EQ(contents(), before);
    // A failed write must not leave a temporary file behind either.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lembrix.ini"});
}

TEST_F(ProfileTest, AnUnreadableFileIsNeitherReadNorOverwritten) {
    put("[Config]\nAlarm=0\nPath=/dados\n");
    // Mode 0 does not stop root, which is why the body below has to run as an ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0), 0);
    // The directory is opened to everyone so that it cannot be what stops the write. A new file
    // could be put in place here, and taking the unreadable one for empty would then lose its
    // lines.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
    const QString file = path();
    EXPECT_TRUE(test::asUnprivilegedUser([&] {
        // Reading hides the error and returns the default, although the file holds Alarm=0.
        // Writing may not do the same, because it would have to rebuild lines it never saw.
        if (Profile(file).readString("Config", "Alarm", "d") != "d")
            return false;
        try {
            Profile(file).writeString("Config", "Tray", "0");
        } catch (const IoError& e) {
            return e.message().contains(file);
        }
        return false;
    }));
    ::chmod(QFile::encodeName(path()).constData(), 0600);
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
    // The modes had to be restored first, or contents() could report the file as missing to an
    // ordinary user.
    EXPECT_EQ(contents(), "[Config]\nAlarm=0\nPath=/dados\n");
}

TEST_F(ProfileTest, SurvivesGarbageQuickly) {
    constexpr qsizetype tenMegabytes = 10 * 1024 * 1024;
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator random(1234);
    std::string noise(tenMegabytes, '\0');
    for (char& c : noise)
        c = char(random.bounded(256));
    const std::string hugeLine(tenMegabytes, 'x');
    // Each input strains a different part: random bytes, one huge value, one huge key, an endless
    // run of opening brackets, NUL bytes, empty lines alone, and a million small sections.
    const std::string inputs[] = {
        noise,
        "[Config]\n" + noise + "\nAlarm=1\n",
        "[Config]\nPath=" + hugeLine + "\n",
        "[Config]\n" + hugeLine + "=1\n",
        "[Config]\n" + std::string(tenMegabytes, '[') + "\nAlarm=1",
        "[Config]\n" + std::string(tenMegabytes, '\0') + "\nAlarm=1",
        std::string(tenMegabytes, '\n'),
        [] {
            std::string s;
            for (int i = 0; i < 1000000; ++i)
                s += "[s]\nk=v\n";
            return s;
        }(),
    };
    for (const auto& input : inputs) {
        put(input);
        Profile profile(path());
        // The results of these two reads are ignored, since noise may hold anything; they only
        // have to return.
        profile.readString("Config", "Path", "");
        profile.readInteger("Config", "Alarm");
        profile.writeString("Config", "Alarm", "0");
        // The one value known for any input: the write replaces the first matching line or adds
        // one, and the reader must then find that same line, whatever surrounds it.
        EXPECT_EQ(profile.readInteger("Config", "Alarm"), 0);
    }
    put("[Config]\nPath=" + hugeLine + "\n");
    // The cut at 2047 characters holds for a value of ten megabytes too.
    EXPECT_EQ(read("Config", "Path").size(), 2047);
}

TEST(WindowsDirectory, IsTheXdgConfigHomeElseDotConfig) {
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty result both for an unset variable and for an empty one, so whether it
    // was set has to be remembered separately.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // A fixed home makes the expected paths independent of who runs the test.
    qputenv("HOME", "/home/ana");

    qputenv("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(windowsDirectory(), "/srv/config");
    // An empty value counts as unset and falls back to .config under HOME, instead of giving an
    // empty path.
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(windowsDirectory(), "/home/ana/.config");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(windowsDirectory(), "/home/ana/.config");

    // The environment belongs to the whole process, so tests that run later would otherwise see
    // these values. If XDG_CONFIG_HOME was not set before, it stays unset from the step above.
    qputenv("HOME", savedHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
}

} // namespace
} // namespace lembrix::platform
