#include "support/temp_database.h"

#include <stdexcept>

#include "data/create_database.h"
#include "data/demo_data.h"
#include "engine/database.h"
#include "engine/sqlite_util.h"

TempDatabase::TempDatabase(Contents contents) {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    data::createDatabase(pathStd());
    if (contents == Contents::Demo)
        data::fillDemo(*open());
}

TempDatabase::~TempDatabase() = default;

QString TempDatabase::path() const {
    return dir_.filePath(QStringLiteral("bd1.mdb"));
}

QString TempDatabase::dir() const {
    return dir_.path();
}

std::shared_ptr<engine::Database> TempDatabase::open() const {
    return engine::Database::open(pathStd());
}

void TempDatabase::exec(const std::string &sql) const {
    const auto db = open();
    engine::execute(db->handle(), sql, db->path());
}

engine::Value TempDatabase::scalar(const std::string &sql) const {
    const auto db = open();
    engine::Statement statement(db->handle(), sql, db->path());
    return statement.step() ? statement.column(0) : engine::Value();
}

std::int64_t TempDatabase::count(const std::string &tableOrView) const {
    return std::get<std::int64_t>(scalar("SELECT count(*) FROM " + engine::quoteIdentifier(tableOrView)));
}
