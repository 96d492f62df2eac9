// Holds a database file locked the way another program can: "exclusive", a transaction in exclusive
// locking mode that nobody else reads or writes past (taken only while no one else has the file open);
// "write", a write transaction that other writers wait for while readers go on; "idle", no transaction
// at all, the file only open after one read, as a program waiting for its user has it. Prints "locked"
// once it holds the lock and releases it when a line (or the end) arrives on standard input.
// Usage: lock_holder FILE exclusive|write|idle
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "exclusive" && mode != "write" && mode != "idle") {
        std::fputs("usage: lock_holder FILE exclusive|write|idle\n", stderr);
        return 2;
    }
    const char *lock =
        mode == "exclusive"
            ? "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_schema"
        : mode == "write" ? "BEGIN IMMEDIATE"
                          : "SELECT count(*) FROM sqlite_schema";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, lock, nullptr, nullptr, nullptr) != SQLITE_OK) {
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
