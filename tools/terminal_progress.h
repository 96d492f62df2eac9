#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "data/progress.h"

namespace tools {

// One line of progress: "clientes: 250.000 de 1.000.000 (25 %)"; without a total, "clientes: 250.000".
std::string progressText(const data::Progress &progress);

// Whether the descriptor is a terminal, where a line that rewrites itself makes sense; in a pipe or a
// file it would only be noise.
bool isTerminal(int fd);

// Shows the progress of the data functions on one updating line (`\r`) of `out`, at most a few times a
// second, and ends it with a newline; prints nothing at all when not `shown`.
class TerminalProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    TerminalProgress(std::FILE *out, bool shown, Clock now = std::chrono::steady_clock::now);
    ~TerminalProgress() { finish(); }
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // What the data functions call; empty when the line is not shown, so they skip even the call.
    data::ProgressFn function();
    void show(const data::Progress &progress);
    // Writes the last state heard, if it was held back, and ends the line.
    void finish();

    static constexpr std::chrono::milliseconds kInterval{250};

private:
    void write(const std::string &text);

    std::FILE *out_;
    bool shown_;
    Clock now_;
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false; // a line is on the terminal
    std::string written_;  // what it says
    std::string pending_;  // the newest state, not written yet
};

} // namespace tools
