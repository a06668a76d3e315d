#pragma once
// Where the alarm keeps, for one table, the last second it watched, so that a
// later start knows what fell due while the program was not running: a small
// file of its own in the state directory, never in the settings or the table,
// replaced whole at every write.
#include "platform/sys/whole_file.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace lembrix::alarm {

class WatchFile {
public:
    // The file for the table file at `tablePath`, in `stateDirectory`/lembrix:
    // one per table, named by its canonical path.
    // A table reached through a symbolic link has the same file as the one the
    // link leads to. The file is written through `calls`.
    WatchFile(const QString& stateDirectory, const QString& tablePath,
              platform::FileCalls& calls = platform::systemFileCalls());
    QString filePath() const { return path_; }

    // The wall-clock second last written; none when missing or unreadable.
    std::optional<QDateTime> read() const;
    // Written whole to a new file, synced and renamed over the old one, the
    // directory synced. False when it could not be (a full disk); the old file
    // then stays byte for byte as it was.
    bool write(const QDateTime& watched);

private:
    QString path_;
    QString table_;
    platform::FileCalls& calls_;
};

} // namespace lembrix::alarm
