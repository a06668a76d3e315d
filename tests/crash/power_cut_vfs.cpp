/*
 * Puts a counting layer between SQLite and its default VFS. Each call is forwarded to the wrapped
 * file or VFS, but writes, truncates and syncs of watched files, and deletes, first ask proceed(),
 * which refuses them once the armed count is used up. Those that succeed are reported back to the
 * PowerCutVfs object, which keeps the synced bytes of each file and the last unsynced write.
 * powerOff() rebuilds the files from that record, so it has to run after the connections are
 * closed and before the next round opens them.
 */
#include "crash/power_cut_vfs.h"

#include <QFile>
#include <cstring>
#include <unistd.h>

namespace lembrix::test {

namespace {

// One open file: ours in front, the default VFS's right behind it.
struct File {
    // Has to stay the first member: SQLite holds a sqlite3_file pointer and file() casts it back
    // to File.
    sqlite3_file base;
    PowerCutVfs* vfs;
    const char* path; // SQLite keeps the name alive until xClose; null when not watched
    // The wrapped file lives in the same block, straight after this struct; szOsFile in the
    // constructor reserves the room.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* file(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}

PowerCutVfs* owner(sqlite3_vfs* vfs) {
    return static_cast<PowerCutVfs*>(vfs->pAppData);
}

// The whole content of an open file, read through its own descriptor: a second
// descriptor closed here would drop the process's locks on it.
QByteArray readAll(sqlite3_file* real) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    // An empty file is not read at all, since asking for bytes past the end is an error to SQLite.
    if (size > 0 && real->pMethods->xRead(real, bytes.data(), int(size), 0) != SQLITE_OK)
        return {};
    return bytes;
}

int xClose(sqlite3_file* f) {
    sqlite3_file* real = file(f)->real();
    // The wrapped open may have left no methods, and then there is nothing to close.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int xRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xRead(real, data, amount, offset);
}

int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    File* p = file(f);
    // Asked before anything reaches the disk, so a refused write leaves the file as it was. Files
    // without a path neither use up the count nor fail.
    if (p->path && !p->vfs->proceed())
        return SQLITE_IOERR_WRITE;
    const int rc = p->real()->pMethods->xWrite(p->real(), data, amount, offset);
    if (p->path && rc == SQLITE_OK)
        p->vfs->wrote(p->path, offset, data, amount);
    return rc;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    File* p = file(f);
    if (p->path && !p->vfs->proceed())
        return SQLITE_IOERR_TRUNCATE;
    const int rc = p->real()->pMethods->xTruncate(p->real(), size);
    if (p->path && rc == SQLITE_OK)
        p->vfs->truncated(p->path);
    return rc;
}

// A sync counts as an operation too. When the cut falls on it, synced() is not reached and the
// bytes of the sync before stay the durable ones.
int xSync(sqlite3_file* f, int flags) {
    File* p = file(f);
    if (p->path && !p->vfs->proceed())
        return SQLITE_IOERR_FSYNC;
    const int rc = p->real()->pMethods->xSync(p->real(), flags);
    if (p->path && rc == SQLITE_OK)
        p->vfs->synced(p->path, p->real());
    return rc;
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xFileSize(real, size);
}

// Locks, like reads, still work after the cut, so that SQLite can handle the error and close its
// connections.
int xLock(sqlite3_file* f, int level) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xLock(real, level);
}

int xUnlock(sqlite3_file* f, int level) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xUnlock(real, level);
}

int xCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xCheckReservedLock(real, out);
}

int xFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xFileControl(real, op, arg);
}

int xSectorSize(sqlite3_file* f) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xSectorSize(real);
}

int xDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}

// The log's shared memory is passed through uncounted, and powerOff() keeps no record of it.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xShmMap(real, page, size, extend, out);
}

int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void xShmBarrier(sqlite3_file* f) {
    sqlite3_file* real = file(f)->real();
    real->pMethods->xShmBarrier(real);
}

int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xFetch(real, offset, amount, out);
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = file(f)->real();
    return real->pMethods->xUnfetch(real, offset, page);
}

// The leading 3 is the interface version: the shared memory calls need 2, xFetch and xUnfetch need
// 3. They are forwarded unchecked, so the wrapped file must offer them as well.
const sqlite3_io_methods methods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    PowerCutVfs* cut = owner(vfs);
    File* p = file(f);
    p->vfs = cut;
    constexpr int watched = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;
    p->path = name && (flags & watched) ? name : nullptr;
    // Must be asked before xOpen, which may create the file.
    const bool existed = p->path && ::access(name, F_OK) == 0;
    const int rc = cut->base()->xOpen(cut->base(), name, p->real(), flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so this follows what
    // the wrapped open left.
    p->base.pMethods = p->real()->pMethods ? &methods : nullptr;
    if (rc == SQLITE_OK && p->path)
        cut->opened(p->path, existed, p->real());
    return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    PowerCutVfs* cut = owner(vfs);
    // Every delete counts, whatever the file, unlike writes, which count for watched files only.
    if (!cut->proceed())
        return SQLITE_IOERR_DELETE;
    const int rc = cut->base()->xDelete(cut->base(), name, syncDir);
    if (rc == SQLITE_OK)
        cut->deleted(name);
    return rc;
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return owner(vfs)->base()->xAccess(owner(vfs)->base(), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return owner(vfs)->base()->xFullPathname(owner(vfs)->base(), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    return owner(vfs)->base()->xDlOpen(owner(vfs)->base(), name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
    owner(vfs)->base()->xDlError(owner(vfs)->base(), size, out);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))() {
    return owner(vfs)->base()->xDlSym(owner(vfs)->base(), handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
    owner(vfs)->base()->xDlClose(owner(vfs)->base(), handle);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return owner(vfs)->base()->xRandomness(owner(vfs)->base(), size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    return owner(vfs)->base()->xSleep(owner(vfs)->base(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
    return owner(vfs)->base()->xCurrentTime(owner(vfs)->base(), out);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return owner(vfs)->base()->xGetLastError(owner(vfs)->base(), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return owner(vfs)->base()->xCurrentTimeInt64(owner(vfs)->base(), out);
}

} // namespace

PowerCutVfs::PowerCutVfs() {
    // Looked up before registering; afterwards the default would be this object itself.
    base_ = sqlite3_vfs_find(nullptr);
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes per open file: ours first, then the wrapped one's.
    vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
    vfs_.mxPathname = base_->mxPathname;
    vfs_.zName = "power-cut";
    vfs_.pAppData = this;
    vfs_.xOpen = vfsOpen;
    vfs_.xDelete = vfsDelete;
    vfs_.xAccess = vfsAccess;
    vfs_.xFullPathname = vfsFullPathname;
    vfs_.xDlOpen = vfsDlOpen;
    vfs_.xDlError = vfsDlError;
    vfs_.xDlSym = vfsDlSym;
    vfs_.xDlClose = vfsDlClose;
    vfs_.xRandomness = vfsRandomness;
    vfs_.xSleep = vfsSleep;
    vfs_.xCurrentTime = vfsCurrentTime;
    vfs_.xGetLastError = vfsGetLastError;
    vfs_.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&vfs_, 1);
}

PowerCutVfs::~PowerCutVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering it again with 1 makes the former default the default once more.
    sqlite3_vfs_register(base_, 1);
}

// Counts from the operations already done: with 100 behind it, arm(5) sets 105, so five more pass
// and the sixth is refused.
void PowerCutVfs::arm(long operations) {
    cutAt_ = operations_ + operations;
}

bool PowerCutVfs::proceed() {
    if (dead_)
        return false;
    // A negative cutAt_ means not armed. Once dead_ is set, refusals go on until powerOff().
    if (cutAt_ >= 0 && operations_ >= cutAt_) {
        dead_ = true;
        return false;
    }
    ++operations_;
    return true;
}

void PowerCutVfs::opened(const char* path, bool existed, sqlite3_file* real) {
    // The first opening of a file sees only durable bytes: every round starts
    // from a table at rest.
    if (!durable_.count(path))
        durable_[path] = existed ? std::optional(readAll(real)) : std::nullopt;
}

// Keeps a copy of one write only, the latest over all watched files, so it outlives SQLite's
// buffer and the closed file.
void PowerCutVfs::wrote(const char* path, sqlite3_int64 offset, const void* data, int size) {
    lastWrite_ = Write{path, offset, QByteArray(static_cast<const char*>(data), size)};
}

void PowerCutVfs::synced(const char* path, sqlite3_file* real) {
    durable_[path] = readAll(real);
    if (lastWrite_ && lastWrite_->path == path)
        lastWrite_.reset();
}

// The write may lie beyond the new end, so it can no longer be torn. The durable bytes stay: an
// unsynced truncate is undone by the cut.
void PowerCutVfs::truncated(const char* path) {
    if (lastWrite_ && lastWrite_->path == path)
        lastWrite_.reset();
}

// A delete counts as durable at once. If the file is made again, it still vanishes at the cut
// unless a sync came first.
void PowerCutVfs::deleted(const char* path) {
    durable_[path] = std::nullopt;
    if (lastWrite_ && lastWrite_->path == path)
        lastWrite_.reset();
}

void PowerCutVfs::powerOff(QRandomGenerator& random, bool tear) {
    for (const auto& [path, bytes] : durable_) {
        if (!bytes) {
            ::unlink(path.c_str());
            continue;
        }
        QFile f(QString::fromStdString(path));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(*bytes);
    }
    // The tear goes on top of the restored bytes, so it comes after the loop. The bound is
    // exclusive: of 4096 bytes, 1 to 4095 land, and a single byte cannot be split.
    if (tear && lastWrite_ && lastWrite_->bytes.size() > 1) {
        QFile f(QString::fromStdString(lastWrite_->path));
        // ReadWrite keeps the bytes just put back, and makes the file again if it was unlinked
        // above.
        if (f.open(QIODevice::ReadWrite) && f.seek(lastWrite_->offset))
            f.write(lastWrite_->bytes.left(random.bounded(1, int(lastWrite_->bytes.size()))));
    }
    // With the record empty, the next opening takes what is on disk as durable.
    durable_.clear();
    lastWrite_.reset();
    cutAt_ = -1;
    dead_ = false;
}

} // namespace lembrix::test
