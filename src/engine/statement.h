#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/connection.h"
#include "engine/value.h"

namespace engine {

class Database;

// A prepared statement on any backend, finalized with its owner. Values are always bound, never spliced.
class Statement {
public:
    Statement(Database &db, const std::string &sql);
    Statement(Connection &connection, const std::string &sql);
    struct ManyRows {}; // through Connection::prepareLong
    Statement(Connection &connection, const std::string &sql, ManyRows);
    // A statement a backend prepared itself (sqlite_util.h's prepareOnFile, for the tools' plain files).
    explicit Statement(std::unique_ptr<StatementBackend> prepared);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const Value &value) { impl_->bind(index, value); } // index from 1
    bool step() { return impl_->step(); } // true while there is a row; throws on failure
    void reset() { impl_->reset(); }
    int columnCount() const { return impl_->columnCount(); }
    std::string columnName(int index) const { return impl_->columnName(index); }
    // Where a result column comes from; nullopt for an expression.
    std::optional<ColumnOrigin> columnOrigin(int index) { return impl_->columnOrigin(index); }
    Value column(int index) const { return impl_->column(index); } // index from 0
    // A whole-number column (a key) of the current row; `none` when it holds no value.
    std::int64_t columnKey(int index, std::int64_t none) const;
    std::int64_t changes() const { return impl_->changes(); }

private:
    std::unique_ptr<StatementBackend> impl_;
};

} // namespace engine
