/*
 * Runs lembrix-db as a child process to sync the table, and turns its output into a status, a tip
 * and a few notifications. SyncRunner decides when: at setup, on a timer, shortly after a table
 * change, or when asked. Those requests meet in runNow(), which allows one run at a time and
 * remembers in again_ that another is wanted. ChildSyncProcess gathers the child's output and
 * reports its end once through onFinished; finished() then reads it with outcomeOf(), shows it,
 * and starts the remembered run.
 */
#include "phone/sync_runner.h"

#include "phone/sync_texts.h"
#include "platform/sys/notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace lembrix::phone {

namespace {

using Kind = RunOutcome::Kind;

// A word not in the table counts as Failed, so a status the program does not know is never taken
// for success.
Kind kindOf(const QString& word) {
    static const std::pair<const char*, Kind> words[] = {
        {"ok", Kind::Ok},
        {"refused", Kind::Refused},
        {"host-not-found", Kind::HostNotFound},
        {"unreachable", Kind::Unreachable},
        {"certificate", Kind::Certificate},
        {"unauthorized", Kind::Unauthorized},
        {"no-calendar", Kind::NoCalendar},
        {"mass-deletion", Kind::MassDeletion},
    };
    for (const auto& [text, kind] : words)
        if (word == QLatin1String(text))
            return kind;
    return Kind::Failed;
}

} // namespace

// Reads from the end, so the last "status: " line counts and the tool's other output is ignored.
// "status: ok conflict" with exit code 0 gives Ok with conflict set; the same line with exit code
// 2, or -1 after a crash, gives Failed. Ok has to come with 0 and Refused with 1; the other kinds
// stand whatever the code.
RunOutcome outcomeOf(int exitCode, const QString& output) {
    RunOutcome o;
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(QLatin1String("status: ")))
            continue;
        // 8 is the length of "status: ".
        const QStringList words = line->mid(8).split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            break;
        o.kind = kindOf(words.front());
        o.conflict = words.contains(QLatin1String("conflict"));
        break;
    }
    // A report that says all went well from a run that did not end well is not believed.
    if ((o.kind == Kind::Ok && exitCode != 0) || (o.kind == Kind::Refused && exitCode != 1))
        o.kind = Kind::Failed;
    return o;
}

// Builds the command line. A password option is given only along with a user, and the password
// itself is never among the arguments: it goes by standard input or is named by its file. An empty
// tableDir means the current directory.
QStringList syncArguments(const QString& tableDir, const SyncSetup& setup,
                          const QString& passwordFile) {
    QStringList a{QStringLiteral("sync"), tableDir.isEmpty() ? QDir::currentPath() : tableDir,
                  setup.url, QStringLiteral("--status")};
    if (!setup.user.isEmpty()) {
        a << QStringLiteral("--user") << setup.user;
        if (setup.password == PasswordKept::Memory)
            a << QStringLiteral("--password-stdin");
        else if (setup.password == PasswordKept::File)
            a << QStringLiteral("--password-file") << passwordFile;
        // Keyring: lembrix-db reads the entry itself, as the systemd timer does.
    }
    if (!setup.calendar.isEmpty())
        a << QStringLiteral("--calendar") << setup.calendar;
    return a;
}

// ---- the child ----

struct ChildSyncProcess::Child {
    QProcess process;
    QString output;
};

// Connects the process once for all its runs. Standard output and error come as one text, which is
// why outcomeOf() looks for its line among others.
ChildSyncProcess::ChildSyncProcess() : child_(std::make_unique<Child>()) {
    QProcess& p = child_->process;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The dialog's choice says where the password comes from, not a variable
    // someone left in the program's environment.
    env.remove(QStringLiteral("LEMBRIX_SYNC_PASSWORD"));
    p.setProcessEnvironment(env);
    // No terminal to ask the password on: a session of its own.
    p.setChildProcessModifier([] { ::setsid(); });
    QObject::connect(&p, &QProcess::readyRead, &p,
                     [this] { child_->output += QString::fromUtf8(child_->process.readAll()); });
    QObject::connect(&p, &QProcess::finished, &p, [this](int code, QProcess::ExitStatus status) {
        // Takes what arrived since the last readyRead. The status line comes late in the output
        // and could be missed without this.
        child_->output += QString::fromUtf8(child_->process.readAll());
        // The text is taken out before the callback, because finished() may start the next run
        // from inside it, and that run has to begin with an empty output.
        const QString output = std::exchange(child_->output, QString());
        if (onFinished)
            onFinished(status == QProcess::NormalExit ? code : -1, output);
    });
    QObject::connect(&p, &QProcess::errorOccurred, &p, [this](QProcess::ProcessError error) {
        // A child that never started gives no finished signal, so its end is reported here as -1.
        // A crash does give one, and reporting it here too would call onFinished twice.
        if (error != QProcess::FailedToStart)
            return;
        const QString output = std::exchange(child_->output, QString());
        if (onFinished)
            onFinished(-1, output);
    });
}

// The signals go first, since waitForFinished() would otherwise deliver the end to an owner being
// destroyed. The child gets a second to stop by itself and is then killed, so this can hold the
// caller for about two seconds.
ChildSyncProcess::~ChildSyncProcess() {
    QProcess& p = child_->process;
    QObject::disconnect(&p, nullptr, nullptr, nullptr);
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(1000))
            p.kill();
        p.waitForFinished(1000);
    }
}

// The tool beside the program is preferred to one on the PATH, which keeps the two from the same
// installation. With neither, the path beside is returned all the same: starting it fails, and
// that arrives as an ordinary failed run.
QString ChildSyncProcess::toolPath() {
    QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lembrix-db"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("lembrix-db"));
    return onPath.isEmpty() ? beside : onPath;
}

void ChildSyncProcess::start(const QStringList& arguments, const QByteArray& input) {
    QProcess& p = child_->process;
    child_->output.clear();
    p.start(toolPath(), arguments, QIODevice::ReadWrite);
    if (!input.isEmpty())
        p.write(input);
    // Closes once the pending input is written, so the child sees the end of its input and does
    // not wait for more.
    p.closeWriteChannel();
}

bool ChildSyncProcess::running() const {
    return child_->process.state() != QProcess::NotRunning;
}

// The wait delivers the finished signal itself, so onFinished can run inside this call. A child
// that takes longer is left running.
void ChildSyncProcess::finishWithin(int ms) {
    if (running())
        child_->process.waitForFinished(ms);
}

// ---- the runner ----

SyncRunner::SyncRunner(platform::Platform& platform, std::unique_ptr<SyncProcess> process,
                       QString tableDir, platform::Notifier* notifier)
    : platform_(platform), process_(std::move(process)), tableDir_(std::move(tableDir)),
      notifier_(notifier) {
    // Runs for each end of the process, including one that failed to start.
    process_->onFinished = [this](int code, const QString& output) { finished(code, output); };
    soon_ = platform_.scheduler.createTimer(kAfterChangeMs, false);
    // The timer turns itself off first, so one change leads to one run; tableChanged() arms it
    // again.
    soon_->onTimer = [this] {
        soon_->setEnabled(false);
        runNow();
    };
}

// The callback captures this runner, and it is cut before the process member is destroyed.
SyncRunner::~SyncRunner() {
    process_->onFinished = nullptr;
    password_.fill('\0');
}

// A setup without a user needs no password, so it never waits for one.
bool SyncRunner::needsPassword() const {
    return active() && setup_.password == PasswordKept::Memory && !setup_.user.isEmpty() &&
           password_.isEmpty();
}

// Replaces the setup and starts afresh: both timers, a pending request and the record of notices
// given all go, so a lasting refusal is told again under the new setup. The password is held only
// for Memory. If a run is still going, runNow() just sets again_, and the new setup gets its turn
// when that run ends.
void SyncRunner::setUp(const SyncSetup& setup, const QByteArray& password) {
    password_.fill('\0');
    password_ = setup.password == PasswordKept::Memory ? password : QByteArray();
    setup_ = setup;
    again_ = false;
    soon_->setEnabled(false);
    every_.reset();
    refusedTold_ = massTold_ = false;
    if (!active()) {
        show(QString(), QString());
        return;
    }
    if (setup_.interval > 0) {
        // Minutes to milliseconds: 15 gives 900000. An interval of 0 makes no timer.
        every_ = platform_.scheduler.createTimer(setup_.interval * 60 * 1000, true);
        every_->onTimer = [this] { runNow(); };
    }
    runNow();
}

// A change during a run is not lost: when the timer fires, runNow() finds the process busy and
// sets again_.
void SyncRunner::tableChanged() {
    if (!active())
        return;
    // A fresh count: a burst of saves gives one run.
    soon_->setEnabled(false);
    soon_->setEnabled(true);
}

void SyncRunner::runNow() {
    if (!active())
        return;
    // A flag and not a count: three requests during one run give a single run after it, which
    // covers them all.
    if (process_->running()) {
        again_ = true;
        return;
    }
    start();
}

void SyncRunner::start() {
    // No child is started without the password, as it could only be turned away. The status asks
    // for it instead, and each later request ends here until setUp() brings one.
    if (needsPassword()) {
        last_ = RunOutcome{RunOutcome::Kind::Unauthorized, false};
        show(texts::kStatusNoPassword, texts::kTipNoPassword);
        return;
    }
    again_ = false;
    // Shown only while there is no status yet. Later runs leave the last result in view, so the
    // text does not flicker at every interval.
    if (status_.isEmpty())
        show(texts::kSyncing, texts::kSyncing);
    const QByteArray input =
        setup_.password == PasswordKept::Memory ? password_ + '\n' : QByteArray();
    process_->start(syncArguments(tableDir_, setup_,
                                  SyncSettings::passwordFilePath(platform_.windowsDirectory)),
                    input);
}

// A result that arrives after the sync was stopped is dropped, so it cannot bring back the status
// that setUp() cleared.
void SyncRunner::finished(int exitCode, const QString& output) {
    if (!active())
        return;
    last_ = outcomeOf(exitCode, output);
    const QString at = platform_.clock.now().toString(QStringLiteral("HH:mm"));
    switch (last_.kind) {
    case Kind::Ok:
        show(texts::kSyncedAt.arg(at), texts::kSyncedAt.arg(at));
        break;
    case Kind::Refused:
        show(texts::kStatusRefused.arg(at), texts::kTipRefused);
        break;
    case Kind::HostNotFound:
        show(texts::kStatusHostNotFound, texts::kTipHostNotFound);
        break;
    case Kind::Unreachable:
        show(texts::kStatusUnreachable.arg(at), texts::kTipUnreachable);
        break;
    case Kind::Certificate:
        show(texts::kStatusCertificate, texts::kTipCertificate);
        break;
    case Kind::Unauthorized:
        show(texts::kStatusUnauthorized, texts::kTipUnauthorized);
        break;
    case Kind::NoCalendar:
        show(texts::kStatusNoCalendar, texts::kTipNoCalendar);
        break;
    case Kind::MassDeletion:
        show(texts::kStatusMassDeletion, texts::kTipMassDeletion);
        break;
    case Kind::Failed:
        show(texts::kStatusFailed.arg(at), texts::kTipFailed);
        break;
    }
    tellOnce(last_);
    if (onRunEnded)
        onRunEnded(last_);
    // Looked at after onRunEnded, which may itself call runNow(). The process is idle by then, so
    // that call starts a run and clears again_, and no second start follows here.
    if (again_)
        start();
}

// One notification for a refusal or the deletion guard while it lasts, and
// one for each run in which the server's version won.
void SyncRunner::tellOnce(const RunOutcome& o) {
    const bool refused = o.kind == Kind::Refused;
    const bool mass = o.kind == Kind::MassDeletion;
    // At most one notice for a run, the deletion guard before the refusal. A refusal already told
    // leaves room for a conflict in the same run.
    QString notice;
    if (mass && !massTold_)
        notice = texts::kStatusMassDeletion;
    else if (refused && !refusedTold_)
        notice = texts::kNoticeRefused;
    else if (o.conflict)
        notice = texts::kNoticeConflict;
    if (!notice.isEmpty() && notifier_)
        notifier_->notify(texts::kNoticeSummary, notice, {}, platform::Notifier::Urgency::Normal);
    // A run that did not reach the server says nothing of what stands there.
    if (o.kind == Kind::Ok || refused || mass) {
        // Refused, Unreachable, Refused gives one notice, because the middle run leaves the flags
        // alone. Refused, Ok, Refused gives two, because Ok clears them.
        massTold_ = mass;
        refusedTold_ = refused;
    }
}

// Does nothing when both texts are the same, so listeners hear only of real changes. The texts are
// stored before the callback, which may read them back.
void SyncRunner::show(const QString& status, const QString& tip) {
    if (status == status_ && tip == tip_)
        return;
    status_ = status;
    tip_ = tip;
    if (onStatusChanged)
        onStatusChanged();
}

// The timers stop first, so neither asks for a run while the wait goes on. A run under way gets up
// to kCloseWaitMs to end and report its result as usual.
void SyncRunner::closing() {
    soon_->setEnabled(false);
    every_.reset();
    if (process_->running())
        process_->finishWithin(kCloseWaitMs);
}

} // namespace lembrix::phone
