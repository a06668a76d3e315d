/*
 * Remembers one wall-clock moment per appointment table in a small text file under the state
 * directory. The constructor fixes the file's path from the table's, and read and write share it
 * and the line prefixes. A file that cannot be opened reads as none, and a failed write answers
 * false.
 */
#include "alarm/watch_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lembrix::alarm {

namespace {
const QByteArray kWatchedKey = "watched=";
const QByteArray kTableKey = "table=";

// canonicalFilePath is empty for a file that does not exist, and the absolute path is used
// instead. Links to one table lead to one watch file.
QString canonical(const QString& path) {
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

} // namespace

WatchFile::WatchFile(const QString& stateDirectory, const QString& tablePath,
                     platform::FileCalls& calls)
    : table_(canonical(tablePath)), calls_(calls) {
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
        // The first watched line decides: a damaged one ends the search.
        if (!watched.isValid())
            return std::nullopt;
        return watched.toUTC(); // wall-clock seconds are kept marked UTC
    }
    return std::nullopt;
}

bool WatchFile::write(const QDateTime& watched) {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    // The table's path is there for a person who looks; only the moment is read.
    const QByteArray text = kTableKey + table_.toUtf8() + '\n' + kWatchedKey +
                            watched.toString(Qt::ISODate).toLatin1() + '\n';
    // Only WriteError becomes false; another exception goes on to the caller.
    try {
        platform::writeWholeFile(path_, text, calls_);
    } catch (const platform::WriteError&) {
        return false;
    }
    return true;
}

} // namespace lembrix::alarm
