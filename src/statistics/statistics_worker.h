#pragma once
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "statistics/statistics_queries.h"

namespace statistics {

// Reads every chart's figures on a thread of its own, over a connection of its own to the program's
// database, and hands each to the GUI thread as it is read (queued signals). A read is numbered: a new
// one stops those before it without waiting for them (their late signals carry their old numbers).
// Nothing here waits on the network: a read stuck on a server that stopped answering is left to end
// with its connection.
class StatisticsWorker : public QObject {
    Q_OBJECT
public:
    explicit StatisticsWorker(std::string location, QObject *parent = nullptr);
    ~StatisticsWorker() override; // stops every read; those not ended yet go on alone and say nothing

    // Starts a read (stopping any still going); returns its number.
    int start(Month current);
    // Asks the reads going to stop (their running statements are interrupted); does not wait.
    void stop();

signals:
    void chartRead(int run, const statistics::ChartFigures &figures);
    // A read that stopped on an error (the engine's number and text).
    void failed(int run, int number, const QString &text);
    void finished(int run);

private:
    struct Run;
    static void read(Run &run, const std::string &location, Month current);

    std::string location_;
    int runs_ = 0;
    std::vector<std::shared_ptr<Run>> started_; // touched on the GUI thread only
};

} // namespace statistics
