#include "alarm/watch_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

namespace lembrix::alarm {

namespace {
const QByteArray kWatchedKey = "watched=";
const QByteArray kTableKey = "table=";

QString canonical(const QString& path) {
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

// Makes the rename durable; best effort.
void syncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

WatchFile::WatchFile(const QString& stateDirectory, const QString& tablePath)
    : table_(canonical(tablePath)) {
    const QByteArray hash =
        QCryptographicHash::hash(table_.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    path_ = QDir(stateDirectory)
                .filePath(QStringLiteral("lembrix/watched-%1").arg(QString::fromLatin1(hash)));
}

std::optional<QDateTime> WatchFile::read() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(kWatchedKey))
            continue;
        const QDateTime watched = QDateTime::fromString(
            QString::fromLatin1(line.mid(kWatchedKey.size()).trimmed()), Qt::ISODate);
        if (!watched.isValid())
            return std::nullopt;
        return watched.toUTC(); // wall-clock seconds are kept marked UTC
    }
    return std::nullopt;
}

bool WatchFile::write(const QDateTime& watched) {
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The table's path is there for a person who looks; only the moment is read.
    file.write(kTableKey + table_.toUtf8() + '\n');
    file.write(kWatchedKey + watched.toString(Qt::ISODate).toLatin1() + '\n');
    if (!file.commit())
        return false;
    syncDirectory(dir);
    return true;
}

} // namespace lembrix::alarm
