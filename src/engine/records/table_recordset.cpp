/*
 * Adds rows to one keyed base table and reads single columns from it, while holding only keys and
 * never copies of rows. The current row is either "the first row", found on demand as the smallest
 * key while atFirst_ is set, or a key set by moveLast or moveToLastModified. A new row is
 * collected in newRow_ between addNew and update: each setField converts its input to the column's
 * kind and then hands it to assign, and update turns the pending values into one INSERT ...
 * RETURNING the key. field answers from the pending values while a row is being added, and
 * otherwise runs a query by key on every call. close drops the database handle, and from then on
 * each method that calls checkOpen throws kObjectClosed.
 */
#include "engine/records/table_recordset.h"

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/statement.h"
#include "engine/table_info.h"
#include "engine/text/convert.h"

namespace engine {

// Declared with Database, made here with the record sets: the common room names no record set.
std::unique_ptr<Recordset> Database::openRecordset(const std::string &tableName) {
    // The record set holds a shared_ptr to the database, which keeps it alive until close, and it
    // stores the table's description by value in table_.
    return std::make_unique<TableRecordset>(shared_from_this(), tableInfo(tableName));
}

TableRecordset::TableRecordset(std::shared_ptr<Database> db, const TableInfo &table)
    : db_(std::move(db)), table_(table) {
    // Every read and insert addresses rows by the key column, so a keyless table is refused here.
    // On the SQLite backend keyColumn is set only for a primary key declared INTEGER.
    if (table_.keyColumn < 0)
        throw EngineError(err::kCannotUpdate,
                          "La tabla '" + table_.name + "' no tiene clave y no se puede abrir.");
}

void TableRecordset::checkOpen() const {
    // db_ becomes null only through close.
    if (!db_)
        throw EngineError(err::kObjectClosed,
                          "El conjunto de registros de '" + table_.name + "' ya está cerrado.");
}

const ColumnSpec &TableRecordset::columnNamed(const std::string &column) const {
    const int index = table_.find(column);
    if (index < 0)
        throw EngineError(err::kFieldNotFound,
                          "La tabla '" + table_.name + "' no tiene ningún campo '" + column + "'.");
    // The returned reference points into table_.columns and lives as long as this record set.
    return table_.columns[static_cast<size_t>(index)];
}

std::optional<std::int64_t> TableRecordset::keyQuery(const std::string &aggregate) const {
    // For example, "SELECT max("Id") FROM "Clientes"". On an empty table the aggregate yields NULL
    // rather than an int64, so the result is nullopt.
    const std::string key = quoteIdentifier(table_.columns[static_cast<size_t>(table_.keyColumn)].name);
    Statement statement(*db_, "SELECT " + aggregate + "(" + key + ") FROM " + quoteIdentifier(table_.name));
    statement.step();
    const Value value = statement.column(0);
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    return std::nullopt;
}

std::optional<std::int64_t> TableRecordset::currentKey() const {
    // While atFirst_ is set, the first row is looked up again on each call as the smallest key.
    return atFirst_ ? keyQuery("min") : current_;
}

void TableRecordset::addNew() {
    checkOpen();
    adding_ = true;
    // Starting again discards any earlier row that was never stored; the current row does not
    // move.
    newRow_.clear();
}

void TableRecordset::assign(const ColumnSpec &column, Value value) {
    if (!adding_)
        throw EngineError(err::kNoEditInProgress, "No se puede asignar el campo '" + column.name +
                                                      "' sin haber empezado un registro nuevo.");
    // A second assignment to the same column replaces the value in its first position, so each
    // column appears once in newRow_ and the INSERT never names a column twice.
    const int index = table_.find(column.name);
    for (auto &[assigned, old] : newRow_)
        if (assigned == index) {
            old = std::move(value);
            return;
        }
    newRow_.emplace_back(index, std::move(value));
}

void TableRecordset::setField(const std::string &column, const std::string &text) {
    checkOpen();
    const ColumnSpec &columnSpec = columnNamed(column);
    // The conversion runs before assign, so a value that does not convert throws even when no new
    // row has been started.
    assign(columnSpec, convertText(columnSpec, text));
}

void TableRecordset::setField(const std::string &column, std::int64_t number) {
    checkOpen();
    const ColumnSpec &columnSpec = columnNamed(column);
    assign(columnSpec, convertValue(columnSpec, number));
}

void TableRecordset::setFieldDate(const std::string &column, int year, int month, int day) {
    checkOpen();
    const ColumnSpec &columnSpec = columnNamed(column);
    assign(columnSpec, convertDate(columnSpec, year, month, day));
}

std::int64_t TableRecordset::update() {
    checkOpen();
    if (!adding_)
        throw EngineError(err::kNoEditInProgress,
                          "No hay ningún registro nuevo que guardar en '" + table_.name + "'.");
    std::string columns;
    std::string values;
    // Column names and placeholders follow newRow_ order, so the bind index i+1 below matches
    // them. For example, assigning B and then A gives ("B", "A") VALUES (?, ?), with ?1 bound to
    // B.
    for (const auto &[index, value] : newRow_) {
        columns +=
            (columns.empty() ? "" : ", ") + quoteIdentifier(table_.columns[static_cast<size_t>(index)].name);
        values += (values.empty() ? "?" : ", ?");
    }
    const std::string sql =
        "INSERT INTO " + quoteIdentifier(table_.name) +
        (newRow_.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")") + " RETURNING " +
        quoteIdentifier(table_.columns[static_cast<size_t>(table_.keyColumn)].name);
    // One statement is atomic by itself: inside the caller's transaction it needs no savepoint (a round
    // trip each way on a server), outside it gets a transaction of its own, which also tells the engine
    // that the file was written.
    std::optional<Transaction> own;
    if (!db_->inTransaction())
        own.emplace(*db_);
    std::int64_t key = 0;
    {
        Statement insert(*db_, sql);
        for (size_t i = 0; i < newRow_.size(); ++i)
            insert.bind(static_cast<int>(i + 1), newRow_[i].second);
        insert.step();
        key = insert.columnKey(0, 0);
    } // finished before the commit
    if (own)
        own->commit();
    // These steps run only after the insert, and any own commit, have succeeded. On a throw,
    // adding_ and the pending values stay as they were.
    lastModified_ = key;
    adding_ = false;
    newRow_.clear();
    // Only a failed moveLast on an empty table leaves atFirst_ false with no current_.
    if (!atFirst_ && !current_)
        atFirst_ = true; // an empty table's first row is now there
    return key;
}

void TableRecordset::moveToLastModified() {
    checkOpen();
    // lastModified_ is set only by update on this same record set.
    if (!lastModified_)
        throw EngineError(err::kNoCurrentRecord, "Este conjunto de registros de '" + table_.name +
                                                     "' aún no ha guardado ningún registro.");
    adding_ = false;
    newRow_.clear();
    atFirst_ = false;
    current_ = lastModified_;
}

void TableRecordset::moveLast() {
    checkOpen();
    adding_ = false;
    newRow_.clear();
    atFirst_ = false;
    // State is cleared before the query, so on an empty table the throw leaves no current row and
    // atFirst_ false.
    current_ = keyQuery("max");
    if (!current_)
        throw EngineError(err::kNoCurrentRecord, "La tabla '" + table_.name + "' no tiene registros.");
}

Value TableRecordset::field(const std::string &column) const {
    checkOpen();
    const ColumnSpec &columnSpec = columnNamed(column);
    if (adding_) {
        const int index = table_.find(columnSpec.name);
        for (const auto &[assigned, value] : newRow_)
            if (assigned == index)
                return value;
        // A column that was not assigned reads 0 when it is YesNo and null otherwise, whatever
        // default the database would give it.
        return columnSpec.kind == ColumnKind::YesNo ? Value(std::int64_t{0}) : Value();
    }
    const std::optional<std::int64_t> current = currentKey();
    if (!current)
        throw EngineError(err::kNoCurrentRecord, "No hay registro actual en '" + table_.name + "'.");
    const std::string key = quoteIdentifier(table_.columns[static_cast<size_t>(table_.keyColumn)].name);
    Statement read(*db_, "SELECT " + quoteIdentifier(columnSpec.name) + " FROM " +
                             quoteIdentifier(table_.name) + " WHERE " + key + " = ?1");
    read.bind(1, *current);
    // No row means the key no longer exists: the row was deleted by another writer.
    if (!read.step())
        throw rowDeletedElsewhere(table_.name);
    return read.column(0);
}

void TableRecordset::close() {
    // Unlike the other methods, close does not check whether it is open, so a second close changes
    // nothing further.
    adding_ = false;
    newRow_.clear();
    db_.reset();
}

} // namespace engine
