// How punctual the production one-second timers are: for each tick, how long
// after the wall-clock second boundary it ran, and how many seconds passed
// without a tick. Runs two timers, as the main window does, first on an idle
// machine and then with every core kept busy by spinning child processes.
//
//   tick_lateness [seconds per phase = 600] [phases = idle,busy]
#include "platform/sys/system_services.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Sample {
    std::vector<double> latenessMs;
    // Whole seconds since the epoch in which a tick ran, kept sorted because report takes the
    // first and last as the span.
    std::set<long long> seconds;
    int doubled = 0;
};

// Uses the system clock, not a steady one, since lateness is measured against wall-clock seconds.
long long nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<pid_t> startSpinners(unsigned count) {
    std::vector<pid_t> pids;
    for (unsigned i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // volatile keeps the compiler from dropping the loop. The child never leaves it, so it
            // runs none of the parent's Qt code and ends only by stopSpinners' signal.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        // A failed fork returns -1, which must stay out of the list: kill(-1, SIGKILL) would
        // signal every process this user may signal.
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

void stopSpinners(const std::vector<pid_t>& pids) {
    // All are signalled before any is waited for, so the load ends at once; the waits then reap
    // the children.
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    for (pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, rounded: for 600 values and p = 0.99, 0.99 * 599 + 0.5 = 593.51 gives index
    // 593.
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void report(const char* phase, const char* timer, const Sample& s) {
    long long missing = 0;
    // Counts gaps between the first and last tick only: ticks in seconds 10, 11 and 13 span 4
    // seconds and fill 3, so 1 is missing.
    if (!s.seconds.empty())
        missing = (*s.seconds.rbegin() - *s.seconds.begin() + 1) - (long long)s.seconds.size();
    std::printf("%-5s %-7s ticks %5zu  median %7.3f ms  p99 %7.3f ms  max %8.3f ms  "
                "seconds without a tick %lld  seconds ticked twice %d\n",
                phase, timer, s.latenessMs.size(), percentile(s.latenessMs, 0.5),
                percentile(s.latenessMs, 0.99),
                s.latenessMs.empty() ? 0.0
                                     : *std::max_element(s.latenessMs.begin(), s.latenessMs.end()),
                missing, s.doubled);
    std::fflush(stdout);
}

void runPhase(QCoreApplication& app, const char* phase, int seconds, bool busy) {
    using lembrix::platform::QtScheduler;
    QtScheduler scheduler;
    std::vector<pid_t> spinners;
    // The load starts before the timers exist, so the first tick already meets it.
    // hardware_concurrency may return 0, hence the minimum of 2.
    if (busy)
        spinners = startSpinners(std::max(2u, std::thread::hardware_concurrency()));

    // The callbacks hold references into this array, so it is declared before the timers and
    // outlives them.
    Sample samples[2];
    std::vector<std::unique_ptr<lembrix::platform::Timer>> timers;
    for (Sample& s : samples) {
        auto timer = scheduler.createTimer(1000, true);
        timer->onTimer = [&s] {
            const long long us = nowMicros();
            // The part of the wall clock past the whole second: a tick at 5.003200 s counts as 3.2
            // ms late. One that runs just before a boundary counts as almost 1000 ms.
            s.latenessMs.push_back(double(us % 1000000) / 1000.0);
            if (!s.seconds.insert(us / 1000000).second)
                ++s.doubled;
        };
        timers.push_back(std::move(timer));
    }
    QTimer::singleShot(seconds * 1000 + 500, &app, &QCoreApplication::quit);
    app.exec();
    // With the timers gone, no callback can change the samples while they are reported.
    timers.clear();
    stopSpinners(spinners);
    report(phase, "Timer1", samples[0]);
    report(phase, "Timer2", samples[1]);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number gives 0, and each phase then ends after half a second.
    const int seconds = args.size() > 1 ? args[1].toInt() : 600;
    const QStringList phases = (args.size() > 2 ? args[2] : QString("idle,busy")).split(',');
    std::printf("one-second timers, %d s per phase; lateness after the second boundary\n", seconds);
    // Any name other than "busy" runs without load and is reported as idle.
    for (const QString& phase : phases)
        runPhase(app, phase == "busy" ? "busy" : "idle", seconds, phase == "busy");
    return 0;
}
