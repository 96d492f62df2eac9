#pragma once
#include <QString>
#include <optional>
#include <span>

namespace toolkit {

// A login's level: what the person who typed its code may open and do. Each is one row of kLevels.
enum class AccessLevel { Director, Administrator };

// The parts of the menu a level may open.
enum class MenuArea {
    Common,    // every level's sections
    Direction, // "Dirección" and the sections kept for it
};

struct LevelRow {
    AccessLevel level;
    // Its code's name: the settings key "codes/<name>" and its row of the server's `claves`, whose CHECK
    // names the levels too.
    const char *name;
    const char *caption; // as the menu shows the user's level
    std::span<const MenuArea> opens;
    bool mayWrite; // stores data (every level does today; a read-only level's windows would ask it)
};

// Every level, from the most rights to the fewest.
std::span<const LevelRow> accessLevels();
const LevelRow &levelRow(AccessLevel level);
// The level of a code's name ("directivo"), if any.
std::optional<AccessLevel> levelNamed(const QString &name);
bool mayOpen(AccessLevel level, MenuArea area);

} // namespace toolkit
