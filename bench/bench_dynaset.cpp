// Opening the clients-pending queue as a data bar does, on a million-row file, next to the sqlite3 shell
// and the bare C API reading the same view's keys, in the same run.
// Usage: bench_dynaset [FILE] [CLIENTS]   (FILE defaults to a new temporary file, CLIENTS to 1000000)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "data/bulk_data.h"
#include "data/create_database.h"
#include "data/queues.h"
#include "engine/database.h"
#include "engine/records/dynaset.h"
#include "engine/sqlite/sqlite_util.h"

namespace {

// The record source of the first queue in data::kQueues. The dynaset opens it, and the every-row
// pass runs its SQL for the opened database's backend.
const engine::RecordSource kSource = data::recordSource(data::kQueues[0]);
// Only the keys, in the queue's order. The shell and the bare C API passes both run this
// statement, so their figures cover reading keys and nothing more.
const char *const kKeys = "SELECT NumeroCliente FROM ClientesPendientes ORDER BY NumeroCliente";

// Wall time of one call. It uses the steady clock, so a change to the system clock during a run
// cannot alter the figure.
double seconds(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its argument by value so that sorting leaves the caller's vector alone. Callers pass kRuns
// (5) values, so the middle element, index 2, is the median.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Heap in use (allocated and not freed), so that memory freed by the bulk load and reused does not hide
// what the dynaset holds.
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    // In-use bytes of the arena plus bytes in mmapped blocks, in megabytes. Memory that was freed
    // and then kept by the allocator is not counted.
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    data::tuneProcessForBulkLoad();
    // A CLIENTS argument that is not a number gives 0 through atoll. It matters only when the file
    // is created here.
    const long long clients = argc > 2 ? std::atoll(argv[2]) : 1000000;
    std::string file = argc > 1 ? argv[1] : "";
    std::filesystem::path temporary;
    // With no FILE, the database goes in a directory under the system temp directory named after
    // the process id, so two runs at once never share a file.
    if (file.empty()) {
        temporary = std::filesystem::temp_directory_path() / ("bench_dynaset_" + std::to_string(::getpid()));
        std::filesystem::create_directories(temporary);
        file = (temporary / "bd1.mdb").string();
    }
    // An existing file is used as it is, with whatever number of clients it already holds. Only a
    // missing file is created and bulk-filled, so the load is timed and printed only then.
    if (!std::filesystem::exists(file)) {
        data::createDatabase(file);
        const double load = seconds([&] { data::fillBulk(*engine::Database::open(file), clients); });
        std::printf("bulk load of %lld clients: %.2f s\n", clients, load);
    }

    constexpr int kRuns = 5;
    std::vector<double> dynaset, shell, capi, everyRow;
    double memory = 0;
    std::int64_t rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Heap is read just before each dynaset, so the figure is that dynaset's growth and not
        // what earlier passes left behind.
        const double before = heapMegabytes();
        dynaset.push_back(seconds([&] {
            engine::Dynaset queue(engine::Database::open(file), kSource);
            const engine::Value first = queue.current(0);
            queue.moveLast();
            const engine::Value last = queue.current(4); // a column that needs the row itself
            // The dynaset's row count is the figure the C API pass must match. It is also the
            // count printed at the end.
            rows = queue.recordCount();
            // Taken while the dynaset is still in scope, and the largest growth of all runs is
            // kept.
            memory = std::max(memory, heapMegabytes() - before);
            // A null first or last value aborts the whole benchmark, so a failed open cannot pass
            // as a fast one.
            if (engine::isNull(first) || engine::isNull(last))
                std::abort();
        }));
        // Both the path and the query are wrapped in single quotes for the shell. The time
        // includes starting the sqlite3 process.
        const std::string command = "sqlite3 '" + file + "' '" + kKeys + "' > /dev/null";
        shell.push_back(seconds([&] {
            if (std::system(command.c_str()) != 0)
                std::abort();
        }));
        capi.push_back(seconds([&] {
            auto db = engine::Database::open(file);
            engine::Statement keys(*db, kKeys);
            std::int64_t n = 0;
            while (keys.step())
                n += keys.columnKey(0, 0) != 0;
            if (n != rows)
                std::abort();
        }));
        everyRow.push_back(seconds([&] {
            auto db = engine::Database::open(file);
            // The source's full SELECT, with every column of every row read: the work the
            // dynaset's timing leaves out.
            engine::Statement all(*db, kSource.sql(db->backend()));
            while (all.step())
                for (int c = 0; c < all.columnCount(); ++c)
                    (void)all.column(c);
        }));
    }
    std::printf("ClientesPendientes: %lld rows, median of %d runs\n", static_cast<long long>(rows), kRuns);
    std::printf("  %-58s %8.3f s\n", "Dynaset: open, first row, MoveLast, last row", median(dynaset));
    std::printf("  %-58s %8.3f s\n", "sqlite3 shell: the view's keys (process included)", median(shell));
    std::printf("  %-58s %8.3f s\n", "C API: the view's keys", median(capi));
    std::printf("  %-58s %8.3f s\n", "C API: every row and column (what a dynaset avoids)", median(everyRow));
    // A value above 1 means opening the dynaset took longer than the shell reading the keys.
    std::printf("  ratio dynaset / sqlite3 shell: %.2f\n", median(dynaset) / median(shell));
    std::printf("  memory held by the open dynaset (keys, page of rows, SQLite cache): %.1f MB of heap\n",
                memory);
    // Only the directory made for a default file is removed. A FILE named on the command line is
    // left in place.
    if (!temporary.empty())
        std::filesystem::remove_all(temporary);
    return 0;
}
