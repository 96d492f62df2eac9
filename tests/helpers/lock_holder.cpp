// Holds a database file locked the way another program can: "exclusive", a transaction in exclusive
// locking mode that nobody else reads or writes past (taken only while no one else has the file open);
// "write", a write transaction that other writers wait for while readers go on; "idle", no transaction
// at all, the file only open after one read, as a program waiting for its user has it. Prints "locked"
// once it holds the lock and releases it when a line (or the end) arrives on standard input.
// Two more hold no lock at all: "opened", the file opened and nothing read yet (a sqlite3 shell just
// started), prints "opened"; each line then stores a client of that name, as the shell would with no
// busy timeout, and prints "stored" or "refused: " and SQLite's text; an empty line (or the end) closes.
// "loop" opens, reads (quick_check and the clients) and closes the file again and again until a line
// arrives, then prints "reads N locked N damaged N".
// Usage: lock_holder FILE exclusive|write|idle|opened|loop
#include <poll.h>
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int storeLines(sqlite3 *db) {
    std::cout << "opened" << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && !line.empty()) {
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO clientes (Nombre) VALUES (?1)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, line.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = insert ? sqlite3_step(insert) : sqlite3_errcode(db);
        sqlite3_finalize(insert);
        if (rc == SQLITE_DONE)
            std::cout << "stored" << std::endl;
        else
            std::cout << "refused: " << sqlite3_errmsg(db) << std::endl;
    }
    sqlite3_close(db);
    return 0;
}

bool lineWaiting() {
    pollfd input{0, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
}

int readInLoop(const char *file) {
    std::cout << "opened" << std::endl;
    long reads = 0, locked = 0, damaged = 0;
    while (!lineWaiting()) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *check = nullptr;
        const int prepared = sqlite3_prepare_v2(
            db, "SELECT (SELECT group_concat(quick_check) FROM pragma_quick_check), count(*) FROM clientes",
            -1, &check, nullptr);
        const int rc = prepared == SQLITE_OK ? sqlite3_step(check) : prepared;
        if (rc == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
            ++(text && std::string(text) == "ok" ? reads : damaged);
        } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            ++locked;
        } else {
            ++damaged;
            std::cerr << "lock_holder: " << sqlite3_errmsg(db) << std::endl;
        }
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
    std::cout << "reads " << reads << " locked " << locked << " damaged " << damaged << std::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "exclusive" && mode != "write" && mode != "idle" && mode != "opened" && mode != "loop") {
        std::fputs("usage: lock_holder FILE exclusive|write|idle|opened|loop\n", stderr);
        return 2;
    }
    if (mode == "loop")
        return readInLoop(argv[1]);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lock_holder: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    if (mode == "opened")
        return storeLines(db);
    const char *lock =
        mode == "exclusive"
            ? "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_schema"
        : mode == "write" ? "BEGIN IMMEDIATE"
                          : "SELECT count(*) FROM sqlite_schema";
    if (sqlite3_exec(db, lock, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lock_holder: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
