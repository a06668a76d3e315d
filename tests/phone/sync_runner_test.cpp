// The sync kept running by the program: when runs start, that they never
// overlap, what the status says, and what is told once.
#include "phone/sync_runner.h"
#include "phone/sync_texts.h"
#include "phone_fakes.h"
#include "support/fake_platform.h"
#include "support/qstring_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix::testing {
namespace {

using phone::PasswordKept;
using phone::RunOutcome;
using phone::SyncSetup;
using Kind = RunOutcome::Kind;

// A successful run's output: a line of report, then the status line. On its own it proves nothing;
// the tests hand it over with exit code 0, because the word ok counts only together with that
// code.
const QString kOk = QStringLiteral("synced ...: to the table 0 added\nstatus: ok\n");

// The keyring is the default because such a setup can run without a password being handed to the
// runner. The interval is in minutes.
SyncSetup setup(PasswordKept kept = PasswordKept::Keyring, int interval = 5) {
    SyncSetup s;
    s.url = QStringLiteral("https://cal.example.org/dav/");
    s.user = QStringLiteral("ana");
    s.calendar = QStringLiteral("Agenda");
    s.interval = interval;
    s.password = kept;
    return s;
}

TEST(SyncOutcome, IsReadFromTheStatusLineAndTheExitCode) {
    // The last status line decides the kind, and the exit code must agree with it. Code 1 with
    // "status: ok" and then "status: unreachable" gives Unreachable; code 1 with "status: ok"
    // alone gives Failed. A word outside the known ones also ends as Failed, so a new word is
    // never taken for success.
    const struct {
        int code;
        const char* output;
        Kind kind;
        bool conflict;
    } cases[] = {
        {0, "synced x\nstatus: ok\n", Kind::Ok, false},
        {0, "\"Dentista\" changed here and on the server\nstatus: ok conflict\n", Kind::Ok, true},
        {1, "the server refused ...\nstatus: refused\n", Kind::Refused, false},
        {1,
         "lembrix-db: the server at h refused the user name or password\nstatus: "
         "unauthorized\n",
         Kind::Unauthorized, false},
        {1, "status: host-not-found\n", Kind::HostNotFound, false},
        {1, "status: unreachable\n", Kind::Unreachable, false},
        {1, "status: certificate\n", Kind::Certificate, false},
        {1, "status: no-calendar\n", Kind::NoCalendar, false},
        {1, "status: mass-deletion\n", Kind::MassDeletion, false},
        {1, "status: something-new\n", Kind::Failed, false},
        // A description that reads like a status line comes before the real one.
        {1, "status: ok\nstatus: unreachable\n", Kind::Unreachable, false},
        // Not believed: a good word from a run that ended badly, or no word at all.
        {1, "status: ok\n", Kind::Failed, false},
        {-1, "status: ok\n", Kind::Failed, false},
        {0, "synced x\n", Kind::Failed, false},
        {-1, "", Kind::Failed, false},
    };
    for (const auto& c : cases) {
        const RunOutcome o = phone::outcomeOf(c.code, QString::fromUtf8(c.output));
        EXPECT_EQ(o.kind, c.kind) << c.output;
        EXPECT_EQ(o.conflict, c.conflict) << c.output;
    }
}

TEST(SyncArguments, NameWhereThePasswordComesFromButNeverThePassword) {
    const QString file = QStringLiteral("/home/ana/.config/lembrix/sync-password");
    const struct {
        PasswordKept kept;
        QStringList expected;
    } cases[] = {
        {PasswordKept::Keyring, {}},
        {PasswordKept::Memory, {"--password-stdin"}},
        {PasswordKept::File, {"--password-file", file}},
    };
    for (const auto& c : cases) {
        const QStringList a = phone::syncArguments("/home/ana/agenda", setup(c.kept), file);
        // The whole list is compared, so the order counts too: the password option stands between
        // the user and the calendar. For the keyring nothing is put there.
        QStringList expected{"sync",     "/home/ana/agenda", "https://cal.example.org/dav/",
                             "--status", "--user",           "ana"};
        expected << c.expected << "--calendar"
                 << "Agenda";
        EXPECT_EQ(a, expected);
    }
}

class SyncRunnerTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list. The runner takes the
    // services, the process factory and the notifier, so it is declared last; it is then also
    // destroyed first, while they still exist.
    SyncRunnerTest()
        : fake(dir.path()), runner(fake.services, runs.factory()(), "/tabela", &notifier) {
        // The 14:02 in the expected status texts comes from this clock. The scheduler is set to
        // the same moment so that both start together.
        fake.clock.set(QDateTime(QDate(2027, 3, 5), QTime(14, 2)));
        fake.scheduler.setNow(fake.clock.now());
    }
    // Tests that move time go through here, so that elapsed stays right and the time left until an
    // interval can be worked out from it.
    void advance(qint64 ms) {
        fake.scheduler.advance(ms);
        elapsed += ms;
    }
    qint64 elapsed = 0; // since the fixture began

    QTemporaryDir dir;
    FakePlatform fake;
    Runs runs;
    RecordingNotifier notifier;
    phone::SyncRunner runner;
};

TEST_F(SyncRunnerTest, NothingRunsOrShowsWithoutASetup) {
    runner.setUp({});
    runner.tableChanged();
    runner.runNow();
    advance(60LL * 60 * 1000);
    EXPECT_TRUE(runs.started.empty());
    EXPECT_EQ(runner.statusText(), QString());
    EXPECT_EQ(runner.tipText(), QString());
}

// With K for kAfterChangeMs, the changes come at 0, 1000 and 2000 ms and the loop leaves the time
// at 3000. Each change starts the wait anew, so the run is due at 2000 + K. Advancing K - 1001
// stops one millisecond short of it, and the last millisecond starts the run.
TEST_F(SyncRunnerTest, RunsAtOnceAfterABurstOfChangesAndAtTheInterval) {
    runner.setUp(setup(PasswordKept::Keyring, 15));
    ASSERT_EQ(runs.started.size(), 1u); // at start
    runs.finish(0, kOk);

    // Three saves a second apart: one run, a few seconds after the last.
    for (int i = 0; i < 3; ++i) {
        runner.tableChanged();
        advance(1000);
    }
    EXPECT_EQ(runs.started.size(), 1u);
    advance(phone::SyncRunner::kAfterChangeMs - 1000 - 1);
    EXPECT_EQ(runs.started.size(), 1u);
    advance(1);
    ASSERT_EQ(runs.started.size(), 2u);
    runs.finish(0, kOk);
    // Five minutes is well below the interval of fifteen, so a third run here could only be a
    // leftover of the burst.
    advance(5LL * 60 * 1000);
    EXPECT_EQ(runs.started.size(), 2u) << "no run of its own once the burst is sent";

    // The interval, counted from the setup.
    advance(15LL * 60 * 1000 - elapsed - 1);
    // The run after the burst has not pushed the interval back: one millisecond before 900000 ms
    // from the setup nothing has started, and the next millisecond starts the run.
    EXPECT_EQ(runs.started.size(), 2u);
    advance(1);
    EXPECT_EQ(runs.started.size(), 3u);
}

TEST_F(SyncRunnerTest, NeverTwoRunsAtOnceAndNoAskLost) {
    runner.setUp(setup());
    ASSERT_EQ(runs.started.size(), 1u);
    // Three asks reach the runner while its first run is under way: a direct one, a change whose
    // wait runs out, and another direct one. They must merge into a single pending run.
    runner.runNow();
    runner.tableChanged();
    advance(phone::SyncRunner::kAfterChangeMs);
    runner.runNow();
    EXPECT_EQ(runs.started.size(), 1u) << "asked while one runs";
    runs.finish(0, kOk);
    // The asks meanwhile make one run more, right after.
    ASSERT_EQ(runs.started.size(), 2u);
    runs.finish(0, kOk);
    // The pending ask is used up when its run starts. Were it kept, each finished run would start
    // another without end.
    EXPECT_EQ(runs.started.size(), 2u);
}

TEST_F(SyncRunnerTest, TheStatusSaysWhenItWentWellOrWhatToDo) {
    const struct {
        int code;
        const char* output;
        QString status;
        QString tip;
    } cases[] = {
        {0, "status: ok\n", "Sincronizado às 14:02", "Sincronizado às 14:02"},
        {1, "status: unreachable\n", phone::texts::kStatusUnreachable.arg("14:02"),
         phone::texts::kTipUnreachable},
        {1, "status: unauthorized\n", phone::texts::kStatusUnauthorized,
         phone::texts::kTipUnauthorized},
        {1, "status: refused\n", phone::texts::kStatusRefused.arg("14:02"),
         phone::texts::kTipRefused},
        {1, "status: mass-deletion\n", phone::texts::kStatusMassDeletion,
         phone::texts::kTipMassDeletion},
        {-1, "", phone::texts::kStatusFailed.arg("14:02"), phone::texts::kTipFailed},
    };
    // This starts the run that the first case finishes. Each pass then asks for the next run at
    // its end, so there is one to finish in every case.
    runner.setUp(setup());
    int changes = 0;
    runner.onStatusChanged = [&] { ++changes; };
    for (const auto& c : cases) {
        // Taken anew in each pass, so a change reported by the runNow of the pass before is not
        // counted as part of this finish.
        const int before = changes;
        runs.finish(c.code, QString::fromUtf8(c.output));
        EXPECT_EQ(runner.statusText(), c.status) << c.output;
        EXPECT_EQ(runner.tipText(), c.tip) << c.output;
        EXPECT_EQ(changes, before + 1) << c.output;
        // The tray's tool tip holds the program's name, a line break and this.
        EXPECT_LE(c.tip.size(), 62 - 15) << c.output;
        runner.runNow();
    }
}

TEST_F(SyncRunnerTest, ARefusalOrTheDeletionGuardIsToldOnceWhileItLasts) {
    runner.setUp(setup());
    // Finishes the run under way and asks for the next one, so the calls below can follow one
    // another. The setup supplies the first run.
    const auto run = [&](int code, const char* output) {
        runs.finish(code, QString::fromUtf8(output));
        runner.runNow();
    };
    run(1, "status: refused\n");
    run(1, "status: refused\n");
    run(1, "status: unreachable\n"); // says nothing of what stands on the server
    run(1, "status: refused\n");
    // Three refusals give one notice. The unreachable run between them neither tells anything nor
    // clears what was told, so the refusal after it stays silent.
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].body, phone::texts::kNoticeRefused);
    run(0, "status: ok\n");
    run(1, "status: refused\n");
    EXPECT_EQ(notifier.notices.size(), 2u) << "refused again after a clean run";

    // A different trouble is told although the refusal before it was never cleared by a good run;
    // its repetition is not.
    run(1, "status: mass-deletion\n");
    run(1, "status: mass-deletion\n");
    ASSERT_EQ(notifier.notices.size(), 3u);
    EXPECT_EQ(notifier.notices[2].body, phone::texts::kStatusMassDeletion);

    // Each run in which the server's version won is a change of its own.
    run(0, "status: ok conflict\n");
    run(0, "status: ok conflict\n");
    run(0, "status: ok\n");
    // The two conflicts add notices four and five, and the plain ok after them adds none.
    ASSERT_EQ(notifier.notices.size(), 5u);
    EXPECT_EQ(notifier.notices[4].body, phone::texts::kNoticeConflict);
}

TEST_F(SyncRunnerTest, APasswordKeptInMemoryGoesOnTheChildsInputOnly) {
    // With the password to be kept in memory and none given, the setup is accepted but its run is
    // held back until a password comes.
    runner.setUp(setup(PasswordKept::Memory));
    EXPECT_TRUE(runs.started.empty()) << "no password yet";
    EXPECT_TRUE(runner.needsPassword());
    EXPECT_EQ(runner.statusText(), phone::texts::kStatusNoPassword);

    runner.setUp(setup(PasswordKept::Memory), "s3gr3do");
    ASSERT_EQ(runs.started.size(), 1u);
    // The line break ends the password for the child, which gets it as one line.
    EXPECT_EQ(runs.started[0].input, "s3gr3do\n");
    EXPECT_FALSE(runs.started[0].arguments.join(' ').contains("s3gr3do"));
    runs.finish(0, kOk);

    // Kept in the keyring, the child reads it there: nothing on its input.
    runner.setUp(setup(PasswordKept::Keyring), "s3gr3do");
    // A new setup starts a run at once, even with the same address and user.
    ASSERT_EQ(runs.started.size(), 2u);
    EXPECT_EQ(runs.started[1].input, QByteArray());
}

TEST_F(SyncRunnerTest, StoppingForgetsTheStatusAndARunThatEndsAfterwards) {
    runner.setUp(setup());
    // An empty setup stops the sync while the first run is still under way. That run can still end
    // later, and its result must not bring a status back.
    runner.setUp({});
    EXPECT_EQ(runner.statusText(), QString());
    runs.finish(0, kOk);
    EXPECT_EQ(runner.statusText(), QString());
    advance(60LL * 60 * 1000);
    // The setup's interval was five minutes, so an hour would have held twelve more runs had its
    // timer survived the stop.
    EXPECT_EQ(runs.started.size(), 1u);
}

} // namespace
} // namespace lembrix::testing
