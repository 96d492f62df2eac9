#pragma once
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/value.h"
#include "support/engine_values.h"

namespace engine {
class Database;
}

// A fresh database file "bd1.mdb" with the agency's schema in its own temporary folder, removed with
// the object. With Contents::Demo it also holds the demo set, which puts entries in every queue.
class TempDatabase {
public:
    enum class Contents { Empty, Demo };
    explicit TempDatabase(Contents contents = Contents::Empty);
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    QString path() const; // absolute path of bd1.mdb
    QString dir() const;  // its folder, e.g. to make it the current directory
    std::string pathStd() const { return path().toStdString(); }

    // A new engine connection to the file.
    std::shared_ptr<engine::Database> open() const;

    // Plain SQL on a connection of its own, for setting up and checking rows behind the engine's back.
    void exec(const std::string &sql) const;
    engine::Value scalar(const std::string &sql) const;       // first column of the first row
    std::int64_t count(const std::string &tableOrView) const; // rows of a table or view

private:
    QTemporaryDir dir_;
};
