/*
 * Keeps one table of access levels, each row holding the level's code name, menu caption, the menu
 * areas it opens and whether it stores data. The functions below all answer from that table:
 * levelRow by indexing with the enum's value, which the static_assert checks when building, and
 * levelNamed by searching names.
 */
#include "toolkit/access_levels.h"

#include <algorithm>

namespace toolkit {

namespace {

constexpr MenuArea kEverything[] = {MenuArea::Common, MenuArea::Direction};
constexpr MenuArea kCommonOnly[] = {MenuArea::Common};

// clang-format off
constexpr LevelRow kLevels[] = {
    {.level = AccessLevel::Director, .name = "directivo", .caption = "Directivo",
     .opens = kEverything, .mayWrite = true},
    {.level = AccessLevel::Administrator, .name = "administrador", .caption = "Administrador",
     .opens = kCommonOnly, .mayWrite = true},
};
// clang-format on

// levelRow relies on a level's row being at its index.
constexpr bool rowsInLevelOrder() {
    for (size_t i = 0; i < std::size(kLevels); ++i)
        if (size_t(kLevels[i].level) != i)
            return false;
    return true;
}
// A row listed out of place fails the build here instead of letting levelRow hand back another
// level's row.
static_assert(rowsInLevelOrder(), "kLevels lists each AccessLevel at its index");

} // namespace

std::span<const LevelRow> accessLevels() {
    return kLevels;
}

const LevelRow &levelRow(AccessLevel level) {
    return kLevels[size_t(level)];
}

// The match is exact, case included: "Directivo" finds no level.
std::optional<AccessLevel> levelNamed(const QString &name) {
    for (const LevelRow &row : kLevels)
        if (name == QLatin1String(row.name))
            return row.level;
    return std::nullopt;
}

bool mayOpen(AccessLevel level, MenuArea area) {
    const std::span<const MenuArea> opens = levelRow(level).opens;
    return std::find(opens.begin(), opens.end(), area) != opens.end();
}

} // namespace toolkit
