#pragma once
#include <QtTest>

#include <string>

#include "engine/value.h"

namespace engine {

// How QCOMPARE prints an engine value when a comparison fails (found by argument-dependent lookup).
inline char *toString(const Value &value) {
    if (std::holds_alternative<std::monostate>(value))
        return qstrdup("(no value)");
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return qstrdup(("integer " + std::to_string(*whole)).c_str());
    if (const auto *real = std::get_if<double>(&value))
        return qstrdup(("real " + QByteArray::number(*real, 'g', 17).toStdString()).c_str());
    return qstrdup(("text '" + std::get<std::string>(value) + "'").c_str());
}

}  // namespace engine
