#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/statement.h"

namespace data {

// A statement on the database being described, whichever it is.
using Prepare = std::function<std::unique_ptr<engine::Statement>(const std::string &sql)>;

// "kind name" (table clientes, trigger clientes_aviso...) -> what the object means, in a text that is
// the same for two databases whose object means the same, however its SQL was written or altered.
using SchemaObjects = std::map<std::string, std::string>;

// A file's objects: a table by its columns (PRAGMA table_xinfo: name, type, not null, default, key),
// its links, its keys and uniques, its CHECKs and WITHOUT ROWID; an index by its table, columns, unique
// and WHERE; a view or trigger by its SQL text, comments, spacing, case and quotes of plain names left
// out. The text an ALTER TABLE left does not count, only what it means.
SchemaObjects describeFileSchema(const Prepare &prepare);

// The objects of schema `schema` on a server, read from pg_catalog with search_path set to it: tables
// (columns, constraints), views, indexes, triggers, functions and links (foreign keys), each with its
// owner and the rights of PUBLIC and of its owner (a desk's own rights, given by mesas.sql, are not the
// schema's).
SchemaObjects describeServerSchema(const Prepare &prepare, const std::string &schema);

// SQL text as compared: comments gone, spaces only between words, names and keywords in lower case,
// plain names unquoted; string literals kept as written.
std::string normalizedSql(std::string_view sql);

} // namespace data
