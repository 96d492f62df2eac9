// A desk's session lost under it: cut by the network, its server process killed, ended by a restart.
// A store is reported done only when the server acknowledged it, never half stored, never finished on a
// new session; the first action after a restart succeeds. The run has a server of its own, which it
// stops, and a forwarder of its own between the desk and that server that ends a session on cue.
#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "data/bulk_data.h"
#include "engine/database.h"
#include "engine/engine_error.h"
#include "intake/client_intake_form.h"
#include "intake/client_intake_store.h"
#include "review/entry_finder.h"
#include "review/find_bar.h"
#include "review/news_note.h"
#include "review/review_screen.h"
#include "statistics/statistics_form.h"
#include "support/forms_fixture.h"
#include "support/intake_sample.h"
#include "support/private_server.h"
#include "support/readers_held.h"
#include "support/review_fixture.h"
#include "support/temp_database.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"
#include "toolkit/queue_watch.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

// One answer of plain SQL on a connection of its own ("" for none).
QString ask(const std::string &conninfo, const std::string &sql) {
    PGconn *conn = PQconnectdb(conninfo.c_str());
    PGresult *result = PQexec(conn, sql.c_str());
    const QString answer = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                               ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                               : QString();
    PQclear(result);
    PQfinish(conn);
    return answer;
}

// After a server process was killed the server ends all its sessions and recovers before it takes new ones.
bool serverAccepts(const std::string &conninfo) {
    for (int i = 0; i < 600; ++i) {
        if (PQping(conninfo.c_str()) == PQPING_OK && !ask(conninfo, "SELECT 1").isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Kills a server process without a goodbye and waits until it is gone.
void kill9(int pid) {
    if (pid <= 0) // not yet known: 0 or -1 would reach this whole process group, or every process
        return;
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 1000 && ::kill(pid, 0) == 0; ++i)
        QThread::msleep(10);
}

// Where a session ends, at the first statement whose text holds the cue.
enum class Cut {
    Before,     // the statement never reaches the server
    AnswerLost, // the server runs it; its answer never comes back
    Killed,     // the session's server process is killed (kill -9) as the statement arrives
    KilledLate, // the statement is answered, then the process is killed and the server has recovered
                // before the answer is passed on: nothing else of the session was sent
    Frozen,     // the server stops answering: from the statement on nothing passes either way, on any
                // session (new ones too, cancel requests included), until the forwarder gives up
};

// How long a frozen forwarder holds every session before it ends them (and passes again): far beyond
// the wait a window may allow itself, so that a window that waits for the server is seen stalled.
constexpr auto kFrozenFor = std::chrono::seconds(8);

std::uint32_t bigEndian(const char *bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return ntohl(value);
}

bool sendAll(int socket, const std::string &bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Takes the next whole message of the protocol off the front of `buffer` (typed: a type byte, then a
// length that counts itself; during the start-up, untyped). Empty while it is incomplete.
std::string nextMessage(std::string &buffer, bool typed) {
    const size_t head = typed ? 1 : 0;
    if (buffer.size() < head + 4)
        return {};
    const size_t size = head + bigEndian(buffer.data() + head);
    if (buffer.size() < size)
        return {};
    std::string message = buffer.substr(0, size);
    buffer.erase(0, size);
    return message;
}

// A TCP forwarder from a loopback port to the server's socket, as a network between a desk and its
// server; armed with a cue, it ends the next session that runs a statement holding it. It reads the
// protocol only as far as needed: statements' texts, the names they are prepared under, the session's
// server process, the end of an answer.
class CuttingProxy {
public:
    // `server`: the server's connection string, whose host is its socket's folder.
    CuttingProxy(std::string serverFolder, std::string server)
        : serverSocket_(std::move(serverFolder) + "/.s.PGSQL.5432"), server_(std::move(server)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 16);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        acceptor_.join();
        for (std::thread &session : sessions_)
            session.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    void arm(const std::string &cue, Cut cut) {
        std::lock_guard lock(mutex_);
        cue_ = cue;
        cut_ = cut;
        fired_ = false;
    }
    bool fired() const { return fired_; }
    bool frozen() const { return frozen_; }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd listening{listener_, POLLIN, 0};
            if (::poll(&listening, 1, 100) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0)
                sessions_.emplace_back([this, client] { serve(client); });
        }
    }

    // The cut due when `message` from the desk runs a statement holding the cue; notes the names of
    // statements prepared with it, which run later by name.
    std::optional<Cut> runsCue(const std::string &message, std::set<std::string> &prepared) {
        std::lock_guard lock(mutex_);
        if (cue_.empty() || fired_ || message.size() <= 5)
            return std::nullopt;
        const char *body = message.data() + 5;
        bool runs = false;
        if (message[0] == 'Q')
            runs = std::strstr(body, cue_.c_str()) != nullptr;
        if (message[0] == 'P' && std::strstr(body + std::strlen(body) + 1, cue_.c_str()))
            prepared.insert(body);
        if (message[0] == 'B')
            runs = prepared.count(body + std::strlen(body) + 1) > 0;
        fired_ = runs;
        if (runs && cut_ == Cut::Frozen) {
            thawAt_ = std::chrono::steady_clock::now() + kFrozenFor;
            frozen_ = true;
        }
        return runs ? std::optional<Cut>(cut_) : std::nullopt;
    }

    // While frozen, a session passes nothing; true once the forwarder gave up on it (it ends then).
    bool heldUntilThaw() {
        if (!frozen_)
            return false;
        while (!stop_) {
            {
                std::lock_guard lock(mutex_);
                if (std::chrono::steady_clock::now() >= thawAt_) {
                    frozen_ = false;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void serve(int client) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
        if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            relay(client, server);
        ::close(server);
        ::close(client);
    }

    void relay(int client, int server) {
        std::string fromClient, fromServer;
        bool startUp = true;    // the desk's first message has no type byte
        int pid = 0;            // of the session's server process
        std::optional<Cut> cut; // once the cue came
        std::set<std::string> prepared;
        while (!stop_) {
            if (heldUntilThaw())
                return;
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(ends, 2, 100) <= 0)
                continue;
            char chunk[65536];
            for (int side = 0; side < 2; ++side) {
                if (!(ends[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(ends[side].fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return; // either end closed: so does the other
                (side == 0 ? fromClient : fromServer).append(chunk, static_cast<size_t>(n));
            }
            std::string out;
            for (std::string message; !(message = nextMessage(fromClient, !startUp)).empty();) {
                startUp = false;
                if (!cut && (cut = runsCue(message, prepared)) && *cut == Cut::Frozen) {
                    heldUntilThaw(); // the statement never reaches the server; no answer comes
                    return;
                }
                if (cut && (*cut == Cut::Before || *cut == Cut::Killed)) {
                    sendAll(server, out);
                    if (*cut == Cut::Killed)
                        kill9(pid);
                    return;
                }
                out += message;
            }
            if (!sendAll(server, out))
                return;
            out.clear();
            for (std::string message; !(message = nextMessage(fromServer, true)).empty();) {
                if (message[0] == 'K')
                    pid = static_cast<int>(bigEndian(message.data() + 5));
                out += message;
                if (cut && message[0] == 'Z') { // the end of the cue's answer, held back
                    if (*cut == Cut::KilledLate) {
                        kill9(pid);
                        serverAccepts(server_);
                        // Corked, the answer and the end of the stream leave in one segment: the desk
                        // finds the session ended as soon as it has the answer, as after a real kill.
                        const int cork = 1;
                        ::setsockopt(client, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
                        sendAll(client, out);
                        ::shutdown(client, SHUT_WR);
                    }
                    return;
                }
            }
            if (!cut && !sendAll(client, out))
                return;
        }
    }

    std::string serverSocket_;
    std::string server_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> sessions_; // only the acceptor adds to it
    std::mutex mutex_;                  // guards the cue
    std::string cue_;
    Cut cut_ = Cut::Before;
    std::atomic<bool> fired_{false};
    std::atomic<bool> frozen_{false};
    std::chrono::steady_clock::time_point thawAt_; // guarded by mutex_
};

// The longest the event loop went without turning, measured by a timer of the test's own that ticks
// every 20 ms: a window that waits in a handler holds it back. A wait before the first tick, or after
// the last one a qWait lets through, counts too.
class StallClock {
public:
    StallClock() {
        QObject::connect(&tick_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        tick_.start(20);
    }
    qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer tick_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

} // namespace

Q_DECLARE_METATYPE(Cut)

class TestServerFaults : public QObject {
    Q_OBJECT

    PrivateServer server_;
    std::unique_ptr<CuttingProxy> proxy_;

    // A database's connection string through the forwarder, as a desk across the network has it.
    std::string throughProxy(const std::string &conninfo) const {
        std::string desk = conninfo;
        const std::string host = "host=" + server_.folder().toStdString();
        return desk.replace(desk.find(host), host.size(),
                            "host=127.0.0.1 port=" + std::to_string(proxy_->port()) +
                                " sslmode=disable gssencmode=disable");
    }

private slots:
    void initTestCase() {
        QVERIFY(server_.start("bzsf"));
        QVERIFY(TempDatabase::onServer());
        proxy_ =
            std::make_unique<CuttingProxy>(server_.folder().toStdString(), server_.conninfoFor("postgres"));
    }
    void cleanupTestCase() {
        proxy_.reset();
        server_.run("stop");
    }
    void cleanup() { testsupport::flushDeletes(); }

    // An intake whose session ends at each of its statements in turn: success is said only with both
    // rows stored, half is never stored, and the next intake connects again.
    void intakeCut_data() {
        QTest::addColumn<QString>("cue");
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<bool>("reported"); // the intake says it stored the client
        QTest::addColumn<int>("stored");    // clients (and as many properties) on the server after it
        QTest::addColumn<QString>("says");  // part of the message, when it fails
        const QString nothing = QStringLiteral("no se ha guardado nada");
        const QString unknown = QStringLiteral("puede que los datos se hayan guardado o no");
        const QString client = QStringLiteral("INSERT INTO \"clientes\"");
        const QString property = QStringLiteral("INSERT INTO \"propiedades\"");
        QTest::newRow("identity read, cut")
            << "FROM \"esquema\"" << Cut::Before << false << 0 << "No se puede conectar con el servidor";
        // Nothing of the transaction was sent yet: it begins again on a new session.
        QTest::newRow("BEGIN, cut") << "BEGIN" << Cut::Before << true << 1 << "";
        QTest::newRow("BEGIN, answer lost") << "BEGIN" << Cut::AnswerLost << true << 1 << "";
        QTest::newRow("client row, cut") << client << Cut::Before << false << 0 << nothing;
        QTest::newRow("client row, answer lost") << client << Cut::AnswerLost << false << 0 << nothing;
        QTest::newRow("client row, process killed") << client << Cut::Killed << false << 0 << nothing;
        QTest::newRow("property row, cut") << property << Cut::Before << false << 0 << nothing;
        QTest::newRow("property row, answer lost") << property << Cut::AnswerLost << false << 0 << nothing;
        QTest::newRow("property row answered, process killed before COMMIT")
            << property << Cut::KilledLate << false << 0 << nothing;
        // COMMIT sent, no answer: the desk cannot know, and says so.
        QTest::newRow("COMMIT, cut") << "COMMIT" << Cut::Before << false << 0 << unknown;
        QTest::newRow("COMMIT, answer lost") << "COMMIT" << Cut::AnswerLost << false << 1 << unknown;
        QTest::newRow("COMMIT, process killed") << "COMMIT" << Cut::Killed << false << 0 << unknown;
    }
    void intakeCut() {
        QFETCH(QString, cue);
        QFETCH(Cut, cut);
        QFETCH(bool, reported);
        QFETCH(int, stored);
        QFETCH(QString, says);
        TempDatabase db;
        const std::string direct = db.pathStd();
        engine::DBEngine &dbEngine = engine::DBEngine::instance();
        dbEngine.releaseKeptConnection(); // a new session, which prepares its statements afresh
        dbEngine.setLocation(throughProxy(direct));
        const testsupport::IntakeSample sample = testsupport::intakeSample("vendedor", "Corte");

        proxy_->arm(cue.toStdString(), cut);
        bool done = false;
        int number = 0;
        QString said;
        try {
            intake::storeClientWithProperty(dbEngine, sample.client, sample.property);
            done = true;
        } catch (const engine::EngineError &e) {
            number = e.number();
            said = QString::fromStdString(e.text());
        }
        QVERIFY(proxy_->fired());
        QVERIFY(serverAccepts(direct));
        const int clients = ask(direct, "SELECT count(*) FROM clientes WHERE \"Nombre\" = 'Corte'").toInt();
        const int properties =
            ask(direct, "SELECT count(*) FROM propiedades WHERE \"Calle\" = 'Corte'").toInt();
        QCOMPARE(properties, clients); // never half
        QVERIFY2(!done || clients == 1, "success reported, nothing stored");
        QVERIFY2(done == reported, qPrintable(said));
        QCOMPARE(clients, stored);
        if (!done) {
            QCOMPARE(number, engine::err::kServerUnavailable);
            QVERIFY2(said.contains(says), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("@127.0.0.1")), qPrintable(said)); // names the server
        }

        // The next intake connects again.
        const testsupport::IntakeSample next = testsupport::intakeSample("vendedor", "Siguiente");
        QVERIFY(intake::storeClientWithProperty(dbEngine, next.client, next.property) > 0);
        QCOMPARE(ask(direct, "SELECT count(*) FROM propiedades WHERE \"Calle\" = 'Siguiente'"),
                 QStringLiteral("1"));
        dbEngine.releaseKeptConnection();
        dbEngine.setLocation("bd1");
    }

    // The session ends inside a transaction, with a goodbye or killed (and the server back since): what
    // comes next of the transaction fails rather than run on a new session on its own, and what was sent
    // before it is not stored either; the next statement outside it connects again.
    void transactionOutlivesNoSession_data() {
        QTest::addColumn<bool>("killed");       // else ended by pg_terminate_backend
        QTest::addColumn<bool>("beforeCommit"); // else before the transaction's second row
        QTest::newRow("ended, before the second row") << false << false;
        QTest::newRow("ended, before COMMIT") << false << true;
        QTest::newRow("killed, before the second row") << true << false;
        QTest::newRow("killed, before COMMIT") << true << true;
    }
    void transactionOutlivesNoSession() {
        QFETCH(bool, killed);
        QFETCH(bool, beforeCommit);
        TempDatabase db;
        const std::string server = db.pathStd();
        const std::shared_ptr<engine::Database> desk = engine::Database::open(server);
        int number = 0;
        try {
            engine::Transaction transaction(*desk);
            desk->run("INSERT INTO clientes (\"Nombre\") VALUES ('uno')");
            const auto pid = std::get<std::int64_t>(*desk->queryValue("SELECT pg_backend_pid()"));
            if (beforeCommit)
                desk->run("INSERT INTO clientes (\"Nombre\") VALUES ('dos')");
            if (killed) {
                kill9(static_cast<int>(pid));
                QVERIFY(serverAccepts(server));
            } else {
                QCOMPARE(ask(server, "SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000)"),
                         QStringLiteral("t"));
            }
            if (!beforeCommit)
                desk->run("INSERT INTO clientes (\"Nombre\") VALUES ('dos')");
            transaction.commit();
        } catch (const engine::EngineError &e) {
            number = e.number();
        }
        QCOMPARE(number, engine::err::kServerUnavailable);
        QCOMPARE(ask(server, "SELECT count(*) FROM clientes"), QStringLiteral("0"));
        QCOMPARE(desk->run("INSERT INTO clientes (\"Nombre\") VALUES ('tres')"), std::int64_t{1});
    }

    // A transaction the server gave up (a statement of it refused, the refusal passed over) is answered
    // COMMIT with ROLLBACK: not a success.
    void commitOfAGivenUpTransactionFails() {
        TempDatabase db;
        const std::shared_ptr<engine::Database> desk = engine::Database::open(db.pathStd());
        int number = 0;
        try {
            engine::Transaction transaction(*desk);
            desk->run("INSERT INTO clientes (\"Nombre\") VALUES ('uno')");
            try {
                desk->run("INSERT INTO clientes (\"Edad\") VALUES ('cuarenta')");
            } catch (const engine::EngineError &) {
                // passed over, as a careless caller would
            }
            transaction.commit();
        } catch (const engine::EngineError &e) {
            number = e.number();
        }
        QCOMPARE(number, engine::err::kInternal);
        QCOMPARE(ask(db.pathStd(), "SELECT count(*) FROM clientes"), QStringLiteral("0"));
    }

    // A fast restart ends an open screen's listening session too: the screen listens again on a new
    // one (no note for the restart itself) and notes another desk's change after it.
    void newsAfterRestart() {
        ReviewFixture f;
        ReviewScreen &s = f.open(QStringLiteral("frmClientesPendientes"));
        toolkit::QueueWatch *watch = s.ui().watch;
        QTRY_VERIFY_WITH_TIMEOUT(watch->listening(), 10000);
        QVERIFY(server_.run("restart"));
        QTRY_VERIFY_WITH_TIMEOUT(!watch->listening(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(watch->listening(), 10000);
        const auto noted = [&] { return s.ui().newsNote && s.ui().newsNote->isVisible(); };
        QVERIFY(!noted());
        f.db.exec("INSERT INTO \"clientes\" (\"Nombre\") VALUES ('Tras el reinicio')");
        QTRY_VERIFY_WITH_TIMEOUT(noted(), 2000);
    }

    // The server stops answering (the forwarder holds everything, cancels included): "Actualizar" and
    // closing the statistics window while its read waits, and closing a review screen whose listening
    // session waits for the answer to LISTEN, whose long queue's keys wait for their next batch, or
    // whose find or export waits for its answer, never hold the window's event loop back for a second.
    void windowsCloseWhileServerFrozen_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("cue");
        QTest::newRow("statistics, Actualizar and close while reading")
            << "frmEstadisticas"
            << "GROUP BY COALESCE(\"TipoCliente\"";
        QTest::newRow("review screen closed while LISTEN waits") << "frmClientesPendientes"
                                                                 << "LISTEN";
        QTest::newRow("review screen closed while its keys are read") << "frmClientesPendientes"
                                                                      << "FETCH FORWARD";
        QTest::newRow("review screen closed while a find waits") << "frmClientesPendientes"
                                                                 << "strpos(";
        QTest::newRow("review screen closed while its export waits") << "frmClientesPendientes"
                                                                     << "SELECT filas FROM recuentos";
    }
    void windowsCloseWhileServerFrozen() {
        QFETCH(QString, window);
        QFETCH(QString, cue);
        ReviewFixture f;
        const std::string direct = f.db.pathStd();
        engine::DBEngine &dbEngine = engine::DBEngine::instance();
        dbEngine.releaseKeptConnection();
        dbEngine.setLocation(throughProxy(direct));
        std::optional<StallClock> clock;
        if (window == QLatin1String("frmEstadisticas")) {
            statistics::StatisticsForm form(*f.runtime, dbEngine);
            QSignalSpy done(&form, &statistics::StatisticsForm::readingDone);
            form.show();
            QVERIFY(done.wait(60000));
            proxy_->arm(cue.toStdString(), Cut::Frozen);
            clock.emplace();
            testsupport::userClick(form.ui().refreshButton);
            QTRY_VERIFY_WITH_TIMEOUT(proxy_->fired(), 10000); // the read waits for the clients' figures
            QTest::qWait(200);
            testsupport::userClick(form.ui().refreshButton); // stops it: its cancel is not answered either
            QTest::qWait(200);
            form.unload();
            QTest::qWait(1500);
        } else {
            // A long queue (some batches of keys) has its reader held before its first batch until the
            // forwarder is armed, so that this batch is the one that gets no answer.
            std::optional<ReadersHeld> held;
            QTemporaryDir exported;
            if (cue == QLatin1String("FETCH FORWARD")) {
                data::fillBulk(*f.db.open(), 3000);
                held.emplace();
            }
            ReviewScreen &s = f.open(window);
            QTRY_VERIFY_WITH_TIMEOUT(s.ui().watch->listening(), 10000);
            proxy_->arm(cue.toStdString(), Cut::Frozen);
            if (cue == QLatin1String("LISTEN")) {
                // Its listening session ended by the server: the next LISTEN gets no answer.
                QCOMPARE(ask(direct, "SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity "
                                     "WHERE query LIKE 'LISTEN%' AND datname = current_database()"),
                         QStringLiteral("1"));
            } else if (held) {
                held->release();
            } else if (cue.startsWith(QLatin1String("SELECT filas"))) {
                s.exportQueueTo(exported.filePath(QStringLiteral("cola.xlsx")));
            } else {
                review::FindBar &bar = s.openFindBar();
                bar.textBox()->setText(QStringLiteral("ZZZ"));
                bar.findNext();
            }
            QTRY_VERIFY_WITH_TIMEOUT(proxy_->fired(), 10000);
            QTest::qWait(200);
            clock.emplace();
            s.unload();
            QTest::qWait(1500);
        }
        const qint64 stalled = clock->longestMs();
        QTRY_VERIFY_WITH_TIMEOUT(!proxy_->frozen(), 20000); // the forwarder gives up and passes again
        dbEngine.releaseKeptConnection();
        QVERIFY2(stalled < 1000,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(stalled)));
    }

    // A fast restart while a screen is open and idle: the first action after it succeeds.
    void firstActionAfterRestart_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("action");
        QTest::newRow("accept") << "frmClientesPendientes"
                                << "accept";
        QTest::newRow("contract confirmation") << "frmContratosPendientes"
                                               << "accept";
        QTest::newRow("intake") << "frmClientesPendientes"
                                << "intake";
        QTest::newRow("grid edit") << "frmClientesPendientes"
                                   << "grid edit";
        QTest::newRow("find") << "frmClientesPendientes"
                              << "find";
    }
    void firstActionAfterRestart() {
        QFETCH(QString, screen);
        QFETCH(QString, action);
        ReviewFixture f;
        ReviewScreen &s = f.open(screen);
        intake::ClientIntakeForm form(*f.runtime, engine::DBEngine::instance());
        form.show();
        const std::string key = s.ui().text(0)->text().toStdString();
        QVERIFY(server_.run("restart"));

        if (action == QLatin1String("accept")) {
            testsupport::userClick(s.ui().acceptButton);
            QVERIFY2(f.lastMessage() == QLatin1String("Cliente aceptado") ||
                         f.lastMessage() == QLatin1String("Contrato confirmado"),
                     qPrintable(f.lastMessage()));
            QCOMPARE(f.text(screen == QLatin1String("frmContratosPendientes")
                                ? "SELECT count(*) FROM contratos WHERE NumeroCliente=" + key
                                : "SELECT ClienteAceptado FROM clientes WHERE NumeroCliente=" + key),
                     QStringLiteral("1"));
        } else if (action == QLatin1String("intake")) {
            const QStringList texts{"comprador", "Reinicio",  "Martín",    "Soler",    "12345678Z",
                                    "34",        "612345678", "08012",     "Mallorca", "Barcelona",
                                    "piso",      "932223344", "08013",     "Provença", "12",
                                    "3",         "Barcelona", "Barcelona", ""};
            for (int i = 0; i < texts.size(); ++i)
                form.ui().boxes[size_t(i)]->setText(texts[i]);
            testsupport::userClick(form.ui().acceptButton);
            QCOMPARE(f.lastMessage(), QStringLiteral("Cliente insertado"));
            QCOMPARE(f.text("SELECT count(*) FROM clientes WHERE Nombre='Reinicio'"), QStringLiteral("1"));
        } else if (action == QLatin1String("grid edit")) {
            QAbstractItemModel *model = s.ui().grid->model();
            const QString second = model->data(model->index(1, 0)).toString();
            QVERIFY(model->setData(model->index(1, 4), QStringLiteral("Editado"), Qt::EditRole));
            testsupport::pressBarButton(s, "Primero");
            QCOMPARE(f.text("SELECT Nombre FROM clientes WHERE NumeroCliente=" + second.toStdString()),
                     QStringLiteral("Editado"));
            QCOMPARE(s.ui().dataBar->caption(), QStringLiteral("Record: 1"));
        } else {
            review::FindBar &bar = s.openFindBar();
            bar.textBox()->setText(QStringLiteral("LUCIA"));
            QSignalSpy finished(s.ui().finder, &review::EntryFinder::finished);
            bar.findNext();
            QVERIFY(!finished.isEmpty() || finished.wait(10000));
            QCOMPARE(s.records().absolutePosition(), 2); // Lucía Fernández Gómez
        }
        QVERIFY2(f.runtime->shownMessages().size() ==
                     (action == QLatin1String("grid edit") || action == QLatin1String("find") ? 0u : 1u),
                 qPrintable(f.lastMessage()));
        QVERIFY(!f.runtime->busy());
    }
};

QTEST_MAIN(TestServerFaults)
#include "test_server_faults.moc"
