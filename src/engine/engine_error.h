#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// The one error of the engine layer: a number and a text the user can read.
class EngineError : public std::runtime_error {
public:
    EngineError(int number, const std::string &text)
        : std::runtime_error(text), number_(number), text_(text) {}
    int number() const { return number_; }
    const std::string &text() const { return text_; }

private:
    int number_;
    std::string text_;
};

// Error numbers that staff and support can quote; a failure keeps its number from version to version.
namespace err {
constexpr int kNoEditInProgress = 3020; // assignment or Update without AddNew
constexpr int kNoCurrentRecord = 3021;
constexpr int kFileNotFound = 3024;
constexpr int kAlreadyExists = 3204;     // creating a database over an existing file
constexpr int kObjectNotFound = 3078;    // table, view or record source missing
constexpr int kFieldNotFound = 3265;     // column name not in the record set
constexpr int kFieldTooSmall = 3163;     // text longer than its column
constexpr int kCannotUpdateField = 3164; // counter columns
constexpr int kConversion = 3421;        // text that is not of the column's kind
constexpr int kLocked = 3260;            // file held by another writer past the busy timeout
constexpr int kNotADatabase = 3343;      // unreadable file, random bytes
constexpr int kWrongVersion = 3344;      // schema version other than ours
constexpr int kReadOnly = 3051;          // file or folder not writable
constexpr int kDiskFull = 3183;          // no room on the disk (or over a size limit) for what is written
constexpr int kCannotUpdate = 3027;      // a column or row the record set cannot write
constexpr int kRecordDeleted = 3167;     // the row was deleted by another user
constexpr int kRequired = 3314;          // no value for a column that needs one
constexpr int kObjectClosed = 3420;      // the record set was closed
constexpr int kConstraint = 3022;        // the database refused the row
constexpr int kServerUnavailable = 3151; // the database server cannot be reached or went away
constexpr int kLoginRefused = 3029;      // the server refuses the login
constexpr int kInternal = 3000;          // any other database failure
} // namespace err

// kRecordDeleted: another program deleted the row of `table` that this one is working on.
EngineError rowDeletedElsewhere(const std::string &table);

} // namespace engine
