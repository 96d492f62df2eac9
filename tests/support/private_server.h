#pragma once
#include <QString>
#include <QTemporaryDir>

#include <string>

// A PostgreSQL server of a test program's own (scripts/pg_server.sh), in a short folder under /tmp;
// once started, every TempDatabase of the run lives on it.
class PrivateServer {
public:
    // Starts it in a new folder named from `prefix` (a few letters; the socket's path must stay short).
    bool start(const char *prefix);
    // Another action of the script on it: stop, halt, resume, restart.
    bool run(const char *action);
    const QString &folder() const { return folder_; }
    // The connection string of one of its databases (the template is "plantilla").
    std::string conninfoFor(const std::string &database) const;

private:
    QString folder_;
    QTemporaryDir conninfo_;
};
