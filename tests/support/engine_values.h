#pragma once
#include <QtTest>

#include <string>

#include "engine/engine_error.h"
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

} // namespace engine

// Short spellings of values for test tables.
inline engine::Value none() {
    return engine::Value();
}
inline engine::Value whole(std::int64_t n) {
    return engine::Value(n);
}
inline engine::Value real(double d) {
    return engine::Value(d);
}
inline engine::Value text(const char *s) {
    return engine::Value(std::string(s));
}

// Number of the EngineError that `action` throws, 0 if none.
template <typename F> int errorOf(F &&action) {
    try {
        action();
        return 0;
    } catch (const engine::EngineError &e) {
        return e.number();
    }
}
