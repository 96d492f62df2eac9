#pragma once
// What one measuring child reports: the timed span and the process's peak resident memory.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace bench {

long peakRssKb();

// Prints "time_ms=<t> rss_kb=<m>" for the parent to collect.
inline void report(double ms) {
    std::printf("time_ms=%.3f rss_kb=%ld\n", ms, peakRssKb());
}

// A timer that wants a turn every 10 ms from start() on: the longest gap between its turns, less its
// interval, is the longest the window could not answer.
class PauseWatch {
public:
    PauseWatch() {
        turns_.setInterval(10);
        QObject::connect(&turns_, &QTimer::timeout, [this] {
            longestGap_ = std::max(longestGap_, sinceTurn_.nsecsElapsed() / 1e6);
            sinceTurn_.restart();
        });
    }
    void start() {
        sinceTurn_.start();
        turns_.start();
    }
    // Prints "pause_ms=<longest pause>" for the parent to collect.
    void report() {
        longestGap_ = std::max(longestGap_, sinceTurn_.nsecsElapsed() / 1e6);
        std::printf("pause_ms=%.3f\n", std::max(0.0, longestGap_ - 10));
    }

private:
    QElapsedTimer sinceTurn_;
    double longestGap_ = 0;
    QTimer turns_;
};

} // namespace bench
