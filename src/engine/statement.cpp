#include "engine/statement.h"

#include "engine/database.h"
#include "engine/sqlite_backend.h"

namespace engine {

Statement::Statement(Database &db, const std::string &sql) : impl_(db.connection().prepare(sql)) {}

Statement::Statement(Connection &connection, const std::string &sql) : impl_(connection.prepare(sql)) {}

Statement::Statement(Connection &connection, const std::string &sql, ManyRows)
    : impl_(connection.prepareLong(sql)) {}

Statement::Statement(sqlite3 *db, const std::string &sql, const std::string &file)
    : impl_(std::make_unique<SqliteStatement>(db, sql, file)) {}

Statement::~Statement() = default;

std::int64_t Statement::columnKey(int index, std::int64_t none) const {
    const Value value = impl_->column(index);
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    return none;
}

} // namespace engine
