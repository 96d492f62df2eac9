#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/record_source.h"
#include "engine/value.h"

namespace engine {

class Database;

// What the dynaset knows of one result column, resolved through views to its base table.
struct ColumnInfo {
    std::string name;       // as the record source names it, e.g. "Clientes.NumeroCliente"
    std::string baseTable;  // e.g. "clientes"
    std::string baseColumn; // e.g. "NumeroCliente"
    ColumnKind kind = ColumnKind::Text;
    int maxLength = 0; // text columns: most characters allowed; 0 for other kinds
};

// The updatable record set a data bar runs: the rows of a record source, a current row, pending edits
// of that row written to the base rows by their keys; row values are fetched fresh by key in pages. The
// keys are those of one moment, the opening or the last Requery: each row keeps its position however
// other programs write meanwhile; a row they deleted shows no values and refuses edits. A queue whose
// length the database keeps, in any order (one ends in a key), takes its length and keys from one snapshot
// read in the background, so a million-row queue opens, and goes to its last row, as fast as a short one; any
// other source reads all its keys at once. A source with a computed column, or without the key of a table it
// shows, is read whole, read only.
class Dynaset {
public:
    // Throws EngineError: kObjectNotFound for a view or table the file lacks, kFieldNotFound for an
    // order column the source lacks.
    Dynaset(std::shared_ptr<Database> db, RecordSource source);
    ~Dynaset();
    Dynaset(const Dynaset &) = delete;
    Dynaset &operator=(const Dynaset &) = delete;

    // When a long queue's keys begin to be read in the background: at once, or at readKeys(), for a
    // caller that first draws what it shows (the rows it wants meanwhile are read in the same snapshot).
    enum class KeyReading { Now, WhenAsked };
    // Runs the record source again; the first row, if any, becomes current. Pending edits are dropped
    // (the data bar writes them before), and so is an unchanged new row. The keys read before end in the
    // background: a requery does not wait for their reader.
    void requery(KeyReading reading = KeyReading::Now);
    void readKeys(); // begins reading the keys, if they wait for it

    int columnCount() const;
    const ColumnInfo &column(int index) const;
    int columnIndex(const std::string &name) const; // without regard to case; -1 if absent

    std::int64_t recordCount() const;      // stored rows of the result (a new row not counted)
    std::int64_t absolutePosition() const; // current row from 0; -1 when there is none or on a new row
    bool hasCurrent() const;
    bool isNewRow() const;

    // Blocks until every key of the opening's snapshot is in memory (a queue read in the background).
    void loadAllKeys();

    // Moves the current row, whose values are read again; pending edits are not written here (the
    // caller writes them first).
    void move(std::int64_t position);
    void moveFirst();
    void moveLast();

    // The key of the base row that a column of the current stored row comes from, as read at the
    // opening (whatever was typed over it); nullopt on a new row, with no current row, or for a column
    // of no table.
    std::optional<std::int64_t> currentKey(int column);

    // A row's value (paged cache); the current row shows its pending edits.
    Value value(std::int64_t row, int column);
    Value current(int column);

    // Stages an edit of the current (or new) row, converted to the column's kind at once;
    // throws EngineError if it does not convert or fit, or if there is no current row.
    // Text goes through the conversion a typed box needs: the emptied text of a text, number or date
    // column stores no value (refused where the column needs one, such as the links).
    void setValue(int column, const std::string &text);
    void setValue(int column, const char *text) { setValue(column, std::string(text)); }
    void setValue(int column, const Value &value);
    bool hasPendingEdits() const;
    // Writes the pending edits: each changed column to its base row by key, or inserts the new row;
    // one transaction. On failure nothing is written and the edits stay pending.
    void update();
    void cancelUpdate();
    // Throws kRecordDeleted when another program has deleted the current row since it was read (the row
    // is read afresh to tell); nothing on a new row or with no current row.
    void requireCurrentRow();

    // A blank new row becomes current; dropped by Requery or a move if never changed.
    void addNew();
    // Deletes a stored row from its base table(s); the rows after it move up.
    void remove(std::int64_t row);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace engine
