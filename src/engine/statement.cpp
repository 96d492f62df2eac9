/*
 * Statement forwards each call to a StatementBackend, which a Connection prepares (prepareLong for
 * ManyRows) or a caller hands over ready. The backend is released with the Statement.
 */
#include "engine/statement.h"

namespace engine {

Statement::Statement(Connection &connection, const std::string &sql) : impl_(connection.prepare(sql)) {}

Statement::Statement(Connection &connection, const std::string &sql, ManyRows)
    : impl_(connection.prepareLong(sql)) {}

Statement::Statement(std::unique_ptr<StatementBackend> prepared) : impl_(std::move(prepared)) {}

Statement::~Statement() = default;

// NULL and any value not held as int64, a real 3.0 included, give `none`.
std::int64_t Statement::columnKey(int index, std::int64_t none) const {
    const Value value = impl_->column(index);
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    return none;
}

} // namespace engine
