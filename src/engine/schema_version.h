#pragma once

namespace engine {

// What PRAGMA user_version and application_id of a Brezo98 database file hold (see schema.sql).
constexpr int kSchemaVersion = 2;
constexpr int kApplicationId = 1112688952;  // 'BR98'

}  // namespace engine
