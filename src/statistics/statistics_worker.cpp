#include "statistics/statistics_worker.h"

#include "engine/database.h"
#include "engine/engine_error.h"

namespace statistics {

namespace {

constexpr ChartKind kAllCharts[] = {ChartKind::Queues, ChartKind::ClientsByType, ChartKind::PropertiesByType,
                                    ChartKind::PropertiesByProvince, ChartKind::ContractsByMonth};

} // namespace

StatisticsWorker::StatisticsWorker(std::string location, QObject *parent)
    : QObject(parent), location_(std::move(location)) {}

StatisticsWorker::~StatisticsWorker() {
    stop();
}

int StatisticsWorker::start(Month current) {
    stop();
    stopping_ = false;
    running_ = true;
    const int run = ++runs_;
    thread_ = std::thread([this, run, current] { read(run, current); });
    return run;
}

void StatisticsWorker::stop() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (database_)
            database_->connection().interrupt();
    }
    if (thread_.joinable())
        thread_.join();
    running_ = false;
}

void StatisticsWorker::read(int run, Month current) {
    try {
        auto db = engine::Database::open(location_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            database_ = db;
        }
        // Every chart from one moment of the data.
        engine::ReadSnapshot snapshot(*db);
        for (ChartKind kind : kAllCharts) {
            if (stopping_)
                break;
            const ChartFigures figures = readFigures(*db, kind, current);
            if (!stopping_)
                emit chartRead(run, figures);
        }
    } catch (const engine::EngineError &error) {
        if (!stopping_)
            emit failed(run, error.number(), QString::fromStdString(error.text()));
    } catch (const std::exception &error) {
        if (!stopping_)
            emit failed(run, 0, QString::fromUtf8(error.what()));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        database_.reset(); // closed on this thread, which used it
    }
    running_ = false;
    emit finished(run);
}

} // namespace statistics
