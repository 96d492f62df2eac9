#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/backend.h"
#include "engine/value.h"
#include "support/engine_values.h"

namespace engine {
class Database;
}

// A fresh database with the agency's schema, removed with the object: a file "bd1.mdb" in its own
// temporary folder, or, when the test runs against a server (see onServer), a database of its own on
// that server. With Contents::Demo it also holds the demo set, which puts entries in every queue.
class TempDatabase {
public:
    enum class Contents { Empty, Demo };
    explicit TempDatabase(Contents contents = Contents::Empty);
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    // Whether this run's databases live on a server: the environment's BREZO_TEST_SERVER_FILE names a
    // file holding the connection string of the server's template database.
    static bool onServer();
    // The backend the test runs against, as the engine names it.
    static engine::Backend backend() {
        return onServer() ? engine::Backend::postgresServer : engine::Backend::sqliteFile;
    }
    // SQL joining the values of `expression` with commas, in this run's dialect.
    static std::string joined(const std::string &expression);
    // SQL listing each counter as its name followed by its last value given.
    static std::string countersSql();

    QString path() const; // absolute path of bd1.mdb, or the server database's connection string
    QString dir() const;  // a temporary folder of its own, e.g. to make it the current directory
    std::string pathStd() const { return path().toStdString(); }

    // A new engine connection to the file.
    std::shared_ptr<engine::Database> open() const;

    // A connection for plain SQL behind the engine's back: a new one on a file each time; on a server
    // one kept for the object's life, as a connection there costs a login.
    std::shared_ptr<engine::Database> sqlConnection() const;

    // Plain SQL on a connection of its own, for setting up and checking rows behind the engine's back.
    void exec(const std::string &sql) const;
    engine::Value scalar(const std::string &sql) const;       // first column of the first row
    std::int64_t count(const std::string &tableOrView) const; // rows of a table or view

private:
    QTemporaryDir dir_;
    std::string server_; // the connection string of the database on the server; empty for a file
    mutable std::shared_ptr<engine::Database> kept_; // sqlConnection() on a server
};

// Skips the rest of a test that is about the embedded file only (its journal, its locks, its pragmas).
#define SKIP_ON_SERVER()                                                                                     \
    do {                                                                                                     \
        if (TempDatabase::onServer())                                                                        \
            QSKIP("about the embedded file only");                                                           \
    } while (false)
