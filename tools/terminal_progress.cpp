/*
 * Turns data::Progress reports into one line of text and keeps that line current on a terminal by
 * rewriting it after a carriage return. show keeps the newest state in pending_ and writes it at
 * most once per kInterval, except when the step's name changes; finish writes a held-back state,
 * adds the newline and resets, so a later show starts a fresh line. written_ is what the terminal
 * shows, used both to wipe a longer earlier line and to tell a new step.
 */
#include "terminal_progress.h"

#include <unistd.h>

#include <algorithm>

namespace tools {

namespace {

// 1234567 -> "1.234.567", as Spanish writes it.
std::string grouped(std::int64_t number) {
    // The sign is handled apart so the dots go only among digits: "1234567" has 7 digits, so a dot
    // goes in at 4 ("1234.567") and then at 1 ("1.234.567").
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ".");
    return (number < 0 ? "-" : "") + digits;
}

} // namespace

std::string progressText(const data::Progress &progress) {
    std::string text = progress.what + ": " + grouped(progress.done);
    if (progress.total > 0) {
        // Integer division truncates, so 999 of 1000 shows 99 %; the clamp keeps the figure within
        // 0 to 100 when done is negative or past total.
        const std::int64_t percent = std::clamp<std::int64_t>(progress.done * 100 / progress.total, 0, 100);
        text += " de " + grouped(progress.total) + " (" + std::to_string(percent) + " %)";
    }
    return text;
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

TerminalProgress::TerminalProgress(std::FILE *out, bool shown, Clock now)
    : out_(out), shown_(shown), now_(std::move(now)) {}

data::ProgressFn TerminalProgress::function() {
    if (!shown_)
        return {};
    // The function captures this, so it must not be called after this TerminalProgress is gone.
    return [this](const data::Progress &progress) { show(progress); };
}

void TerminalProgress::show(const data::Progress &progress) {
    if (!shown_)
        return;
    pending_ = progressText(progress);
    const auto now = now_();
    // Held back when it came too soon after the last one, unless it begins another step.
    const bool newStep = written_.substr(0, written_.find(':')) != progress.what;
    // The first write always goes out, because started_ is still false.
    if (started_ && !newStep && now - last_ < kInterval)
        return;
    last_ = now;
    write(pending_);
}

void TerminalProgress::finish() {
    if (!started_)
        return;
    // Writes a held-back state, if any, so the line ends on the newest state.
    if (pending_ != written_)
        write(pending_);
    std::fputc('\n', out_);
    std::fflush(out_);
    // After the reset, the next show writes at once, and a second finish with no show in between
    // prints nothing.
    started_ = false;
    written_.clear();
    pending_.clear();
}

void TerminalProgress::write(const std::string &text) {
    // Spaces over what a longer line before left.
    const size_t wipe = written_.size() > text.size() ? written_.size() - text.size() : 0;
    std::fprintf(out_, "\r%s%s", text.c_str(), std::string(wipe, ' ').c_str());
    std::fflush(out_);
    written_ = text;
    started_ = true;
}

} // namespace tools
