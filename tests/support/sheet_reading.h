#pragma once
// A spreadsheet file read back by another program (tests/helpers/read_sheet.py: openpyxl for .xlsx,
// Python's csv module for .csv), as JSON.
#include <QJsonObject>
#include <QString>

// Fails the running test (and returns an empty object) when the reader cannot read the file.
QJsonObject readSheet(const QString &path);
