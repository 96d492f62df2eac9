#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/value.h"

namespace engine {

class Database;

// A table record set: rows in ascending key order, the first row current.
class Recordset {
public:
    virtual ~Recordset() = default;
    // Starts a blank new row; assignments go there until Update.
    virtual void addNew() = 0;
    // Assigns a column of the new row from text, converted to the column's kind at once;
    // throws EngineError if it does not convert or fit. Names match without regard to case.
    virtual void setField(const std::string &column, const std::string &text) = 0;
    virtual void setField(const std::string &column, std::int64_t number) = 0;
    virtual void setFieldDate(const std::string &column, int year, int month, int day) = 0;
    // Stores the new row and returns the counter the database gave it; the current row stays where it
    // was. Runs inside the caller's Transaction if one is open (a failure there leaves that transaction
    // to be rolled back: a server refuses any further statement in it), else in one of its own.
    virtual std::int64_t update() = 0;
    // Makes the row stored by the last Update of this record set current (safe with other writers).
    virtual void moveToLastModified() = 0;
    virtual void moveLast() = 0;
    // Reads a column of the current row; throws kNoCurrentRecord when there is none.
    virtual Value field(const std::string &column) const = 0;
    // Ends the record set; a new row not yet stored is dropped.
    virtual void close() = 0;
};

} // namespace engine
