#pragma once
// The system calls of a whole-file write, written down as they come, for the
// tests that check the order of the steps; one of them can be made to fail.
#include "platform/sys/whole_file.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <map>
#include <optional>
#include <vector>

namespace lembrix::test {

// One call can be made to fail with a chosen errno, and a write can be made
// to take only some bytes.
class WatchedCalls : public platform::FileCalls {
public:
    enum class Step { Open, Write, Fsync, Close, Rename };
    struct Call {
        Step step;
        QString path; // the file the call is about
    };

    std::optional<Step> failing;
    int failWith = 0;
    bool shortWrites = false;
    std::vector<Call> calls;

    int open(const char* path, int flags, mode_t mode) override {
        if (refuse(Step::Open))
            return -1;
        const int fd = FileCalls::open(path, flags, mode);
        if (fd >= 0)
            paths_[fd] = QFile::decodeName(path);
        calls.push_back({Step::Open, QFile::decodeName(path)});
        return fd;
    }
    ssize_t write(int fd, const char* data, size_t size) override {
        calls.push_back({Step::Write, paths_[fd]});
        if (refuse(Step::Write))
            return -1;
        return FileCalls::write(fd, data, shortWrites && size > 1 ? size / 2 : size);
    }
    int fsync(int fd) override {
        calls.push_back({Step::Fsync, paths_[fd]});
        return refuse(Step::Fsync) ? -1 : FileCalls::fsync(fd);
    }
    int close(int fd) override {
        calls.push_back({Step::Close, paths_[fd]});
        const int done = FileCalls::close(fd); // closed, as the system does, even when it fails
        return refuse(Step::Close) ? -1 : done;
    }
    int rename(const char* from, const char* to) override {
        calls.push_back({Step::Rename, QFile::decodeName(from) + " -> " + QFile::decodeName(to)});
        return refuse(Step::Rename) ? -1 : FileCalls::rename(from, to);
    }

    // Where the first call of `step` on a file other than `except` comes.
    qsizetype indexOf(Step step, const QString& except = {}) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].step == step && calls[i].path != except)
                return qsizetype(i);
        return -1;
    }

    // Whether `path` was synced after the call at `index`.
    bool syncedAfter(qsizetype index, const QString& path) const {
        for (size_t i = size_t(index) + 1; i < calls.size(); ++i)
            if (calls[i].step == Step::Fsync && calls[i].path == path)
                return true;
        return false;
    }

private:
    bool refuse(Step step) {
        if (failing != step)
            return false;
        errno = failWith;
        return true;
    }
    std::map<int, QString> paths_;
};
} // namespace lembrix::test
