/*
 * Mounts a tmpfs of a given size over a directory and detaches it when the object goes. The
 * destructor and the remount do nothing unless the mount worked; fill() writes wherever the path
 * leads, so mounted() has to be checked first.
 */
#include "support/small_disk.h"

#include <QFile>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace lembrix::test {

namespace {
QByteArray options(qint64 bytes) {
    return "size=" + QByteArray::number(bytes) + ",mode=0777";
}
} // namespace

SmallDisk::SmallDisk(const QString& at, qint64 bytes) : at_(at), bytes_(bytes) {
    mounted_ = ::mount("tmpfs", QFile::encodeName(at_).constData(), "tmpfs", 0,
                       options(bytes).constData()) == 0;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away even while files on it are open.
    if (mounted_)
        ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
}

void SmallDisk::fill() {
    const QByteArray path = QFile::encodeName(at_ + "/filler");
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    // What a whole block no longer fits in, byte by byte.
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::removeFiller() {
    QFile::remove(at_ + "/filler");
}

bool SmallDisk::setReadOnly(bool readOnly) {
    // MS_REMOUNT changes the flags of the mount in place, so its files stay.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return mounted_ && ::mount("tmpfs", QFile::encodeName(at_).constData(), "tmpfs", flags,
                               options(bytes_).constData()) == 0;
}

} // namespace lembrix::test
