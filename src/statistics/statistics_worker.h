#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "statistics/statistics_queries.h"

namespace engine {
class Database;
}

namespace statistics {

// Reads every chart's figures on a thread of its own, over a connection of its own to the program's
// database, and hands each to the GUI thread as it is read (queued signals). A run is numbered: a new
// run stops the one before, and its late signals carry the old number.
class StatisticsWorker : public QObject {
    Q_OBJECT
public:
    explicit StatisticsWorker(std::string location, QObject *parent = nullptr);
    ~StatisticsWorker() override; // stops a run and waits for its thread

    // Starts a run (stopping one still running); returns its number.
    int start(Month current);
    // Asks a running statement to stop and waits for the thread.
    void stop();
    bool running() const { return running_; }

signals:
    void chartRead(int run, const statistics::ChartFigures &figures);
    // A run that stopped on an error (the engine's number and text).
    void failed(int run, int number, const QString &text);
    void finished(int run);

private:
    void read(int run, Month current);

    std::string location_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> running_ = false;
    int runs_ = 0;
    std::mutex mutex_;                   // guards database_
    std::shared_ptr<engine::Database> database_; // the run's connection, to interrupt it
};

} // namespace statistics
