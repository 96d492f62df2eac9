#include "statistics/statistics_worker.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/database.h"
#include "engine/engine_error.h"

namespace statistics {

namespace {

constexpr ChartKind kAllCharts[] = {ChartKind::Queues, ChartKind::ClientsByType, ChartKind::PropertiesByType,
                                    ChartKind::PropertiesByProvince, ChartKind::ContractsByMonth};

} // namespace

// One read: its thread, and its connection while it has one, so that it can be interrupted.
struct StatisticsWorker::Run {
    int number;
    std::atomic<bool> stopping = false;
    std::atomic<bool> done = false;
    std::mutex mutex; // guards database
    std::shared_ptr<engine::Database> database;
    std::thread thread;

    void interrupt() {
        stopping = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (database)
            database->connection().interrupt();
    }
};

StatisticsWorker::StatisticsWorker(std::string location, QObject *parent)
    : QObject(parent), location_(std::move(location)) {}

StatisticsWorker::~StatisticsWorker() {
    stop();
    for (const auto &run : started_)
        run->thread.join();
}

int StatisticsWorker::start(Month current) {
    stop();
    // Reads that ended are let go; those still stopping keep their threads until they end.
    std::erase_if(started_, [](const std::unique_ptr<Run> &run) {
        if (!run->done)
            return false;
        run->thread.join();
        return true;
    });
    auto run = std::make_unique<Run>();
    run->number = ++runs_;
    Run &started = *run;
    started_.push_back(std::move(run));
    started.thread = std::thread([this, &started, current] { read(started, current); });
    return started.number;
}

void StatisticsWorker::stop() {
    for (const auto &run : started_)
        run->interrupt();
}

void StatisticsWorker::read(Run &run, Month current) {
    try {
        auto db = engine::Database::open(location_);
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.database = db;
        }
        // Every chart from one moment of the data.
        engine::ReadSnapshot snapshot(*db);
        for (ChartKind kind : kAllCharts) {
            if (run.stopping)
                break;
            const ChartFigures figures = readFigures(*db, kind, current);
            if (!run.stopping)
                emit chartRead(run.number, figures);
        }
    } catch (const engine::EngineError &error) {
        if (!run.stopping)
            emit failed(run.number, error.number(), QString::fromStdString(error.text()));
    } catch (const std::exception &error) {
        if (!run.stopping)
            emit failed(run.number, 0, QString::fromUtf8(error.what()));
    }
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.database.reset(); // the last holder: closed on this thread, which used it
    }
    emit finished(run.number);
    run.done = true;
}

} // namespace statistics
