#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace engine {

// A field's value as the engine hands it out: no value (null), a whole number, a real number, or text.
// Dates come out as ISO text "YYYY-MM-DD"; yes/no as the whole numbers 0 and 1.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const Value &v) {
    return std::holds_alternative<std::monostate>(v);
}

// The kinds of column the agency's data uses.
enum class ColumnKind { Text, Number, Counter, Date, YesNo };

} // namespace engine
