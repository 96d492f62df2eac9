#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <string>

#include "engine/value.h"

class TempDatabase;

namespace testsupport {

// A value as text that tells the kinds apart: "i:5", "r:1.5", "t:abc", "null".
QString typedText(const engine::Value &value);

// Every row of a table by its key, each row as the typedText of its values in table order.
QMap<qint64, QStringList> tableRows(const TempDatabase &db, const std::string &table);

// The schema as stored (every table, view, index and trigger) with the file's version marks.
QString schemaText(const TempDatabase &db);

} // namespace testsupport
