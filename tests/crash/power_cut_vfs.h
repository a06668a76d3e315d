#pragma once
// A power cut for SQLite: a VFS wrapped around the default one that remembers,
// for every table, log and journal file it writes, the bytes last made durable
// by a sync. Armed, it lets a number of writes, syncs, truncates and deletes
// through and then fails every one after them, as a machine that lost power
// would do nothing more. powerOff() then puts each file back to what its last
// sync made durable, optionally with the last unsynced write landed in part.
#include <QByteArray>
#include <QRandomGenerator>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace lembrix::test {

class PowerCutVfs {
public:
    // Registers itself as SQLite's default VFS until destroyed.
    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    // The cut falls on the operation after `operations` more have gone through.
    void arm(long operations);
    bool cut() const { return dead_; }
    long operations() const { return operations_; }

    // Every connection must be closed. Returns each file to its synced bytes (a
    // file never synced since it was made is gone); with `tear`, a random part
    // of the last write that no sync covered lands as well. Forgets every file
    // and disarms: what is on disk now counts as durable.
    void powerOff(QRandomGenerator& random, bool tear);

    // Internals the C callbacks reach.
    struct Write {
        std::string path;
        sqlite3_int64 offset;
        QByteArray bytes;
    };
    bool proceed();
    void opened(const char* path, bool existed, sqlite3_file* real);
    void wrote(const char* path, sqlite3_int64 offset, const void* data, int size);
    void synced(const char* path, sqlite3_file* real);
    void truncated(const char* path);
    void deleted(const char* path);
    sqlite3_vfs* base() const { return base_; }

private:
    sqlite3_vfs vfs_{};
    sqlite3_vfs* base_ = nullptr;
    // Per file: the bytes a sync made durable; none when the file must not exist.
    std::map<std::string, std::optional<QByteArray>> durable_;
    std::optional<Write> lastWrite_;
    long operations_ = 0;
    long cutAt_ = -1;
    bool dead_ = false;
};

} // namespace lembrix::test
