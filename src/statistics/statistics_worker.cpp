#include "statistics/statistics_worker.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/database.h"
#include "engine/engine_error.h"

namespace statistics {

// One read: its thread, and its connection while it has one, so that it can be interrupted. Shared
// with its thread, which may outlive the worker.
struct StatisticsWorker::Run {
    int number;
    std::atomic<bool> stopping = false;
    std::atomic<bool> done = false;
    std::mutex mutex; // guards database and owner
    std::shared_ptr<engine::Database> database;
    StatisticsWorker *owner; // none once the worker is gone
    std::thread thread;

    void interrupt() {
        stopping = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (database)
            database->connection().interrupt(); // does not wait for the server
    }
    // Hands something to the worker's signals while it is there (`always`: a stopped read's too).
    template <typename Tell> void tell(Tell tellOwner, bool always = false) {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner && (always || !stopping))
            tellOwner(*owner);
    }
};

StatisticsWorker::StatisticsWorker(std::string location, QObject *parent)
    : QObject(parent), location_(std::move(location)) {}

StatisticsWorker::~StatisticsWorker() {
    stop();
    for (const auto &run : started_) {
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->owner = nullptr;
        }
        if (run->done)
            run->thread.join();
        else
            run->thread.detach();
    }
}

int StatisticsWorker::start(Month current) {
    stop();
    // Reads that ended are let go; those still stopping keep their threads until they end.
    std::erase_if(started_, [](const std::shared_ptr<Run> &run) {
        if (!run->done)
            return false;
        run->thread.join();
        return true;
    });
    auto run = std::make_shared<Run>();
    run->number = ++runs_;
    run->owner = this;
    started_.push_back(run);
    run->thread = std::thread([run, location = location_, current] { read(*run, location, current); });
    return run->number;
}

void StatisticsWorker::stop() {
    for (const auto &run : started_)
        run->interrupt();
}

void StatisticsWorker::read(Run &run, const std::string &location, Month current) {
    try {
        auto db = engine::Database::open(location);
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.database = db;
        }
        // Every chart from one moment of the data.
        engine::ReadSnapshot snapshot(*db);
        for (const ChartDesign &chart : charts()) {
            if (run.stopping)
                break;
            const ChartFigures figures = readFigures(*db, chart.kind, current);
            run.tell([&](StatisticsWorker &worker) { emit worker.chartRead(run.number, figures); });
        }
    } catch (const engine::EngineError &error) {
        run.tell([&](StatisticsWorker &worker) {
            emit worker.failed(run.number, error.number(), QString::fromStdString(error.text()));
        });
    } catch (const std::exception &error) {
        run.tell([&](StatisticsWorker &worker) {
            emit worker.failed(run.number, 0, QString::fromUtf8(error.what()));
        });
    }
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.database.reset(); // the last holder: closed on this thread, which used it
    }
    run.tell([&](StatisticsWorker &worker) { emit worker.finished(run.number); }, true);
    run.done = true;
}

} // namespace statistics
