#include "engine/records/dynaset.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/key_list.h"
#include "engine/statement.h"
#include "engine/table_info.h"
#include "engine/text/convert.h"
#include "engine/text/value_text.h"

namespace engine {

namespace {

constexpr std::int64_t kNoKey = KeyList::kNoKey;
// Pages a little longer than a grid shows: a jump to a far row reads little more than is seen.
constexpr std::int64_t kPageRows = 25;
constexpr size_t kCachedPages = 64;

using Row = std::vector<Value>;

// Equal for the purpose of "did the user change it": numbers compare by value whatever their storage.
bool sameValue(const Value &a, const Value &b) {
    const auto number = [](const Value &v) -> std::optional<double> {
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return static_cast<double>(*i);
        if (const auto *d = std::get_if<double>(&v))
            return *d;
        return std::nullopt;
    };
    const auto x = number(a), y = number(b);
    if (x && y)
        return *x == *y;
    return a == b;
}

int columnIndexOf(const std::vector<ColumnInfo> &columns, const std::string &name) {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

} // namespace

struct Dynaset::Impl {
    // A base table that result columns come from, and the keys of its row in each result row.
    struct BaseTable {
        const TableInfo *info = nullptr;
        int keyResultColumn = -1;             // the result column holding the table's key; -1 if none
        std::vector<int> resultColumns;       // result columns that come from this table
        std::deque<std::int64_t> keys;        // per result row; grows in blocks, never moved as a whole
        std::unique_ptr<Statement> fetchPage; // the key and the columns of up to kPageRows keys at once
    };

    std::shared_ptr<Database> db;
    RecordSource source;
    std::vector<ColumnInfo> columns;
    std::vector<int> tableOf;              // per result column: index into tables, -1 for an expression
    std::vector<const ColumnSpec *> specs; // per result column: its base column, nullptr for an expression
    std::vector<BaseTable> tables;
    std::unique_ptr<KeyList>
        keyList; // a counted queue's keys, from one snapshot; rows stored here follow in BaseTable::keys
    Dynaset::KeyReading keyReading = Dynaset::KeyReading::Now;
    bool updatable = false;    // keys of every base table at hand: rows fetched and written by key
    std::vector<Row> snapshot; // otherwise: every row read once, read only

    std::int64_t rows = 0;
    std::int64_t current = -1;
    bool adding = false;
    std::int64_t beforeAdd = -1;
    std::map<int, Value> edits; // result column -> converted value

    std::unordered_map<std::int64_t, std::vector<Row>> pages;
    std::list<std::int64_t> pageOrder; // most recently used first

    void describe(Statement &statement);
    Statement prepareSource();
    void checkOrder() const;
    void loadKeys(Statement &statement);
    std::optional<std::vector<std::string>> keyNames() const;
    bool loadKeysQuickly();
    bool readsKeys(Statement &keys) const;
    bool listKeys();
    std::int64_t key(size_t table, std::int64_t index);
    void prepareFetches();
    const Row &row(std::int64_t index);
    void reread(std::int64_t index);
    Row fetchRow(std::int64_t index);
    std::vector<Row> fetchRows(std::int64_t first, std::int64_t end);
    Value defaultValue(int column) const;
    Value currentValue(int column);
    void checkColumn(int column) const;
    void checkUpdatable() const;
    // The column an edit of the current (or new) row goes to; throws when there is none to write.
    const ColumnSpec &editedColumn(int column) const;
    void stage(int column, Value value);
    void dropNewRow();
    void forgetPages();
    void writeEdits();
    std::int64_t insertNewRow();
    void appendRow(int table, std::int64_t key);
};

Dynaset::Dynaset(std::shared_ptr<Database> db, RecordSource source) : d(std::make_unique<Impl>()) {
    d->db = std::move(db);
    d->source = std::move(source);
    requery();
}

Dynaset::~Dynaset() = default;

void Dynaset::Impl::describe(Statement &statement) {
    columns.clear();
    tableOf.clear();
    specs.clear();
    tables.clear();
    for (int i = 0; i < statement.columnCount(); ++i) {
        ColumnInfo info;
        info.name = statement.columnName(i);
        const std::optional<ColumnOrigin> origin = statement.columnOrigin(i);
        int tableIndex = -1;
        const ColumnSpec *columnSpec = nullptr;
        if (origin) {
            const TableInfo &base = db->tableInfo(origin->table);
            const int column = base.find(origin->column);
            if (column >= 0) {
                columnSpec = &base.columns[static_cast<size_t>(column)];
                for (size_t t = 0; t < tables.size(); ++t)
                    if (tables[t].info == &base)
                        tableIndex = static_cast<int>(t);
                if (tableIndex < 0) {
                    tableIndex = static_cast<int>(tables.size());
                    tables.push_back(BaseTable{&base, -1, {}, {}, nullptr});
                }
                BaseTable &owner = tables[static_cast<size_t>(tableIndex)];
                owner.resultColumns.push_back(i);
                if (column == base.keyColumn && owner.keyResultColumn < 0)
                    owner.keyResultColumn = i;
                info.baseTable = base.name;
                info.baseColumn = columnSpec->name;
                info.kind = columnSpec->kind;
                info.maxLength = columnSpec->maxLength;
            }
        }
        columns.push_back(info);
        tableOf.push_back(tableIndex);
        specs.push_back(columnSpec);
    }
    updatable = !tables.empty();
    for (int t : tableOf)
        updatable = updatable && t >= 0;
    for (const BaseTable &table : tables)
        updatable = updatable && table.keyResultColumn >= 0;
}

// Whether a statement's columns are the keys of the base tables, one per table in their order.
bool Dynaset::Impl::readsKeys(Statement &keys) const {
    if (keys.columnCount() != static_cast<int>(tables.size()))
        return false;
    for (size_t t = 0; t < tables.size(); ++t) {
        const std::optional<ColumnOrigin> origin = keys.columnOrigin(static_cast<int>(t));
        const TableInfo &info = *tables[t].info;
        if (!origin || info.keyColumn < 0 || !sameName(origin->table, info.name) ||
            !sameName(origin->column, info.columns[static_cast<size_t>(info.keyColumn)].name))
            return false;
    }
    return true;
}

// The names of the result columns holding the tables' keys, in table order, when no other result
// column has such a name (so that a statement can name them); otherwise nullopt.
std::optional<std::vector<std::string>> Dynaset::Impl::keyNames() const {
    std::vector<std::string> names;
    for (const BaseTable &table : tables) {
        const std::string &name = columns[static_cast<size_t>(table.keyResultColumn)].name;
        const auto sameNamed = std::count_if(columns.begin(), columns.end(), [&](const ColumnInfo &column) {
            return sameName(column.name, name);
        });
        if (sameNamed != 1)
            return std::nullopt;
        names.push_back(name);
    }
    return names;
}

// A queue whose length the database keeps in recuentos takes its keys from one snapshot read in the
// background (KeyList), in its order, which ends in a key and so stands the same read forwards and
// backwards. False for any other source, which loads all its keys at once.
bool Dynaset::Impl::listKeys() {
    const auto keys = keyNames();
    if (source.countedAs().empty() || source.key().empty() || !keys)
        return false;
    const Backend backend = db->backend();
    const std::string ascending = source.select(*keys, backend);
    // Each row of a queue is a row of one of its tables, so none has more rows than the largest key
    // of its tables: read from the keys' indexes at once.
    std::string bound = "SELECT max(n) FROM (SELECT 0 AS n";
    for (const BaseTable &table : tables) {
        if (table.info->keyColumn < 0)
            return false;
        bound += " UNION ALL SELECT max(" +
                 quoteIdentifier(table.info->columns[static_cast<size_t>(table.info->keyColumn)].name) +
                 ") FROM " + quoteIdentifier(table.info->name);
    }
    bound += ") AS claves";
    KeyList::Queries queries{"SELECT filas, (" + bound + ") FROM recuentos WHERE vista = ?1",
                             source.countedAs(),
                             "SELECT count(*) FROM (" + ascending + ") AS cola",
                             ascending,
                             ascending + " LIMIT ?1 OFFSET ?2",
                             source.select(*keys, backend, true) + " LIMIT ?1 OFFSET ?2"};
    try {
        Statement check(*db, queries.ascending);
        if (!readsKeys(check))
            return false;
        keyList = std::make_unique<KeyList>(db->connection().openAnother(), tables.size(), std::move(queries),
                                            keyReading == Dynaset::KeyReading::Now);
    } catch (const EngineError &) {
        return false; // a queue whose length the file does not keep: read as any other source
    }
    rows = keyList->size();
    return true;
}

std::int64_t Dynaset::Impl::key(size_t table, std::int64_t index) {
    const std::int64_t listed = keyList ? keyList->size() : 0;
    if (index < listed)
        return keyList->at(index)[table];
    return tables[table].keys[static_cast<size_t>(index - listed)];
}

// The keys alone, in the record source's order, so that SQLite can answer from an index without
// reading the rows. Only when the statement reads the very same key columns; otherwise false.
bool Dynaset::Impl::loadKeysQuickly() {
    const auto names = keyNames();
    if (!names)
        return false;
    std::unique_ptr<Statement> keys;
    try {
        keys = std::make_unique<Statement>(*db, source.select(*names, db->backend()));
    } catch (const EngineError &) {
        return false;
    }
    if (!readsKeys(*keys))
        return false;
    while (keys->step())
        for (size_t t = 0; t < tables.size(); ++t)
            tables[t].keys.push_back(keys->columnKey(static_cast<int>(t), kNoKey));
    return true;
}

void Dynaset::Impl::loadKeys(Statement &statement) {
    if (updatable && listKeys()) {
        // rows counted by the database; keys read when their page is first wanted
    } else if (updatable && loadKeysQuickly()) {
        rows = tables.empty() ? 0 : static_cast<std::int64_t>(tables.front().keys.size());
    } else if (updatable) {
        while (statement.step())
            for (BaseTable &table : tables)
                table.keys.push_back(statement.columnKey(table.keyResultColumn, kNoKey));
        rows = tables.empty() ? 0 : static_cast<std::int64_t>(tables.front().keys.size());
    } else {
        while (statement.step()) {
            Row values;
            for (int i = 0; i < statement.columnCount(); ++i)
                values.push_back(statement.column(i));
            snapshot.push_back(std::move(values));
        }
        rows = static_cast<std::int64_t>(snapshot.size());
    }
    statement.reset();
    prepareFetches();
}

void Dynaset::Impl::prepareFetches() {
    if (!updatable) // then some table has no key to fetch by
        return;
    std::string marks;
    for (std::int64_t i = 1; i <= kPageRows; ++i)
        marks += (i > 1 ? ", ?" : "?") + std::to_string(i);
    for (BaseTable &table : tables) {
        const std::string key =
            quoteIdentifier(table.info->columns[static_cast<size_t>(table.info->keyColumn)].name);
        std::string select = "SELECT " + key;
        for (int column : table.resultColumns)
            select += ", " + quoteIdentifier(specs[static_cast<size_t>(column)]->name);
        table.fetchPage =
            std::make_unique<Statement>(*db, select + " FROM " + quoteIdentifier(table.info->name) +
                                                 " WHERE " + key + " IN (" + marks + ")");
    }
}

void Dynaset::requery(KeyReading reading) {
    // A source that cannot run leaves the rows as they were: the user keeps the current row.
    Statement statement = d->prepareSource();
    d->edits.clear();
    d->adding = false;
    d->forgetPages();
    d->snapshot.clear();
    // The keys read before are no longer wanted: their reader is told to stop and never waited for
    // (a thread at the lowest priority, or a server that stopped answering).
    d->keyList.reset();
    d->keyReading = reading;
    d->rows = 0;
    d->current = -1;
    d->describe(statement);
    d->checkOrder();
    d->loadKeys(statement);
    d->current = d->rows > 0 ? 0 : -1;
}

int Dynaset::columnCount() const {
    return static_cast<int>(d->columns.size());
}

const ColumnInfo &Dynaset::column(int index) const {
    d->checkColumn(index);
    return d->columns[static_cast<size_t>(index)];
}

int Dynaset::columnIndex(const std::string &name) const {
    return columnIndexOf(d->columns, name);
}

std::int64_t Dynaset::recordCount() const {
    return d->rows;
}

std::int64_t Dynaset::absolutePosition() const {
    return d->adding ? -1 : d->current;
}

bool Dynaset::hasCurrent() const {
    return d->adding || d->current >= 0;
}

bool Dynaset::isNewRow() const {
    return d->adding;
}

void Dynaset::move(std::int64_t position) {
    if (position < 0 || position >= d->rows)
        throw EngineError(err::kNoCurrentRecord, "No hay ningún registro en la posición " +
                                                     std::to_string(position + 1) + " (hay " +
                                                     std::to_string(d->rows) + ").");
    d->dropNewRow();
    d->edits.clear();
    d->current = position;
    d->reread(position);
}

void Dynaset::readKeys() {
    if (d->keyList)
        d->keyList->start();
}

void Dynaset::loadAllKeys() {
    if (d->keyList)
        d->keyList->waitUntilComplete();
}

void Dynaset::moveFirst() {
    if (d->rows > 0)
        move(0);
}

void Dynaset::moveLast() {
    if (d->rows > 0)
        move(d->rows - 1);
}

// A server refuses an unknown order column as it prepares; told, as on the file, as the missing field.
Statement Dynaset::Impl::prepareSource() {
    try {
        return Statement(*db, source.sql(db->backend()));
    } catch (const EngineError &error) {
        if (error.number() != err::kObjectNotFound || source.order().empty())
            throw;
        Statement unordered(*db, RecordSource(source.from()).sql(db->backend()));
        describe(unordered);
        checkOrder();
        throw;
    }
}

// SQLite reads a double-quoted name that is no column as a text, which would sort nothing: an order
// column must be one of the source's.
void Dynaset::Impl::checkOrder() const {
    for (const std::string &name : source.orderNames())
        if (columnIndexOf(columns, name) < 0)
            throw EngineError(err::kFieldNotFound, "El origen de registros '" + source.from() +
                                                       "' no tiene el campo '" + name + "'.");
}

void Dynaset::Impl::checkColumn(int column) const {
    if (column < 0 || column >= static_cast<int>(columns.size()))
        throw EngineError(err::kFieldNotFound,
                          "El origen de registros no tiene el campo número " + std::to_string(column) + ".");
}

void Dynaset::Impl::forgetPages() {
    pages.clear();
    pageOrder.clear();
}

Row Dynaset::Impl::fetchRow(std::int64_t index) {
    return fetchRows(index, index + 1).front();
}

// Rows first..end-1 with one statement per base table, not one per row: on a server each statement is
// a round trip. A key may stand in several rows (a client beside each of its contracts).
std::vector<Row> Dynaset::Impl::fetchRows(std::int64_t first, std::int64_t end) {
    if (!updatable)
        return {snapshot.begin() + first, snapshot.begin() + end};
    std::vector<Row> fetched(static_cast<size_t>(end - first), Row(columns.size()));
    for (BaseTable &table : tables) {
        std::unordered_map<std::int64_t, std::vector<size_t>> rowsOfKey;
        int bound = 0;
        for (std::int64_t i = first; i < end; ++i) {
            const std::int64_t rowKey = key(static_cast<size_t>(&table - tables.data()), i);
            if (rowKey == kNoKey)
                continue;
            auto &places = rowsOfKey[rowKey];
            if (places.empty())
                table.fetchPage->bind(++bound, rowKey);
            places.push_back(static_cast<size_t>(i - first));
        }
        if (bound == 0)
            continue;
        while (bound < kPageRows)
            table.fetchPage->bind(++bound, Value());
        while (table.fetchPage->step()) { // a row deleted meanwhile by someone else shows no values
            const auto places = rowsOfKey.find(table.fetchPage->columnKey(0, kNoKey));
            if (places == rowsOfKey.end())
                continue;
            for (size_t place : places->second)
                for (size_t j = 0; j < table.resultColumns.size(); ++j)
                    fetched[place][static_cast<size_t>(table.resultColumns[j])] =
                        table.fetchPage->column(static_cast<int>(j + 1));
        }
        table.fetchPage->reset();
    }
    return fetched;
}

const Row &Dynaset::Impl::row(std::int64_t index) {
    const std::int64_t page = index / kPageRows;
    auto found = pages.find(page);
    if (found == pages.end()) {
        if (pages.size() >= kCachedPages) {
            pages.erase(pageOrder.back());
            pageOrder.pop_back();
        }
        const std::int64_t first = page * kPageRows;
        const ReadSnapshot oneRead(*db);
        found = pages.emplace(page, fetchRows(first, std::min(rows, first + kPageRows))).first;
        pageOrder.push_front(page);
    } else if (pageOrder.front() != page) {
        pageOrder.remove(page);
        pageOrder.push_front(page);
    }
    return found->second[static_cast<size_t>(index - page * kPageRows)];
}

// The row that becomes current shows what it holds now, though its page was read earlier.
void Dynaset::Impl::reread(std::int64_t index) {
    const auto found = pages.find(index / kPageRows);
    if (found == pages.end())
        return;
    const ReadSnapshot oneRead(*db);
    found->second[static_cast<size_t>(index % kPageRows)] = fetchRow(index);
}

Value Dynaset::Impl::defaultValue(int column) const {
    const ColumnSpec *columnSpec = specs[static_cast<size_t>(column)];
    return columnSpec && columnSpec->kind == ColumnKind::YesNo ? Value(std::int64_t{0}) : Value();
}

Value Dynaset::Impl::currentValue(int column) {
    const auto edit = edits.find(column);
    if (edit != edits.end())
        return edit->second;
    if (adding)
        return defaultValue(column);
    if (current < 0)
        throw EngineError(err::kNoCurrentRecord, "No hay registro actual.");
    return row(current)[static_cast<size_t>(column)];
}

Value Dynaset::value(std::int64_t rowIndex, int column) {
    d->checkColumn(column);
    if (rowIndex < 0 || rowIndex >= d->rows)
        throw EngineError(err::kNoCurrentRecord,
                          "No hay ningún registro en la posición " + std::to_string(rowIndex + 1) + ".");
    if (!d->adding && rowIndex == d->current)
        return d->currentValue(column);
    return d->row(rowIndex)[static_cast<size_t>(column)];
}

std::optional<std::int64_t> Dynaset::currentKey(int column) {
    d->checkColumn(column);
    const int table = d->tableOf[static_cast<size_t>(column)];
    if (d->adding || d->current < 0 || table < 0 || !d->updatable)
        return std::nullopt;
    const std::int64_t key = d->key(static_cast<size_t>(table), d->current);
    return key == kNoKey ? std::nullopt : std::optional<std::int64_t>(key);
}

Value Dynaset::current(int column) {
    d->checkColumn(column);
    return d->currentValue(column);
}

void Dynaset::Impl::checkUpdatable() const {
    if (!updatable)
        throw EngineError(err::kCannotUpdate,
                          "Los registros de este origen no se pueden modificar: " + source.from());
}

// A value equal to what the row already holds is no change: a bound box handing back what it shows
// neither edits the row nor makes a blank new row worth keeping.
void Dynaset::Impl::stage(int column, Value value) {
    if (sameValue(value, adding ? defaultValue(column) : row(current)[static_cast<size_t>(column)]))
        edits.erase(column);
    else
        edits[column] = std::move(value);
}

const ColumnSpec &Dynaset::Impl::editedColumn(int column) const {
    checkColumn(column);
    checkUpdatable();
    if (!adding && current < 0)
        throw EngineError(err::kNoCurrentRecord, "No hay registro actual en el que escribir '" +
                                                     columns[static_cast<size_t>(column)].name + "'.");
    return *specs[static_cast<size_t>(column)];
}

void Dynaset::setValue(int column, const std::string &text) {
    const ColumnSpec &columnSpec = d->editedColumn(column);
    if (columnSpec.kind == ColumnKind::Counter && text == valueText(d->currentValue(column)))
        return;
    d->stage(column, convertText(columnSpec, text, EmptyText::NoValue));
}

void Dynaset::setValue(int column, const Value &value) {
    const ColumnSpec &columnSpec = d->editedColumn(column);
    if (columnSpec.kind == ColumnKind::Counter && sameValue(value, d->currentValue(column)))
        return;
    d->stage(column, convertValue(columnSpec, value, EmptyText::NoValue));
}

bool Dynaset::hasPendingEdits() const {
    return !d->edits.empty();
}

void Dynaset::Impl::writeEdits() {
    std::map<int, std::vector<std::pair<int, const Value *>>> byTable;
    for (const auto &[column, value] : edits)
        byTable[tableOf[static_cast<size_t>(column)]].emplace_back(column, &value);
    for (const auto &[tableIndex, changes] : byTable) {
        const BaseTable &table = tables[static_cast<size_t>(tableIndex)];
        const std::int64_t rowKey = key(static_cast<size_t>(tableIndex), current);
        if (rowKey == kNoKey)
            throw EngineError(err::kCannotUpdate,
                              "Este registro no tiene fila en la tabla '" + table.info->name + "'.");
        std::string sets;
        for (const auto &change : changes)
            sets += (sets.empty() ? "" : ", ") +
                    quoteIdentifier(specs[static_cast<size_t>(change.first)]->name) + " = ?";
        const std::string keyName =
            quoteIdentifier(table.info->columns[static_cast<size_t>(table.info->keyColumn)].name);
        Statement update(*db, "UPDATE " + quoteIdentifier(table.info->name) + " SET " + sets + " WHERE " +
                                  keyName + " = ?");
        int index = 1;
        for (const auto &change : changes)
            update.bind(index++, *change.second);
        update.bind(index, rowKey);
        update.step();
        if (update.changes() == 0)
            throw rowDeletedElsewhere(table.info->name);
    }
}

std::int64_t Dynaset::Impl::insertNewRow() {
    int tableIndex = -1;
    for (const auto &edit : edits) {
        const int owner = tableOf[static_cast<size_t>(edit.first)];
        if (tableIndex >= 0 && owner != tableIndex)
            throw EngineError(
                err::kCannotUpdate,
                "Un registro nuevo sólo puede llevar datos de una tabla; aquí se han escrito datos de '" +
                    tables[static_cast<size_t>(tableIndex)].info->name + "' y de '" +
                    tables[static_cast<size_t>(owner)].info->name + "'.");
        tableIndex = owner;
    }
    const BaseTable &table = tables[static_cast<size_t>(tableIndex)];
    std::string names, marks;
    for (const auto &edit : edits) {
        names += (names.empty() ? "" : ", ") + quoteIdentifier(specs[static_cast<size_t>(edit.first)]->name);
        marks += marks.empty() ? "?" : ", ?";
    }
    Statement insert(
        *db, "INSERT INTO " + quoteIdentifier(table.info->name) + " (" + names + ") VALUES (" + marks +
                 ") RETURNING " +
                 quoteIdentifier(table.info->columns[static_cast<size_t>(table.info->keyColumn)].name));
    int index = 1;
    for (const auto &edit : edits)
        insert.bind(index++, edit.second);
    insert.step();
    return insert.columnKey(0, kNoKey);
}

// The stored new row joins the end of the record set, with the keys of the rows it links to.
void Dynaset::Impl::appendRow(int tableIndex, std::int64_t key) {
    const TableInfo &inserted = *tables[static_cast<size_t>(tableIndex)].info;
    for (size_t t = 0; t < tables.size(); ++t) {
        std::int64_t rowKey = static_cast<int>(t) == tableIndex ? key : kNoKey;
        for (const TableInfo::Link &link : inserted.links) {
            if (rowKey != kNoKey || !sameName(link.table, tables[t].info->name))
                continue;
            Statement read(
                *db, "SELECT " + quoteIdentifier(link.column) + " FROM " + quoteIdentifier(inserted.name) +
                         " WHERE " +
                         quoteIdentifier(inserted.columns[static_cast<size_t>(inserted.keyColumn)].name) +
                         " = ?1");
            read.bind(1, key);
            if (read.step()) {
                const Value linked = read.column(0);
                if (const auto *number = std::get_if<std::int64_t>(&linked))
                    rowKey = *number;
            }
        }
        tables[t].keys.push_back(rowKey);
    }
    ++rows;
}

void Dynaset::update() {
    if (d->edits.empty()) {
        d->dropNewRow();
        return;
    }
    d->checkUpdatable();
    if (!d->adding && d->current < 0)
        throw EngineError(err::kNoCurrentRecord, "No hay registro actual que guardar.");
    Transaction transaction(*d->db);
    if (d->adding) {
        int tableIndex = d->tableOf[static_cast<size_t>(d->edits.begin()->first)];
        const std::int64_t key = d->insertNewRow();
        transaction.commit();
        d->appendRow(tableIndex, key);
        d->adding = false;
        d->current = d->rows - 1;
    } else {
        d->writeEdits();
        transaction.commit();
    }
    d->edits.clear();
    d->forgetPages();
}

void Dynaset::requireCurrentRow() {
    if (d->adding || d->current < 0 || !d->updatable)
        return;
    Row fresh;
    {
        const ReadSnapshot oneRead(*d->db);
        fresh = d->fetchRow(d->current);
    }
    for (size_t t = 0; t < d->tables.size(); ++t)
        if (d->key(t, d->current) != kNoKey &&
            std::holds_alternative<std::monostate>(fresh[static_cast<size_t>(d->tables[t].keyResultColumn)]))
            throw rowDeletedElsewhere(d->tables[t].info->name);
}

void Dynaset::cancelUpdate() {
    d->edits.clear();
    d->dropNewRow();
}

void Dynaset::Impl::dropNewRow() {
    if (!adding)
        return;
    adding = false;
    edits.clear();
    current = beforeAdd < rows ? beforeAdd : rows - 1;
}

void Dynaset::addNew() {
    d->checkUpdatable();
    d->dropNewRow();
    d->edits.clear();
    d->beforeAdd = d->current;
    d->adding = true;
}

void Dynaset::remove(std::int64_t rowIndex) {
    d->checkUpdatable();
    if (rowIndex < 0 || rowIndex >= d->rows)
        throw EngineError(err::kNoCurrentRecord,
                          "No hay ningún registro en la posición " + std::to_string(rowIndex + 1) + ".");
    d->dropNewRow();
    // Through a join, only the rows that no other table of the row links to go (the contract, not its
    // client).
    std::vector<size_t> targets;
    std::vector<std::int64_t> keys;
    for (size_t t = 0; t < d->tables.size(); ++t)
        keys.push_back(d->key(t, rowIndex));
    for (size_t t = 0; t < d->tables.size(); ++t) {
        if (keys[t] == kNoKey)
            continue;
        bool linkedTo = false;
        for (const auto &other : d->tables)
            for (const TableInfo::Link &link : other.info->links)
                linkedTo = linkedTo ||
                           (other.info != d->tables[t].info && sameName(link.table, d->tables[t].info->name));
        if (!linkedTo)
            targets.push_back(t);
    }
    Transaction transaction(*d->db);
    for (size_t t : targets) {
        const TableInfo &info = *d->tables[t].info;
        Statement remove(*d->db, "DELETE FROM " + quoteIdentifier(info.name) + " WHERE " +
                                     quoteIdentifier(info.columns[static_cast<size_t>(info.keyColumn)].name) +
                                     " = ?1");
        remove.bind(1, keys[t]);
        remove.step();
    }
    transaction.commit();
    const std::int64_t listed = d->keyList ? d->keyList->size() : 0;
    if (rowIndex < listed) {
        d->keyList->erase(rowIndex);
    } else {
        const std::int64_t from = rowIndex - listed;
        for (auto &table : d->tables)
            table.keys.erase(table.keys.begin() + from);
    }
    --d->rows;
    d->forgetPages();
    if (d->current == rowIndex)
        d->edits.clear();
    if (d->current > rowIndex || d->current >= d->rows)
        --d->current;
}

} // namespace engine
