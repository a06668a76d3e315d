// "Sincronizar com o celular" in the running program: the way in, what
// "Testar" finds or says, where "Salvar" keeps the password, "Parar de
// sincronizar", and the runs the program makes by itself.
#include "phone/sync_dialog.h"
#include "phone/sync_texts.h"
#include "phone_fakes.h"
#include "platform/db/database.h"
#include "support/panel_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <sqlite3.h>

namespace lembrix::testing {
namespace {

namespace texts = phone::texts;

const QString kUrl = QStringLiteral("https://cal.example.org/dav/");
const QString kPassword = QStringLiteral("s3nh4-do-celular");
const QString kEntry = QStringLiteral("ana@cal.example.org");
// Each line holds a name, a tab and an address. The home line is no calendar to choose: it tells
// where a new one can be made. These three lines therefore give two choices in the list and an
// enabled button to create a calendar.
const QString kFoundTwo = QStringLiteral("Agenda\thttps://cal.example.org/dav/ana/agenda/\n"
                                         "Trabalho\thttps://cal.example.org/dav/ana/t/\n"
                                         "home\thttps://cal.example.org/dav/ana/\n"
                                         "status: ok\n");

class SyncSetupTest : public PanelTest {
protected:
    // The program ends while the runs, the keyring and the notifier it was
    // given are still there: its runner's last process leaves the runs then.
    ~SyncSetupTest() override { program.reset(); }

    // Starts the program with fakes in place of the keyring, the notifier and the sync process.
    // The order matters: settings and services are set before the program starts, and the process
    // factory before startSync, which may start a run at once when the settings hold a setup.
    void startSync(const QByteArray& settings = {}) {
        if (!settings.isEmpty())
            writeSettings(settingsBytes() + settings);
        fake->services.keyring = &keyring;
        fake->services.syncNotifier = &notices;
        startAt(QDate(2024, 3, 5));
        principal().makeSyncProcess = runs.factory();
        principal().startSync();
    }
    // Opens the dialog when there is none yet, so even a plain look at its message can create it.
    // Tests that check whether the program opened it by itself read principal().syncDialog
    // directly.
    phone::SyncDialog& dialog() {
        if (!principal().syncDialog)
            principal().showSyncDialog();
        return *principal().syncDialog;
    }
    // Looks a widget up by its object name and type. The result is null when no child matches
    // both, so renaming a widget in the dialog breaks the tests that use it here.
    template <class T> T* in(const char* name) {
        return dialog().findChild<T*>(QString::fromLatin1(name));
    }
    // A disabled button ignores click(), which would leave a test waiting for a run that never
    // started; the check makes that visible. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void press(const char* button) {
        QPushButton* b = in<QPushButton>(button);
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
    }
    void typeSetup(const QString& url = kUrl, const QString& user = "ana",
                   const QString& password = kPassword) {
        // Shows the dialog again even when it exists, so the helper also works after it was
        // closed.
        principal().showSyncDialog();
        for (auto [name, text] :
             {std::pair{"Address", url}, {"User", user}, {"Password", password}}) {
            QLineEdit* e = in<QLineEdit>(name);
            e->setFocus();
            // The typed text replaces what an earlier pass or the saved setup left in the field,
            // instead of being added to it.
            e->selectAll();
            QTest::keyClicks(e, text);
        }
    }
    // Needs at least one started run; tests check the count first or have just caused a run.
    const Runs::Run& lastRun() { return runs.started.back(); }
    // Everything from the section's heading to the end of the settings, or an empty string without
    // one. Comparing the result as a whole therefore also requires that no other section follows
    // it.
    QString syncSection() {
        const QString ini = QString::fromUtf8(settingsBytes());
        const qsizetype at = ini.indexOf("[Sync]");
        return at < 0 ? QString() : ini.mid(at);
    }
    QString passwordFile() { return windowsDir.filePath("lembrix/sync-password"); }

    // These belong to the derived class, so C++ would destroy them before the base's members. That
    // is why the destructor above ends the program by hand.
    Runs runs;
    FakeKeyring keyring;
    RecordingNotifier notices;
};

TEST_F(SyncSetupTest, TheWayInIsInBothMenusAndNothingElseChangesWithoutASetup) {
    startSync();
    EXPECT_TRUE(runs.started.empty());
    EXPECT_EQ(status(), QString());
    // Without a setup the tray's tip is the program's name alone, with no second line.
    EXPECT_EQ(fake->shell.calls.back().tip(), "Nuvo's Lembrix");
    for (const char* item : {"SyncItem", "SyncPop"}) {
        QAction* a = find<QAction>(item);
        ASSERT_NE(a, nullptr) << item;
        EXPECT_EQ(a->text(), "Sincronizar com o celular…");
        a->trigger();
        ASSERT_NE(principal().syncDialog, nullptr);
        EXPECT_TRUE(principal().syncDialog->isVisible()) << item;
        EXPECT_EQ(principal().syncDialog->windowTitle(), "Sincronizar com o celular");
        // Closed so that the second menu item has to bring the dialog up by itself.
        principal().syncDialog->close();
    }
    EXPECT_TRUE(runs.started.empty());
}

TEST_F(SyncSetupTest, TestListsTheCalendarsAndSaveKeepsThePasswordInTheKeyringOnly) {
    startSync();
    typeSetup();
    press("Test");
    ASSERT_EQ(runs.started.size(), 1u);
    // Testing lists calendars and does not sync. The password is not stored anywhere yet, so the
    // child gets it on its input whichever way of keeping it is chosen.
    EXPECT_EQ(lastRun().arguments,
              (QStringList{"calendars", kUrl, "--status", "--user", "ana", "--password-stdin"}));
    EXPECT_EQ(lastRun().input, kPassword.toUtf8() + '\n');
    runs.finish(0, kFoundTwo);
    auto* calendars = in<QComboBox>("Calendar");
    // Two entries from three lines: home is left out of the list.
    ASSERT_EQ(calendars->count(), 2);
    EXPECT_EQ(calendars->itemText(1), "Trabalho");
    EXPECT_EQ(dialog().message(), texts::kFound);
    EXPECT_TRUE(in<QPushButton>("CreateCalendar")->isEnabled());

    calendars->setCurrentIndex(1);
    in<QComboBox>("HowOften")->setCurrentIndex(2); // A cada 60 minutos
    // The values are the ones just tested, so saving does not test them again: the next run
    // started is already the sync, the second in all.
    press("Save");
    EXPECT_EQ(dialog().message(), texts::kSaved);
    EXPECT_EQ(keyring.entries[kEntry], kPassword.toUtf8());
    // The exact text is compared, so the order of the keys and the word for the way of keeping the
    // password are part of what is checked.
    EXPECT_EQ(syncSection(), "[Sync]\nUrl=" + kUrl +
                                 "\nUser=ana\nCalendar=Trabalho\nInterval=60\nPassword=keyring\n");
    EXPECT_FALSE(settingsBytes().contains(kPassword.toUtf8()));
    EXPECT_FALSE(QFile::exists(passwordFile()));
    EXPECT_EQ(in<QLineEdit>("Password")->text(), QString()) << "not left in the field";
    // The first run, reading the password from the keyring itself.
    ASSERT_EQ(runs.started.size(), 2u);
    // The sync gets the address as it was typed and the calendar by its name, not the calendar's
    // own address from the list. No password option is given.
    EXPECT_EQ(lastRun().arguments, (QStringList{"sync", tableDir.path(), kUrl, "--status", "--user",
                                                "ana", "--calendar", "Trabalho"}));
    EXPECT_EQ(lastRun().input, QByteArray());
    runs.finish(0, "status: ok\n");
    EXPECT_EQ(status(), "Sincronizado às 08:00");
    // The same status reaches three places: the status bar, the second line of the tray's tip and
    // the open dialog.
    EXPECT_EQ(fake->shell.calls.back().tip(), "Nuvo's Lembrix\nSincronizado às 08:00");
    EXPECT_EQ(dialog().message(), "Sincronizado às 08:00");
}

TEST_F(SyncSetupTest, CreateMakesTheLembrixCalendarWhereTheAccountAllowsIt) {
    startSync();
    typeSetup();
    press("Test");
    // The run ends with code 1, yet its home line is still read: it is what turns the message from
    // "no calendar" into the offer to make one.
    runs.finish(1, "home\thttps://cal.example.org/dav/ana/\nstatus: no-calendar\n");
    EXPECT_EQ(dialog().message(), texts::kNoCalendarCreate);
    press("CreateCalendar");
    // Only the last two arguments are compared; what comes before them is not checked here.
    EXPECT_EQ(lastRun().arguments.mid(lastRun().arguments.size() - 2),
              (QStringList{"--create", "Lembrix"}));
    // The new calendar arrives in the answer of the creating run, which also lists home again. The
    // button still goes off, because the calendar has been made.
    runs.finish(0, "Lembrix\thttps://cal.example.org/dav/ana/lembrix/\n"
                   "home\thttps://cal.example.org/dav/ana/\nstatus: ok\n");
    EXPECT_EQ(in<QComboBox>("Calendar")->currentText(), "Lembrix");
    EXPECT_EQ(dialog().message(), texts::kCreated);
    EXPECT_FALSE(in<QPushButton>("CreateCalendar")->isEnabled()) << "made already";
    press("Save");
    EXPECT_TRUE(syncSection().contains("Calendar=Lembrix"));

    // An address that names one calendar leaves nothing to make.
    typeSetup("https://cal.example.org/dav/ana/agenda/");
    press("Test");
    runs.finish(0, "Agenda\thttps://cal.example.org/dav/ana/agenda/\nstatus: ok\n");
    // Without a home line there is no place to make a calendar in, although the test itself went
    // well.
    EXPECT_FALSE(in<QPushButton>("CreateCalendar")->isEnabled());
}

TEST_F(SyncSetupTest, APasswordKeptInMemoryIsAskedForAtStart) {
    // The kept setup is complete but for the password, which is never in the settings when it is
    // kept in memory. So no run can start by itself.
    startSync("[Sync]\nUrl=" + kUrl.toUtf8() +
              "\nUser=ana\nCalendar=Agenda\nInterval=15\nPassword=memory\n");
    EXPECT_TRUE(runs.started.empty());
    QCoreApplication::processEvents(); // the dialog comes once the window is up
    ASSERT_NE(principal().syncDialog, nullptr);
    EXPECT_TRUE(principal().syncDialog->isVisible());
    EXPECT_EQ(dialog().message(), texts::kAskPassword);
    EXPECT_EQ(status(), texts::kStatusNoPassword);
    EXPECT_TRUE(in<QRadioButton>("AskEachStart")->isChecked());

    // The password is the only thing missing: address, user and calendar come from the settings.
    in<QLineEdit>("Password")->setText(kPassword);
    // These values have not been tested in this session, so Save first lists the calendars. Only
    // when that run ends well does it save and start the sync, which makes two runs.
    press("Save");
    runs.finish(0, kFoundTwo);
    ASSERT_EQ(runs.started.size(), 2u);
    EXPECT_EQ(lastRun().arguments.first(), "sync");
    EXPECT_EQ(lastRun().input, kPassword.toUtf8() + '\n');
    EXPECT_FALSE(settingsBytes().contains(kPassword.toUtf8()));
    // The choice to be asked at each start survives the save: the password goes neither to the
    // settings nor to the keyring.
    EXPECT_TRUE(keyring.entries.empty());
}

TEST_F(SyncSetupTest, ClosingWaitsAMomentForARunUnderWay) {
    startSync("[Sync]\nUrl=" + kUrl.toUtf8() +
              "\nUser=ana\nCalendar=Agenda\nInterval=15\nPassword=keyring\n");
    ASSERT_EQ(runs.running.size(), 1u);
    // The cast is unchecked. It holds because each process here comes from the factory that
    // startSync installed.
    auto* run = static_cast<FakeSyncProcess*>(runs.running.back());
    EXPECT_TRUE(principal().close());
    EXPECT_TRUE(run->waited);
    EXPECT_TRUE(settingsBytes().contains("Alarm=")) << "the close went on";
}

TEST_F(SyncSetupTest, WhatGoesWrongIsSaidInPortugueseAndNothingIsKept) {
    startSync();
    const struct {
        const char* output;
        QString said;
    } cases[] = {
        {"lembrix-db: cannot reach the server at x (Host not found)\nstatus: host-not-found\n",
         texts::kHostNotFound},
        {"status: certificate\n", texts::kCertificate},
        {"status: unauthorized\n", texts::kUnauthorized},
        {"status: unreachable\n", texts::kUnreachable},
        {"status: failed\n", texts::kFailed},
        {"home\thttps://cal.example.org/dav/ana/\nstatus: no-calendar\n", texts::kNoCalendarCreate},
        {"status: no-calendar\n", texts::kNoCalendar},
        {"", texts::kFailed}, // lembrix-db could not be started
    };
    // The same dialog serves all the cases, so each pass also shows that a failure leaves it ready
    // for another try.
    for (const auto& c : cases) {
        typeSetup();
        press("Save"); // tests first
        // An empty output stands for a child that did not start, reported with -1; the others end
        // with code 1.
        runs.finish(c.output[0] ? 1 : -1, QString::fromUtf8(c.output));
        EXPECT_EQ(dialog().message(), c.said) << c.output;
        EXPECT_EQ(syncSection(), QString()) << c.output;
        EXPECT_TRUE(keyring.entries.empty()) << c.output;
        // One run for each case so far: the first row expects 1 and the eighth 8. A sync started
        // after a failed test would put the count ahead.
        EXPECT_EQ(runs.started.size(), size_t(&c - cases + 1)) << "no sync run: " << c.output;
        EXPECT_TRUE(in<QPushButton>("Test")->isEnabled()) << c.output;
    }
    // The window goes on as before.
    addThroughPanel(QDate(2024, 3, 5), "09:30", "Dentista");
    EXPECT_EQ(gridRows(), QStringList{"09:30 Dentista"});
}

// An address lembrix-db would refuse is caught before anything runs, with
// what to type: https://, or plain http:// to this machine.
TEST_F(SyncSetupTest, TestAsksForHttpsUnlessTheServerIsThisMachine) {
    startSync();
    const struct {
        const char* address;
        bool asked;
    } cases[] = {
        {"https://cal.example.org/dav/", true},
        {"http://127.0.0.1:5232/", true},
        {"http://127.8.0.1:5232/", true},
        {"http://localhost:5232/", true},
        {"http://[::1]:5232/", true},
        {"http://cal.example.org/dav/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://128.0.0.1/", false},
        {"cal.example.org", false},
        {"ftp://cal.example.org/", false},
    };
    for (const auto& c : cases) {
        // Accepted addresses add a run and refused ones do not, so each case is measured from the
        // count just before it.
        const size_t before = runs.started.size();
        typeSetup(QString::fromLatin1(c.address));
        press("Test");
        EXPECT_EQ(runs.started.size(), before + (c.asked ? 1 : 0)) << c.address;
        if (c.asked) {
            runs.finish(0, kFoundTwo);
            EXPECT_EQ(dialog().message(), texts::kFound) << c.address;
        } else {
            EXPECT_EQ(dialog().message(), texts::kNeedAddress) << c.address;
            // The keyboard goes back to the field that has to be corrected.
            EXPECT_EQ(dialog().focusWidget(), in<QLineEdit>("Address")) << c.address;
        }
    }
}

TEST_F(SyncSetupTest, WithoutAKeyringNothingIsKeptUntilTheMemoryOrTheFileIsChosen) {
    // From here the keyring does not answer, as on a desktop without one. Set before the start, so
    // the program never sees it working.
    keyring.answers = false;
    startSync();
    typeSetup();
    press("Save");
    // The test of the account goes well; it is the keeping of the password that fails afterwards.
    // Hence the settings stay empty and the run count stays at one.
    runs.finish(0, kFoundTwo);
    EXPECT_EQ(dialog().message(), texts::kNoKeyring);
    EXPECT_TRUE(in<QWidget>("NoKeyring")->isVisible());
    // The message sends the person up to the two ways: they stand above it.
    EXPECT_LE(in<QWidget>("NoKeyring")->geometry().bottom(),
              in<QWidget>("Message")->geometry().top());
    EXPECT_EQ(syncSection(), QString());
    EXPECT_EQ(runs.started.size(), 1u);

    // Asked at each start: only in memory, to the child on its input.
    in<QRadioButton>("AskEachStart")->setChecked(true);
    press("Save");
    EXPECT_EQ(dialog().message(), texts::kSaved);
    EXPECT_TRUE(syncSection().contains("Password=memory"));
    EXPECT_FALSE(settingsBytes().contains(kPassword.toUtf8()));
    EXPECT_FALSE(QFile::exists(passwordFile()));
    ASSERT_EQ(runs.started.size(), 2u);
    EXPECT_TRUE(lastRun().arguments.contains("--password-stdin"));
    EXPECT_EQ(lastRun().input, kPassword.toUtf8() + '\n');
    runs.finish(0, "status: ok\n");

    // The sync's password file: the person's alone, the password on its first line.
    in<QLineEdit>("Password")->setText(kPassword);
    // The password was entered again just above because a save empties its field.
    in<QRadioButton>("UseFile")->setChecked(true);
    press("Save");
    EXPECT_EQ(dialog().message(), texts::kSaved);
    QFile file(passwordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPassword.toUtf8() + '\n');
    // Takes the owner's read and write bits away and expects nothing to remain. Qt has separate
    // Owner and User flags, and both can be set for one's own file. A file with mode 0644 would
    // leave the read bits of the group and of others, and fail here.
    EXPECT_EQ(file.permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_TRUE(syncSection().contains("Password=file"));
    // Taking two items from the option onward checks that the path directly follows it.
    EXPECT_EQ(lastRun().arguments.mid(lastRun().arguments.indexOf("--password-file"), 2),
              (QStringList{"--password-file", passwordFile()}));
    EXPECT_EQ(lastRun().input, QByteArray());
}

TEST_F(SyncSetupTest, StopForgetsTheAddressAndThePassword) {
    startSync();
    typeSetup();
    press("Save");
    // Two runs end here one after the other: the test that Save made first, then the sync that the
    // save started.
    runs.finish(0, kFoundTwo);
    runs.finish(0, "status: ok\n");
    ASSERT_FALSE(keyring.entries.empty());
    // This save also starts the wait for a run after a change. Stop comes before it is over and
    // has to cancel it as well.
    addThroughPanel(QDate(2024, 3, 5), "09:30", "Dentista");

    press("Stop");
    EXPECT_EQ(dialog().message(), texts::kStopped);
    EXPECT_TRUE(keyring.entries.empty());
    // Only the address is required to be gone; the section itself may remain.
    EXPECT_FALSE(syncSection().contains(kUrl));
    EXPECT_FALSE(principal().syncRunner->active());
    EXPECT_EQ(in<QLineEdit>("Address")->text(), QString());
    EXPECT_FALSE(in<QPushButton>("SyncNow")->isEnabled());
    // The table keeps what it holds, and no more runs come.
    EXPECT_EQ(gridRows(), QStringList{"09:30 Dentista"});
    const size_t before = runs.started.size();
    addThroughPanel(QDate(2024, 3, 5), "10:30", "Reunião");
    // Long enough for the wait after either change to run out, the one made before the stop and
    // the one made after it.
    tick(60LL * 60 * 1000);
    EXPECT_EQ(runs.started.size(), before);
}

TEST_F(SyncSetupTest, ASetupKeptRunsAtStartAfterSavesAndNotForOtherProgramsChanges) {
    startSync("[Sync]\nUrl=" + kUrl.toUtf8() +
              "\nUser=ana\nCalendar=Agenda\nInterval=15\nPassword=keyring\n");
    ASSERT_EQ(runs.started.size(), 1u);
    EXPECT_EQ(lastRun().arguments.first(), "sync");
    // A run that fails at start does not end the sync: the save further down still starts the next
    // one.
    runs.finish(1, "lembrix-db: cannot reach the server\nstatus: unreachable\n");
    EXPECT_EQ(status(), texts::kStatusUnreachable.arg("08:00"));

    // Another writer's line stays until it is cleared; then the idle line is back.
    principal().MostraDica("Outra coisa");
    find<QStatusBar>("Status")->clearMessage();
    // The move event is sent straight to the status bar, since no real pointer passes over it in a
    // test.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(find<QStatusBar>("Status"), &move);
    EXPECT_EQ(status(), texts::kStatusUnreachable.arg("08:00"));

    addThroughPanel(QDate(2024, 3, 5), "09:30", "Dentista");
    // The panel's save counts as a change made here, so the run is due exactly when this wait
    // ends.
    tick(phone::SyncRunner::kAfterChangeMs);
    ASSERT_EQ(runs.started.size(), 2u) << "a save sends itself";
    runs.finish(0, "status: ok\n");
    EXPECT_EQ(status(), "Sincronizado às 08:00");

    // The run's own writes come back as another program's: no run for them.
    addAppointment("6/3/2024", "10:00", "Do celular");
    // The extra second goes past the moment when a run would have been due, had the outside change
    // been taken for one of the program's own.
    tick(phone::SyncRunner::kAfterChangeMs + 1000);
    EXPECT_EQ(runs.started.size(), 2u);
}

// From the keyboard alone no pointer passes over the status bar: a line that
// another writer is done with gives way to the sync's line at once, also when
// the next run ends with the same line as the one before.
TEST_F(SyncSetupTest, TheIdleLineComesBackWithoutThePointer) {
    startSync("[Sync]\nUrl=" + kUrl.toUtf8() +
              "\nUser=ana\nCalendar=Agenda\nInterval=15\nPassword=keyring\n");
    runs.finish(0, "status: ok\n");
    ASSERT_EQ(status(), "Sincronizado às 08:00");
    // The two ways in which another writer gives the bar up: an empty hint through the program,
    // and clearing the bar directly. Both must bring the sync's line back.
    const std::pair<const char*, std::function<void()>> writersDone[] = {
        {"a hint that ends", [&] { principal().MostraDica(QString()); }},
        {"a cleared bar", [&] { find<QStatusBar>("Status")->clearMessage(); }},
    };
    for (const auto& [what, done] : writersDone) {
        principal().MostraDica("Outra coisa");
        // Makes sure the other text really took the line's place; otherwise the checks after it
        // would pass without anything having come back.
        ASSERT_EQ(status(), "Outra coisa") << what;
        done();
        EXPECT_EQ(status(), "Sincronizado às 08:00") << what;
        // The accessible name follows the visible text, so a screen reader does not keep reading
        // the other writer's line.
        EXPECT_EQ(find<QStatusBar>("Status")->accessibleName(), "Sincronizado às 08:00") << what;
    }

    // A save clears the bar on its way; the run it sends ends as the last one did.
    addThroughPanel(QDate(2024, 3, 5), "09:30", "Dentista");
    principal().MostraDica(QString());
    tick(phone::SyncRunner::kAfterChangeMs);
    ASSERT_EQ(runs.started.size(), 2u);
    // The new status equals the old one word for word. A bar refreshed only when the text differs
    // would stay as the save left it.
    runs.finish(0, "status: ok\n");
    EXPECT_EQ(status(), "Sincronizado às 08:00");
}

TEST_F(SyncSetupTest, ATableSyncedFromTheTerminalShowsAsSetUp) {
    {
        // The connection lives only in this block, so the file is written and closed before the
        // program starts and reads it.
        db::Database state(QFile::encodeName(QDir(tableDir.path()).filePath("lembrix-sync.db")),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // This database gives the address and the calendar but no user; the user comes from the
        // environment file written next. The dialog has to join the two.
        state.exec("CREATE TABLE setting (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                   "INSERT INTO setting VALUES ('url', 'https://cal.example.org/dav/'),"
                   "('calendar', 'Pessoal'), ('token', 'x');");
    }
    ASSERT_TRUE(QDir(windowsDir.path()).mkpath("lembrix"));
    QFile env(windowsDir.filePath("lembrix/sync.env"));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write("LEMBRIX_SYNC_DIR=/x\nLEMBRIX_SYNC_URL=https://cal.example.org/dav/\n"
              "LEMBRIX_SYNC_USER=ana\n");
    // Closing writes out what is still buffered; the program must find the whole file when it
    // starts.
    env.close();
    startSync();
    EXPECT_TRUE(runs.started.empty()) << "the terminal's timer keeps running it";
    principal().showSyncDialog();
    EXPECT_EQ(in<QLineEdit>("Address")->text(), kUrl);
    EXPECT_EQ(in<QLineEdit>("User")->text(), "ana");
    EXPECT_EQ(in<QComboBox>("Calendar")->currentText(), "Pessoal");
    // Stop is offered although the program's own settings hold no sync setup.
    EXPECT_TRUE(in<QPushButton>("Stop")->isEnabled());
}

} // namespace
} // namespace lembrix::testing
