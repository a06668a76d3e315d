// lembrix-launch, as the menu and the session start it: which directory the
// program runs in, and the table it finds there. A stand-in program beside the
// launcher writes down where it was started and with what.
#include "platform/db/table_check.h"
#include "store/compromisso_table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix::testing {
namespace {

// Sets up a tree of its own under tmp for a test: bin, home and config. The launcher is copied
// into bin rather than run where it was built, so that the program it finds beside itself is the
// script written here.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LEMBRIX_DB_TOOL is used just for its directory: lembrix-launch is expected next to that
        // tool. An unset variable fails the test here, before anything is copied.
        const QString tool = qEnvironmentVariable("LEMBRIX_DB_TOOL");
        ASSERT_FALSE(tool.isEmpty());
        const QString built = QFileInfo(tool).dir().filePath("lembrix-launch");
        ASSERT_TRUE(QFileInfo::exists(built)) << built.toStdString();
        ASSERT_TRUE(QDir().mkpath(bin()) && QDir().mkpath(home()) && QDir().mkpath(config()));
        ASSERT_TRUE(QFile::copy(built, launcher()));
        QFile program(QDir(bin()).filePath("lembrix"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The record has three lines: working directory, arguments, LEMBRIX_SHOW_AT_START. The
        // first write uses > and so empties what an earlier launch in the same test left; the
        // other two append. The ${...-unset} form has no colon, so a variable set to an empty
        // value gives an empty line and not the word unset.
        program.write("#!/bin/sh\npwd > \"$LAUNCH_RECORD\"\necho \"$@\" >> \"$LAUNCH_RECORD\"\n"
                      "echo \"${LEMBRIX_SHOW_AT_START-unset}\" >> \"$LAUNCH_RECORD\"\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }

    QString bin() const { return tmp.filePath("bin"); }
    QString home() const { return tmp.filePath("home"); }
    QString config() const { return tmp.filePath("config"); }
    QString launcher() const { return QDir(bin()).filePath("lembrix-launch"); }
    QString record() const { return tmp.filePath("record"); }

    void writeSettings(const QByteArray& contents) {
        QFile f(QDir(config()).filePath("lembrix.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

    // Runs the launcher from the home directory, as the menu does; returns the
    // stand-in program's working directory and arguments.
    QStringList launch(const QString& dataHome, const QStringList& args = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("LAUNCH_RECORD", record());
        // A null string takes the variable out of the environment, whatever the session running
        // the tests has set; an empty one that is not null would set it to nothing.
        if (dataHome.isNull())
            env.remove("XDG_DATA_HOME");
        else
            env.insert("XDG_DATA_HOME", dataHome);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home());
        p.start(launcher(), args);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
        // list.
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The record ends in a newline, so a full one splits into four items, the last empty.
        // Callers check the size before they index, since a record that cannot be opened gives an
        // empty list.
        return QString::fromUtf8(f.readAll()).split('\n');
    }

    static bool isTable(const QString& dir) {
        try {
            return db::checkTableFile(store::compromissoTable(), dir).isEmpty();
        } catch (const std::exception&) {
            return false;
        }
    }

    QTemporaryDir tmp;
};

// The menu's start shows the window; the session's start (the autostart
// entry's --autostart, not passed on) leaves "Iniciar Minimizado" to decide.
TEST_F(LauncherTest, TellsTheProgramWhetherTheMenuOrTheSessionStartedIt) {
    // --autostart counts as the session's mark when it is the first argument: it is then dropped
    // and the variable is left unset. After -x it is an ordinary argument, passed on, and the
    // start counts as the menu's.
    struct Case {
        QStringList args;
        QString passed;
        QString showAtStart;
    } cases[] = {
        {{}, "", "1"},
        {{"--autostart"}, "", "unset"},
        {{"--autostart", "-x"}, "-x", "unset"},
        {{"-x", "--autostart"}, "-x --autostart", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QStringList ran = launch(tmp.filePath("data"), c.args);
        ASSERT_GE(ran.size(), 3);
        EXPECT_EQ(ran[1], c.passed);
        EXPECT_EQ(ran[2], c.showAtStart);
    }
}

TEST_F(LauncherTest, WithoutAPathRunsInTheDataDirectoryOnANewTable) {
    struct Case {
        const char* what;
        QByteArray settings; // null: no settings file
        bool xdgDataHome;
    };
    const Case cases[] = {
        {"no settings file, XDG_DATA_HOME set", {}, true},
        {"no settings file, no XDG_DATA_HOME", {}, false},
        {"an empty Path", "[Config]\nPath=\nTray=1\n", true},
        {"no Path in the section", "[config]\nAlarm=0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QDir(config()).filePath("lembrix.ini"));
        if (!c.settings.isNull())
            writeSettings(c.settings);
        // &c - cases is the case's index, giving data-0 to data-3. A directory of its own keeps a
        // case from finding the table an earlier one made.
        const QString dataHome = tmp.filePath(QString("data-%1").arg(&c - cases));
        const QString expected =
            c.xdgDataHome ? dataHome + "/lembrix" : home() + "/.local/share/lembrix";
        const QStringList ran = launch(c.xdgDataHome ? dataHome : QString());
        ASSERT_FALSE(ran.isEmpty());
        EXPECT_EQ(ran[0], expected);
        EXPECT_TRUE(isTable(expected));
        // The cases without XDG_DATA_HOME share home/.local/share/lembrix; the second of them must
        // not pass on the first one's table.
        QDir(home() + "/.local").removeRecursively();
    }
}

TEST_F(LauncherTest, KeepsTheTableItFindsAndPassesArgumentsOn) {
    const QString data = tmp.filePath("data/lembrix");
    ASSERT_TRUE(QDir().mkpath(data));
    store::createCompromissoTable(data);
    const QDateTime before = QFileInfo(data + "/lembrix.db").lastModified();
    const qint64 size = QFileInfo(data + "/lembrix.db").size();

    const QStringList ran = launch(tmp.filePath("data"), {"-x", "y z"});
    ASSERT_GE(ran.size(), 2);
    EXPECT_EQ(ran[0], data);
    EXPECT_EQ(ran[1], "-x y z");
    EXPECT_EQ(QFileInfo(data + "/lembrix.db").lastModified(), before);
    EXPECT_EQ(QFileInfo(data + "/lembrix.db").size(), size);
}

TEST_F(LauncherTest, APathInTheSettingsIsLeftToTheProgram) {
    // One absolute path and one relative. For neither may the launcher change directory, make the
    // data directory, or make agenda under home.
    for (const QByteArray& path : {QByteArray("/nowhere/agenda"), QByteArray("agenda")}) {
        SCOPED_TRACE(path.toStdString());
        writeSettings("[Config]\nPath=" + path + "\n");
        const QStringList ran = launch(tmp.filePath("data"));
        ASSERT_FALSE(ran.isEmpty());
        EXPECT_EQ(ran[0], home()); // where the menu started it
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("data/lembrix")));
        EXPECT_FALSE(QFileInfo::exists(home() + "/agenda"));
    }
}

TEST_F(LauncherTest, ADataDirectoryThatCannotBeMadeStillStartsTheProgram) {
    // The program then says which table it cannot open.
    QFile blocker(tmp.filePath("file"));
    // A plain file stands where the data directory's parent should be, so making file/lembrix
    // fails for root too, which permissions alone would not ensure.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList ran = launch(tmp.filePath("file"));
    ASSERT_FALSE(ran.isEmpty());
    EXPECT_EQ(ran[0], home());
}

} // namespace
} // namespace lembrix::testing
