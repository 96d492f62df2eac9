#include "engine/postgres/postgres_backend.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>

#include "engine/engine_error.h"
#include "engine/postgres/connection_string.h"
#include "engine/postgres/libpq_library.h"
#include "engine/postgres/pg_errors.h"
#include "engine/schema_version.h"
#include "engine/statement.h"
#include "engine/table_info.h"

namespace engine {

namespace {

// Type numbers of the server's built-in types (pg_type.oid), fixed across versions.
constexpr Oid kBoolean = 16, kBigint = 20, kSmallint = 21, kInteger = 23, kReal = 700, kDouble = 701,
              kNumeric = 1700;

// The engine writes ?1, ?2... or ? for values; the server reads $1, $2...
std::string dollarPlaceholders(const std::string &sql) {
    std::string out;
    int next = 1;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            size_t end = i + 1;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
                ++end;
            out += '$' + (end > i + 1 ? sql.substr(i + 1, end - i - 1) : std::to_string(next));
            ++next;
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::string field(const PGresult *result, int code) {
    const char *text = result ? libpq().PQresultErrorField(result, code) : nullptr;
    return text ? text : "";
}

std::string textOf(const Value &value) {
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&value)) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
        return std::string(buffer, end);
    }
    return std::get<std::string>(value);
}

// A numeric as the file gives it: a whole number when it has no fraction, else a real number.
Value numericValue(const char *text) {
    const std::string s(text);
    double real = 0;
    std::from_chars(s.data(), s.data() + s.size(), real);
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), whole);
    const bool fractionZero =
        *end == '.' && s.find_first_not_of('0', static_cast<size_t>(end - s.data()) + 1) == std::string::npos;
    if (ec == std::errc() && (end == s.data() + s.size() || fractionZero))
        return whole;
    return real;
}

struct ResultHolder {
    PGresult *result;
    ~ResultHolder() { libpq().PQclear(result); }
};

// Ends a transaction when it goes out of scope, however the statement that ends it went.
struct Ends {
    bool &open;
    ~Ends() { open = false; }
};

// Marks an exchange under way for as long as it lasts.
struct UnderWay {
    std::atomic<bool> &flag;
    UnderWay(std::atomic<bool> &f, bool value) : flag(f) { flag = value; }
    ~UnderWay() { flag = false; }
};

} // namespace

// --- statements ---------------------------------------------------------------------------------

PostgresStatement::PostgresStatement(PostgresConnection &connection, std::string sql, bool inBatches)
    : connection_(connection), sql_(dollarPlaceholders(sql)), inBatches_(inBatches) {
    connection_.preparedName(sql_); // a wrong statement fails here, as with the file
}

PostgresStatement::~PostgresStatement() {
    // A cursor still open ends with its transaction: no round trip here, where a reader is being stopped.
    clearResult();
    libpq().PQclear(described_);
}

// Small batches: a page wanted meanwhile on the same connection (the last one, say) waits for at most
// one of them; a thousand keys is some 0.3 ms of the server's time.
constexpr int kBatchRows = 1000;

void PostgresStatement::fetch() {
    clearResult();
    const std::string sql = "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + cursor_;
    result_ = connection_.exchange([&] { return libpq().PQexec(connection_.conn_, sql.c_str()); }, false);
    more_ = libpq().PQntuples(result_) == kBatchRows;
}

// Never throws: a cursor left open would end with its transaction anyway.
void PostgresStatement::closeCursor() {
    if (cursor_.empty())
        return;
    std::lock_guard lock(connection_.mutex_);
    if (connection_.transactionOpen_ && libpq().PQstatus(connection_.conn_) == CONNECTION_OK)
        libpq().PQclear(libpq().PQexec(connection_.conn_, ("CLOSE " + cursor_).c_str()));
    cursor_.clear();
}

void PostgresStatement::clearResult() {
    libpq().PQclear(result_);
    result_ = nullptr;
    row_ = -1;
}

void PostgresStatement::bind(int index, const Value &value) {
    if (index < 1)
        throw EngineError(err::kInternal, "Número de valor no válido: " + std::to_string(index) + ".");
    if (values_.size() < static_cast<size_t>(index))
        values_.resize(static_cast<size_t>(index));
    values_[static_cast<size_t>(index - 1)] =
        isNull(value) ? std::nullopt : std::optional<std::string>(textOf(value));
}

bool PostgresStatement::step() {
    if (result_ && more_ && row_ + 1 >= libpq().PQntuples(result_)) {
        fetch();
        return ++row_ < libpq().PQntuples(result_);
    }
    if (!result_) {
        std::vector<const char *> texts;
        for (const auto &value : values_)
            texts.push_back(value ? value->c_str() : nullptr);
        // A cursor lives only inside a transaction; outside one the whole result is read.
        if (inBatches_ && connection_.inTransaction()) {
            std::lock_guard lock(connection_.mutex_);
            cursor_ = "brezo_cursor" + std::to_string(++connection_.nextName_);
            ResultHolder declared{connection_.exchange([&] {
                const std::string sql = "DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql_;
                return libpq().PQexecParams(connection_.conn_, sql.c_str(), static_cast<int>(texts.size()),
                                            nullptr, texts.data(), nullptr, nullptr, 0);
            })};
            fetch();
            return ++row_ < libpq().PQntuples(result_);
        }
        result_ = connection_.exchange([&] {
            const std::string name = connection_.preparedName(sql_);
            return libpq().PQexecPrepared(connection_.conn_, name.c_str(), static_cast<int>(texts.size()),
                                          texts.data(), nullptr, nullptr, 0);
        });
        row_ = -1;
    }
    ++row_;
    return row_ < libpq().PQntuples(result_);
}

void PostgresStatement::reset() {
    closeCursor();
    clearResult();
    more_ = false;
    values_.clear();
}

pg_result *PostgresStatement::description() const {
    if (result_)
        return result_;
    if (!described_)
        described_ = connection_.exchange([this] {
            const std::string name = connection_.preparedName(sql_);
            return libpq().PQdescribePrepared(connection_.conn_, name.c_str());
        });
    return described_;
}

int PostgresStatement::columnCount() const {
    return libpq().PQnfields(description());
}

std::string PostgresStatement::columnName(int index) const {
    const char *name = libpq().PQfname(description(), index);
    return name ? name : "";
}

std::optional<ColumnOrigin> PostgresStatement::columnOrigin(int index) {
    const PGresult *result = description();
    return connection_.origin(libpq().PQftable(result, index), libpq().PQftablecol(result, index));
}

Value PostgresStatement::column(int index) const {
    if (!result_ || row_ < 0 || row_ >= libpq().PQntuples(result_) ||
        libpq().PQgetisnull(result_, row_, index))
        return std::monostate{};
    const char *text = libpq().PQgetvalue(result_, row_, index);
    switch (libpq().PQftype(result_, index)) {
    case kBoolean:
        return std::int64_t{text[0] == 't' ? 1 : 0};
    case kBigint:
    case kSmallint:
    case kInteger:
        return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
    case kReal:
    case kDouble:
        return std::strtod(text, nullptr);
    case kNumeric:
        return numericValue(text);
    default:
        return std::string(text, static_cast<size_t>(libpq().PQgetlength(result_, row_, index)));
    }
}

std::int64_t PostgresStatement::changes() const {
    const char *count = result_ ? libpq().PQcmdTuples(result_) : "";
    return *count ? std::strtoll(count, nullptr, 10) : 0;
}

// --- the connection -----------------------------------------------------------------------------

std::string PostgresConnection::serverName(const std::string &connectionString) {
    std::map<std::string, std::string> parts;
    if (PQconninfoOption *options = libpq().PQconninfoParse(connectionString.c_str(), nullptr)) {
        for (PQconninfoOption *option = options; option->keyword; ++option)
            if (option->val)
                parts[option->keyword] = option->val;
        libpq().PQconninfoFree(options);
    }
    if (parts.count("service") && !parts.count("host"))
        return "service=" + parts["service"];
    std::string name = parts.count("dbname") ? parts["dbname"] : "";
    name += "@" + (parts.count("host") ? parts["host"] : std::string("localhost"));
    if (parts.count("port"))
        name += ":" + parts["port"];
    return name;
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const std::string &connectionString) {
    std::unique_ptr<PostgresConnection> connection = connect(connectionString);
    connection->checkIdentity();
    return connection;
}

std::unique_ptr<PostgresConnection> PostgresConnection::connect(const std::string &connectionString) {
    // Ours come after the caller's string (expanded from dbname), so they hold; the timeout only
    // where the string gives none, and verified TLS only across a network and where it sets no sslmode.
    const bool verify = planConnection(connectionString).addVerify;
    const char *keywords[] = {"connect_timeout", "dbname", "application_name", "client_encoding", "options",
                              "sslmode",         nullptr};
    const char *values[] = {"5",
                            connectionString.c_str(),
                            "brezo98",
                            "UTF8",
                            "-c DateStyle=ISO,YMD -c lock_timeout=5s -c search_path=public",
                            verify ? "verify-full" : nullptr,
                            nullptr};
    PGconn *conn = libpq().PQconnectdbParams(keywords, values, 1);
    std::unique_ptr<PostgresConnection> connection(new PostgresConnection(connectionString, conn));
    libpq().PQsetNoticeReceiver(conn, &PostgresConnection::noticed, connection.get());
    if (libpq().PQstatus(conn) != CONNECTION_OK)
        connection->fail(nullptr);
    connection->keepCancel();
    return connection;
}

namespace {

std::unique_ptr<Connection> openPostgresConnection(const std::string &connectionString) {
    return PostgresConnection::open(connectionString);
}

std::unique_ptr<Connection> reachPostgresServer(const std::string &connectionString) {
    return PostgresConnection::connect(connectionString);
}

Reach reachOfServer(const std::string &connectionString) {
    const ConnectionPlan plan = planConnection(connectionString);
    return {describe(plan), plan.link == ServerLink::Unverified};
}

} // namespace

const BackendEntry &postgresBackend() {
    static const BackendEntry entry{Backend::postgresServer, &openPostgresConnection, &reachPostgresServer,
                                    &reachOfServer};
    return entry;
}

PostgresConnection::PostgresConnection(std::string connectionString, pg_conn *conn)
    : connectionString_(std::move(connectionString)), name_(serverName(connectionString_)), conn_(conn) {}

PostgresConnection::~PostgresConnection() {
    libpq().PQfinish(conn_);
}

bool PostgresConnection::broken() const {
    return libpq().PQstatus(conn_) != CONNECTION_OK;
}

bool PostgresConnection::isSameDatabase(const std::string &connectionString) const {
    return connectionString == connectionString_ && !broken();
}

// The server's notices are not for the desk's terminal; a FATAL one, read from an idle session, is the
// server's goodbye (a restart, pg_terminate_backend, an idle timeout).
void PostgresConnection::noticed(void *self, const PGresult *notice) {
    const char *severity = libpq().PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
        static_cast<PostgresConnection *>(self)->goodbye_ = true;
}

bool PostgresConnection::sessionEnded() {
    // Reading a goodbye leaves the status OK; the end of the stream behind it may take another read.
    // A socket with nothing to read costs one poll.
    for (int round = 0; round < 4 && !goodbye_ && libpq().PQstatus(conn_) == CONNECTION_OK; ++round) {
        pollfd socket{libpq().PQsocket(conn_), POLLIN, 0};
        if (poll(&socket, 1, 0) <= 0 || !libpq().PQconsumeInput(conn_))
            break;
    }
    return goodbye_ || libpq().PQstatus(conn_) != CONNECTION_OK;
}

// A new session may only begin outside a transaction: inside one, the statements sent so far went with
// the old session, and the rest must not be stored on its own.
void PostgresConnection::ready() {
    if (!sessionEnded())
        return;
    if (transactionOpen_)
        throw pgTransactionLost(name_);
    reconnect();
}

void PostgresConnection::reconnect() {
    goodbye_ = false;
    libpq().PQreset(conn_);
    prepared_.clear();
    if (libpq().PQstatus(conn_) != CONNECTION_OK)
        fail(nullptr);
    keepCancel();
}

void PostgresConnection::keepCancel() {
    std::shared_ptr<pg_cancel> cancel(libpq().PQgetCancel(conn_), [](pg_cancel *c) {
        if (c)
            libpq().PQfreeCancel(c);
    });
    std::lock_guard lock(cancelMutex_);
    cancel_ = std::move(cancel);
}

void PostgresConnection::fail(pg_result *result) {
    ResultHolder holder{result};
    PgDiagnostics diagnostics;
    if (result) {
        diagnostics = {field(result, PG_DIAG_SQLSTATE),       field(result, PG_DIAG_MESSAGE_PRIMARY),
                       field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_TABLE_NAME),
                       field(result, PG_DIAG_COLUMN_NAME),    field(result, PG_DIAG_CONSTRAINT_NAME)};
    }
    if (diagnostics.message.empty())
        diagnostics.message = libpq().PQerrorMessage(conn_);
    std::string &message = diagnostics.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    throw pgError(diagnostics, name_);
}

pg_result *PostgresConnection::exchange(const std::function<pg_result *()> &send, bool cancellable) {
    std::lock_guard lock(mutex_);
    ready();
    PGresult *result = nullptr;
    {
        const UnderWay underWay(cancellable_, cancellable);
        result = send();
    }
    const ExecStatusType status = result ? libpq().PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    if (transactionOpen_ && libpq().PQstatus(conn_) != CONNECTION_OK) {
        libpq().PQclear(result);
        throw pgTransactionLost(name_);
    }
    fail(result);
}

std::string PostgresConnection::preparedName(const std::string &sql) {
    std::lock_guard lock(mutex_);
    const auto found = prepared_.find(sql);
    if (found != prepared_.end())
        return found->second;
    const std::string name = "brezo" + std::to_string(++nextName_);
    ResultHolder prepared{
        exchange([&] { return libpq().PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr); })};
    prepared_.emplace(sql, name);
    return name;
}

std::unique_ptr<StatementBackend> PostgresConnection::prepare(const std::string &sql) {
    return std::make_unique<PostgresStatement>(*this, sql);
}

std::unique_ptr<StatementBackend> PostgresConnection::prepareLong(const std::string &sql) {
    return std::make_unique<PostgresStatement>(*this, sql, true);
}

void PostgresConnection::execute(const std::string &sql) {
    std::lock_guard lock(mutex_);
    if (sql == "COMMIT")
        return commit();
    if (sql == "ROLLBACK")
        return rollback();
    if (sql.rfind("BEGIN", 0) == 0)
        return begin(sql);
    ResultHolder done{exchange([&] { return libpq().PQexec(conn_, sql.c_str()); })};
}

void PostgresConnection::begin(const std::string &sql) {
    bool sent = false;
    const auto send = [&] {
        sent = true;
        return libpq().PQexec(conn_, sql.c_str());
    };
    try {
        ResultHolder begun{exchange(send)};
    } catch (const EngineError &) {
        // The session died under the BEGIN itself: nothing of the transaction was sent yet, so it is
        // begun once more on a new session.
        if (!sent || libpq().PQstatus(conn_) == CONNECTION_OK)
            throw;
        ResultHolder begun{exchange(send)};
    }
    transactionOpen_ = true;
}

// Stored only when the server says so. Whatever the answer, the transaction has ended: a COMMIT refused
// rolls back on the server, and a session that ended took its transaction with it.
void PostgresConnection::commit() {
    const Ends ends{transactionOpen_};
    if (!transactionOpen_)
        throw pgTransactionLost(name_);
    ready(); // a session found ended before the COMMIT: nothing was stored
    PGresult *result = libpq().PQexec(conn_, "COMMIT");
    if (libpq().PQstatus(conn_) != CONNECTION_OK) {
        // Sent, but the answer was lost: whether it arrived before the session ended only the data tell.
        libpq().PQclear(result);
        throw pgCommitUnknown(name_);
    }
    if (libpq().PQresultStatus(result) != PGRES_COMMAND_OK)
        fail(result);
    // A transaction the server had given up answers COMMIT with ROLLBACK.
    const bool committed = std::string_view(libpq().PQcmdStatus(result)) == "COMMIT";
    libpq().PQclear(result);
    if (!committed)
        throw pgCommitRolledBack(name_);
}

void PostgresConnection::rollback() {
    const Ends ends{transactionOpen_};
    if (transactionOpen_ && !sessionEnded())
        libpq().PQclear(exchange([&] { return libpq().PQexec(conn_, "ROLLBACK"); }));
}

bool PostgresConnection::inTransaction() const {
    return transactionOpen_;
}

void PostgresConnection::beginWrite() {
    execute("BEGIN");
}

void PostgresConnection::beginRead() {
    execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void PostgresConnection::endRead() {
    std::lock_guard lock(mutex_);
    const Ends ends{transactionOpen_};
    if (transactionOpen_ && !sessionEnded())
        libpq().PQclear(libpq().PQexec(conn_, "ROLLBACK"));
}

// A cancel is a new connection to the server and waits for its answer without a bound: it runs on a
// thread of its own, which the caller never waits for (a server that stops answering keeps only that
// thread). The cancel's details were taken when the session began, on the thread that holds it.
void PostgresConnection::interrupt() {
    if (!cancellable_)
        return;
    std::shared_ptr<pg_cancel> cancel;
    {
        std::lock_guard lock(cancelMutex_);
        cancel = cancel_;
    }
    if (!cancel)
        return;
    try {
        std::thread([cancel] {
            char error[256];
            libpq().PQcancel(cancel.get(), error, sizeof error);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the statement runs to its end instead.
    }
}

void PostgresConnection::checkIdentity() {
    std::optional<std::int64_t> application, version;
    try {
        Statement identity(*this, "SELECT \"aplicacion\", \"version\" FROM \"esquema\"");
        if (identity.step()) {
            application = identity.columnKey(0, 0);
            version = identity.columnKey(1, 0);
        }
    } catch (const EngineError &error) {
        // Only a database without the identity table is someone else's; any other failure is told as it is.
        if (error.number() != err::kObjectNotFound)
            throw;
    }
    if (!application || *application != kApplicationId)
        throw EngineError(err::kNotADatabase, "La base de datos '" + name_ +
                                                  "' del servidor no es una base de datos de la agencia.");
    // A service names the server in a form the tool takes; host and database do not.
    checkSchemaVersion(name_, *version, name_.starts_with("service=") ? "'" + name_ + "'" : "CONEXION");
}

TableInfo PostgresConnection::readTableInfo(const std::string &table) {
    TableInfo info;
    std::int64_t relation = 0;
    {
        Statement find(*this, "SELECT c.oid::bigint, c.relname::text FROM pg_class c "
                              "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p') "
                              "AND lower(c.relname) = lower(?1)");
        find.bind(1, table);
        if (!find.step())
            throw EngineError(err::kObjectNotFound, "No se encuentra la tabla '" + table +
                                                        "' en la base de datos '" + name_ + "'.");
        relation = find.columnKey(0, 0);
        info.name = std::get<std::string>(find.column(1));
    }
    Statement columns(*this,
                      "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                      "a.attidentity <> '', EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid "
                      "AND i.indisprimary AND a.attnum = ANY (i.indkey)) "
                      "FROM pg_attribute a WHERE a.attrelid = ?1::bigint::oid AND a.attnum > 0 "
                      "AND NOT a.attisdropped ORDER BY a.attnum");
    columns.bind(1, relation);
    while (columns.step()) {
        ColumnSpec columnSpec;
        columnSpec.table = info.name;
        columnSpec.name = std::get<std::string>(columns.column(0));
        const std::string type = std::get<std::string>(columns.column(1));
        const bool notNull = columns.columnKey(2, 0) != 0;
        const bool counter = columns.columnKey(3, 0) != 0;
        const bool primaryKey = columns.columnKey(4, 0) != 0;
        // The row's number, as the file's INTEGER PRIMARY KEY: a whole-number key, counter or not.
        if (primaryKey && (type == "bigint" || type == "integer"))
            info.keyColumn = static_cast<int>(info.columns.size());
        columnSpec.kind = kindOfDeclaredType(type, primaryKey && counter, columnSpec.maxLength);
        columnSpec.wholeNumber = columnSpec.kind == ColumnKind::Number && isWholeNumberType(type);
        columnSpec.nullable = !notNull && !primaryKey;
        info.columns.push_back(columnSpec);
    }
    Statement links(*this, "SELECT a.attname::text, f.relname::text FROM pg_constraint k "
                           "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1] "
                           "JOIN pg_class f ON f.oid = k.confrelid "
                           "WHERE k.conrelid = ?1::bigint::oid AND k.contype = 'f' ORDER BY k.conname");
    links.bind(1, relation);
    while (links.step())
        info.links.push_back(
            {std::get<std::string>(links.column(0)), std::get<std::string>(links.column(1))});
    return info;
}

// The server names the view a column was selected from, not the table behind it: a view's column is
// followed into the view's own definition, read as a subquery (where the server does name the tables),
// until a table is reached. An expression has no origin.
std::optional<ColumnOrigin> PostgresConnection::origin(unsigned int table, int column) {
    if (table == InvalidOid || column <= 0)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(table, column);
    if (const auto found = origins_.find(key); found != origins_.end())
        return found->second;
    std::optional<ColumnOrigin> result;
    Statement relation(*this, "SELECT c.relname::text, c.relkind::text, a.attname::text, "
                              "CASE WHEN c.relkind = 'v' THEN pg_get_viewdef(c.oid) END "
                              "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ?2 "
                              "WHERE c.oid = ?1::bigint::oid");
    relation.bind(1, static_cast<std::int64_t>(table));
    relation.bind(2, static_cast<std::int64_t>(column));
    if (relation.step()) {
        const Value kindValue = relation.column(1);
        const std::string_view kind = std::holds_alternative<std::string>(kindValue)
                                          ? std::string_view(std::get<std::string>(kindValue))
                                          : std::string_view();
        if (kind == "r" || kind == "p") {
            result = ColumnOrigin{std::get<std::string>(relation.column(0)),
                                  std::get<std::string>(relation.column(2))};
        } else if (kind == "v") {
            std::string definition = std::get<std::string>(relation.column(3));
            while (!definition.empty() &&
                   (definition.back() == ';' || std::isspace(static_cast<unsigned char>(definition.back()))))
                definition.pop_back();
            ResultHolder described{exchange([&] {
                const std::string sql = "SELECT * FROM (" + definition + ") AS v";
                PGresult *prepared = libpq().PQprepare(conn_, "", sql.c_str(), 0, nullptr);
                if (libpq().PQresultStatus(prepared) != PGRES_COMMAND_OK)
                    return prepared;
                libpq().PQclear(prepared);
                return libpq().PQdescribePrepared(conn_, "");
            })};
            if (column - 1 < libpq().PQnfields(described.result))
                result = origin(libpq().PQftable(described.result, column - 1),
                                libpq().PQftablecol(described.result, column - 1));
        }
    }
    origins_.emplace(key, result);
    return result;
}

std::int64_t PostgresConnection::copyIn(const std::string &sql,
                                        const std::function<bool(std::string &)> &next) {
    std::lock_guard lock(mutex_);
    const UnderWay underWay(cancellable_, true);
    ready();
    PGresult *started = libpq().PQexec(conn_, sql.c_str());
    if (libpq().PQresultStatus(started) != PGRES_COPY_IN)
        fail(started);
    libpq().PQclear(started);
    const auto finish = [this](const char *abandoned) {
        const bool sent = libpq().PQputCopyEnd(conn_, abandoned) == 1;
        // The COPY's own result, then the end of the exchange; the first failure is the one to tell.
        PGresult *failed = nullptr;
        std::int64_t rows = 0;
        while (PGresult *result = libpq().PQgetResult(conn_)) {
            if (libpq().PQresultStatus(result) == PGRES_COMMAND_OK && !failed) {
                rows = std::strtoll(libpq().PQcmdTuples(result), nullptr, 10);
                libpq().PQclear(result);
            } else if (!failed) {
                failed = result;
            } else {
                libpq().PQclear(result);
            }
        }
        if (failed || !sent)
            fail(failed);
        return rows;
    };
    std::string batch;
    bool more = true;
    try {
        while (more) {
            batch.clear();
            more = next(batch);
            if (!batch.empty() &&
                libpq().PQputCopyData(conn_, batch.data(), static_cast<int>(batch.size())) != 1)
                fail(nullptr);
        }
    } catch (...) {
        try {
            finish("abandonado");
        } catch (const EngineError &) {
            // The server's answer to the abandoned COPY; the cause is the one being thrown.
        }
        throw;
    }
    return finish(nullptr);
}

std::unique_ptr<Connection> PostgresConnection::openAnother() const {
    return connect(connectionString_);
}

int PostgresConnection::sessionId() const {
    return libpq().PQbackendPID(conn_);
}

// --- notices ------------------------------------------------------------------------------------

// A session that only listens: it sends nothing after its LISTEN, so whatever its socket has to read is
// a notice, the server's goodbye or the end of the stream.
class PostgresListener : public NoticeListener {
public:
    explicit PostgresListener(std::unique_ptr<PostgresConnection> session) : session_(std::move(session)) {}

    int socket() const override { return libpq().PQsocket(session_->conn_); }

    bool drain(std::vector<int> &senders) override {
        pg_conn *conn = session_->conn_;
        if (libpq().PQstatus(conn) != CONNECTION_OK || !libpq().PQconsumeInput(conn))
            return false;
        while (PGnotify *notice = libpq().PQnotifies(conn)) {
            senders.push_back(notice->be_pid);
            libpq().PQfreemem(notice);
        }
        return !session_->goodbye_ && libpq().PQstatus(conn) == CONNECTION_OK;
    }

private:
    std::unique_ptr<PostgresConnection> session_;
};

std::unique_ptr<NoticeListener> PostgresConnection::listen(const std::vector<std::string> &channels) const {
    std::unique_ptr<PostgresConnection> session = connect(connectionString_);
    std::string sql;
    for (const std::string &channel : channels)
        sql += "LISTEN " + quoteIdentifier(channel) + ";";
    session->execute(sql);
    return std::make_unique<PostgresListener>(std::move(session));
}

} // namespace engine
