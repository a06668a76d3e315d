/*
 * Stands in for the process that runs lembrix-db and for the system keyring, so a test decides how
 * each answers. Processes made by the factory record their start in one shared Runs, and the test
 * then ends the latest with finish, which calls the handler set on it. Runs must outlive them and
 * stay in place, as they refer to it.
 */
#pragma once
// lembrix-db runs and a keyring that the test answers for.
#include "phone/sync_runner.h"
#include "platform/sys/keyring/keyring.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace lembrix::testing {

// Every run started, shared by the processes one factory makes.
struct Runs {
    struct Run {
        QStringList arguments;
        QByteArray input;
    };
    std::vector<Run> started;
    // Not owned; a process takes itself out when destroyed.
    std::vector<phone::SyncProcess*> running; // in the order they started

    // Ends the last run started that is still under way, as lembrix-db would.
    void finish(int exitCode, const QString& output);
    std::function<std::unique_ptr<phone::SyncProcess>()> factory();
};

class FakeSyncProcess : public phone::SyncProcess {
public:
    explicit FakeSyncProcess(Runs& runs) : runs_(runs) {}
    ~FakeSyncProcess() override { std::erase(runs_.running, this); }
    void start(const QStringList& arguments, const QByteArray& input) override {
        runs_.started.push_back({arguments, input});
        runs_.running.push_back(this);
    }
    bool running() const override {
        return std::find(runs_.running.begin(), runs_.running.end(), this) != runs_.running.end();
    }
    // Returns at once and leaves the run under way; the test reads the flag.
    void finishWithin(int) override { waited = true; }
    bool waited = false;

private:
    Runs& runs_;
};

inline void Runs::finish(int exitCode, const QString& output) {
    ASSERT_FALSE(running.empty()) << "no run under way";
    phone::SyncProcess* p = running.back();
    // Taken out before the handler runs, so running() is already false there and a new run may be
    // started.
    running.pop_back();
    if (p->onFinished)
        p->onFinished(exitCode, output);
}

inline std::function<std::unique_ptr<phone::SyncProcess>()> Runs::factory() {
    return [this] { return std::make_unique<FakeSyncProcess>(*this); };
}

struct FakeKeyring : platform::Keyring {
    bool answers = true; // false: no Secret Service on the bus
    std::map<QString, QByteArray> entries;
    Result read(const QString& entry, QByteArray& password) override {
        // Cleared first, so a failed read leaves no earlier password behind.
        password.clear();
        if (!answers)
            return Result::NoService;
        const auto found = entries.find(entry);
        if (found == entries.end())
            return Result::NotFound;
        password = found->second;
        return Result::Ok;
    }
    Result write(const QString& entry, const QByteArray& password) override {
        if (!answers)
            return Result::NoService;
        entries[entry] = password;
        return Result::Ok;
    }
    Result remove(const QString& entry) override {
        if (!answers)
            return Result::NoService;
        // Removing an entry that is not there also gives Ok.
        entries.erase(entry);
        return Result::Ok;
    }
};

} // namespace lembrix::testing
