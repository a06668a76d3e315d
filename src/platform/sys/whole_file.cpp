#include "platform/sys/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lembrix::platform {

int FileCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileCalls::write(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}
int FileCalls::fsync(int fd) {
    return ::fsync(fd);
}
int FileCalls::close(int fd) {
    return ::close(fd);
}
int FileCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileCalls::unlink(const char* path) {
    return ::unlink(path);
}

FileCalls& systemFileCalls() {
    static FileCalls calls;
    return calls;
}

bool WriteError::diskFull() const {
    return error_ == ENOSPC || error_ == EDQUOT;
}

QString WriteError::reason(int error) {
    QString system = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk is full (%1)").arg(system);
    return system;
}

namespace {

constexpr int kNameTries = 100;

// The file a write at `path` replaces: the target of a symbolic link, so that
// the link stays where the person put it.
QString finalPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

QByteArray newName(const QByteArray& path) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = path + ".new-";
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

// Writes every byte; false with errno set when the disk takes no more.
bool writeAll(FileCalls& calls, int fd, QByteArrayView data) {
    const char* at = data.data();
    size_t left = size_t(data.size());
    while (left > 0) {
        const ssize_t written = calls.write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC; // a regular file that takes nothing has no room left
            return false;
        }
        at += written;
        left -= size_t(written);
    }
    return true;
}

// Makes the rename durable. The new file is in place by then: a directory
// that cannot be synced takes nothing back from it.
void syncDirectory(FileCalls& calls, const QByteArray& file) {
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = calls.open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    calls.fsync(fd);
    calls.close(fd);
}

} // namespace

void writeWholeFile(const QString& path, QByteArrayView data, FileCalls& calls) {
    const QByteArray target = QFile::encodeName(finalPath(path));
    const auto fail = [&path](int error) {
        throw WriteError(
            QStringLiteral("%1: %2; nothing was written").arg(path, WriteError::reason(error)),
            error);
    };

    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;

    QByteArray temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kNameTries; ++tries) {
        temporary = newName(target);
        fd = calls.open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            fail(errno);
    }
    if (fd < 0)
        fail(EEXIST);
    // The umask narrows a new file's mode; the old file's is kept as it was.
    if (replacing)
        ::fchmod(fd, mode);

    const auto abandon = [&](int error, bool open) {
        if (open)
            calls.close(fd);
        calls.unlink(temporary.constData());
        fail(error);
    };
    if (!writeAll(calls, fd, data))
        abandon(errno, true);
    if (calls.fsync(fd) != 0)
        abandon(errno, true);
    // Some file systems report a failed write only here.
    if (calls.close(fd) != 0)
        abandon(errno, false);
    if (calls.rename(temporary.constData(), target.constData()) != 0)
        abandon(errno, false);
    syncDirectory(calls, target);
}

} // namespace lembrix::platform
