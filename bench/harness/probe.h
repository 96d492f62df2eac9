#pragma once
// What one measuring child reports: the timed span and the process's peak resident memory.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace bench {

long peakRssKb();

// Prints "time_ms=<t> rss_kb=<m>" for the parent to collect.
inline void report(double ms) {
    std::printf("time_ms=%.3f rss_kb=%ld\n", ms, peakRssKb());
}

// A timer that wants a turn every `intervalMs`: the longest gap between its turns, less the interval,
// is the longest the window's event loop could not answer. Watches from start() on.
class EventLoopPauses {
public:
    explicit EventLoopPauses(int intervalMs) : intervalMs_(intervalMs) {
        turns_.setInterval(intervalMs);
        QObject::connect(&turns_, &QTimer::timeout, [this] { turn(); });
    }
    void start() {
        sinceTurn_.start();
        turns_.start();
    }
    // The longest pause so far, in ms.
    double longestMs() {
        turn();
        return std::max(0.0, longest_ - intervalMs_);
    }

private:
    void turn() {
        longest_ = std::max(longest_, sinceTurn_.nsecsElapsed() / 1e6);
        sinceTurn_.restart();
    }
    int intervalMs_;
    QElapsedTimer sinceTurn_;
    QTimer turns_;
    double longest_ = 0;
};

} // namespace bench
