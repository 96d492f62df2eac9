#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace data {

// How far a long piece of work has come, for a progress bar or a terminal line: `what` is the step in
// Spanish ("clientes", "páginas"), `done` of `total` units (total 0 when not known yet).
struct Progress {
    std::string what;
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// Called from the thread doing the work, as often as it likes: whoever shows it keeps the pace.
using ProgressFn = std::function<void(const Progress &)>;

} // namespace data
