#pragma once
// Keeps the table in step with the phone's calendar while the program runs:
// a run at start, a few seconds after each change here, and at the chosen
// interval, each one a child lembrix-db sync, never two at once. The
// user-interface thread only starts the child and reads its report.
#include "phone/sync_settings.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

namespace lembrix::phone {

// One run of lembrix-db at a time.
class SyncProcess {
public:
    virtual ~SyncProcess() = default;
    // Starts lembrix-db with `arguments`, writes `input` to its standard input
    // and closes it. onFinished follows, also when the child cannot start.
    virtual void start(const QStringList& arguments, const QByteArray& input) = 0;
    virtual bool running() const = 0;
    // Waits at most `ms` for the run to end; then lets it go. The sync is
    // safe to cut at any point: the next run completes it.
    virtual void finishWithin(int ms) = 0;

    // The exit code (-1: not started or killed) and what it wrote.
    std::function<void(int exitCode, const QString& output)> onFinished;
};

// The child lembrix-db beside the program's own file (else on the PATH), in
// a session of its own (no terminal to prompt on), without the password in
// its environment.
class ChildSyncProcess : public SyncProcess {
public:
    ChildSyncProcess();
    ~ChildSyncProcess() override;
    void start(const QStringList& arguments, const QByteArray& input) override;
    bool running() const override;
    void finishWithin(int ms) override;

    static QString toolPath();

private:
    struct Child;
    std::unique_ptr<Child> child_;
};

// How a run ended, read from the last line that --status writes.
struct RunOutcome {
    enum class Kind {
        Ok,
        Refused, // the run went on, one write was refused
        HostNotFound,
        Unreachable,
        Certificate,
        Unauthorized,
        NoCalendar,
        MassDeletion,
        Failed, // anything else, the tool missing or killed among it
    };
    Kind kind = Kind::Failed;
    bool conflict = false; // the server's version won over a change here
};
RunOutcome outcomeOf(int exitCode, const QString& output);

// lembrix-db's arguments for one run; the password is never among them.
QStringList syncArguments(const QString& tableDir, const SyncSetup& setup,
                          const QString& passwordFile);

class SyncRunner {
public:
    // Wait after a change here before the run that sends it.
    static constexpr int kAfterChangeMs = 3000;
    // Closing waits at most this long for a run to end.
    static constexpr int kCloseWaitMs = 2000;

    // `notifier`: the desktop's notifications for the sync, apart from the
    // reminders' own so that one never takes the other's place; may be null.
    SyncRunner(platform::Platform& platform, std::unique_ptr<SyncProcess> process, QString tableDir,
               platform::Notifier* notifier);
    ~SyncRunner();
    SyncRunner(const SyncRunner&) = delete;
    SyncRunner& operator=(const SyncRunner&) = delete;

    // Starts keeping in step with `setup` (a run at once), or stops with a
    // setup that is not configured. `password` is for a setup that keeps it
    // in memory, ignored otherwise.
    void setUp(const SyncSetup& setup, const QByteArray& password = {});
    const SyncSetup& setup() const { return setup_; }
    bool active() const { return setup_.configured(); }
    // The setup keeps its password in memory and none was given yet.
    bool needsPassword() const;

    // A save or a delete here: a run a few seconds later, one for a burst.
    void tableChanged();
    // A run now, or right after the one going on.
    void runNow();
    bool running() const { return process_->running(); }
    // The program closes.
    void closing();

    // The status bar's idle line and the tray's tool tip line; empty with no
    // sync set up.
    QString statusText() const { return status_; }
    QString tipText() const { return tip_; }
    const RunOutcome& lastOutcome() const { return last_; }
    std::function<void()> onStatusChanged;
    // Each run's end, after the status changed.
    std::function<void(const RunOutcome&)> onRunEnded;

private:
    void start();
    void finished(int exitCode, const QString& output);
    void show(const QString& status, const QString& tip);
    void tellOnce(const RunOutcome& outcome);

    platform::Platform& platform_;
    std::unique_ptr<SyncProcess> process_;
    QString tableDir_;
    SyncSetup setup_;
    QByteArray password_; // only for a setup that keeps it in memory
    bool again_ = false;  // a run was asked for while one went on
    std::unique_ptr<platform::Timer> soon_;
    std::unique_ptr<platform::Timer> every_;
    QString status_, tip_;
    RunOutcome last_;
    platform::Notifier* notifier_;
    bool refusedTold_ = false, massTold_ = false; // told while it lasts
};

} // namespace lembrix::phone
