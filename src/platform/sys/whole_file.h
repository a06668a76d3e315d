#pragma once
// A file replaced whole or not at all: the new content goes into a new file in
// the same directory, every byte of it checked, synced and closed, and only
// then renamed over the old one, the directory synced after. Whatever fails on
// the way (a full disk above all), the new file is removed and the old one is
// left byte for byte as it was.
#include "platform/errors.h"

#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

namespace lembrix::platform {

// The system calls such a write makes, one function each, so that a test can
// watch them in their order or make one of them fail.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const char* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The calls as the system makes them.
FileCalls& systemFileCalls();

// A write that did not reach the disk; the message names the file and the
// system's reason, error() is its errno.
class WriteError : public IoError {
public:
    WriteError(const QString& message, int error) : IoError(message), error_(error) {}
    int error() const { return error_; }
    // No room left: the disk is full, or the user's quota is.
    bool diskFull() const;
    // The reason in words, the system's own in brackets where a full disk
    // needs them.
    static QString reason(int error);

private:
    int error_;
};

// Makes `data` the whole content of the file at `path` (of the file a
// symbolic link there points to), keeping the old file's permissions. Throws
// WriteError when it could not; the file is then as it was, or still missing.
void writeWholeFile(const QString& path, QByteArrayView data, FileCalls& calls = systemFileCalls());

} // namespace lembrix::platform
