#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/recordset.h"
#include "engine/table_info.h"

namespace engine {

class Database;

// Recordset over one base table. The current row is held by its key, so rows stored by others meanwhile
// change nothing here; reads go to the database each time.
class TableRecordset : public Recordset {
public:
    TableRecordset(std::shared_ptr<Database> db, const TableInfo &table);

    void addNew() override;
    void setField(const std::string &column, const std::string &text) override;
    void setField(const std::string &column, std::int64_t number) override;
    void setFieldDate(const std::string &column, int year, int month, int day) override;
    std::int64_t update() override;
    void moveToLastModified() override;
    void moveLast() override;
    Value field(const std::string &column) const override;
    void close() override;

private:
    void checkOpen() const;
    const ColumnSpec &columnNamed(const std::string &column) const;
    void assign(const ColumnSpec &column, Value value);
    std::optional<std::int64_t> keyQuery(const std::string &aggregate) const;
    std::optional<std::int64_t> currentKey() const;

    std::shared_ptr<Database> db_;
    TableInfo table_;
    // The first row is current until a move; its key is read when first needed, so a record set opened
    // only to add rows costs no query.
    bool atFirst_ = true;
    std::optional<std::int64_t> current_;      // key of the current row, once moved
    std::optional<std::int64_t> lastModified_; // key of the row the last Update stored
    bool adding_ = false;
    std::vector<std::pair<int, Value>> newRow_; // column index and value, in order of assignment
};

} // namespace engine
