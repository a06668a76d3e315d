// Another process that checkpoints the appointment table, held still in the
// middle: it writes ROWS appointments to DIR/lembrix.db in one transaction,
// which the write-ahead log takes, and copies them into the file. SQLite
// copies the file's first page, whose header counts the pages to come, before
// those pages, so the file looks cut short until the copy ends. One line on
// stdout after each step, one line on stdin before the next:
//   "ready"   the table not touched yet
//   "paused"  the checkpoint has written the header and none of the new pages
//   "done"    the checkpoint is through and the table closed
// usage: checkpoint_driver DIR ROWS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

void say(const char* line) {
    const std::string text = std::string(line) + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) != ssize_t(text.size()))
        _exit(1);
}

void awaitLine() {
    for (char c = 0; c != '\n';)
        if (read(STDIN_FILENO, &c, 1) != 1)
            _exit(1); // the test is gone
}

[[noreturn]] void fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "checkpoint_driver: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

// The default VFS, with one change for the table file: its write at offset 0
// (the header) stops, once written, until the test says go on.
sqlite3_vfs* base = nullptr;
sqlite3_vfs paused{};
sqlite3_io_methods tableMethods{};
int (*baseWrite)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
bool pauseAtHeader = false;

int writeThenPause(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    const int rc = baseWrite(f, data, amount, offset);
    if (offset == 0 && pauseAtHeader) {
        pauseAtHeader = false;
        say("paused");
        awaitLine();
    }
    return rc;
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    const int rc = base->xOpen(base, name, f, flags, outFlags);
    if (rc == SQLITE_OK && f->pMethods && (flags & SQLITE_OPEN_MAIN_DB)) {
        tableMethods = *f->pMethods;
        baseWrite = tableMethods.xWrite;
        tableMethods.xWrite = writeThenPause;
        f->pMethods = &tableMethods;
    }
    return rc;
}

void registerPausingVfs() {
    base = sqlite3_vfs_find(nullptr);
    paused = *base;
    paused.zName = "checkpoint-driver";
    paused.xOpen = openFile;
    paused.pNext = nullptr;
    sqlite3_vfs_register(&paused, 1);
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql.c_str());
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const std::string path = std::string(argv[1]) + "/lembrix.db";
    const int rows = std::atoi(argv[2]);
    registerPausingVfs();
    say("ready");
    awaitLine();

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(db, "open");
    sqlite3_busy_timeout(db, 10000);
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    exec(db, "BEGIN");
    // Appointment n: the day 1/1/2030 + n / 1440, at minute n % 1440.
    for (int n = 0; n < rows; ++n) {
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO Compromisso VALUES ('%d/1/2030', '%02d:%02d', "
                      "'Compromisso %d, copiado do registro para o arquivo', %d)",
                      1 + n / 1440, n % 1440 / 60, n % 60, n, 2462503 + n / 1440);
        exec(db, sql);
    }
    exec(db, "COMMIT");
    pauseAtHeader = true;
    int logged = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) !=
        SQLITE_OK)
        fail(db, "checkpoint");
    if (pauseAtHeader)
        fail(db, "the checkpoint never wrote the header");
    sqlite3_close(db);
    say("done");
    return 0;
}
