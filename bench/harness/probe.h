#pragma once
// What one measuring child reports: the timed span and the process's peak resident memory.
#include <QElapsedTimer>
#include <cstdio>

namespace bench {

long peakRssKb();

// Prints "time_ms=<t> rss_kb=<m>" for the parent to collect.
inline void report(double ms) {
    std::printf("time_ms=%.3f rss_kb=%ld\n", ms, peakRssKb());
}

} // namespace bench
