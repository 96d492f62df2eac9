// Benchmark harness. "brezo-bench run --small DB10 --large DB1M" starts one child process per sample,
// takes the median of several samples of each figure and prints "name: value" lines, then the ratios.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "children.h"

namespace {

struct Sample {
    double ms = 0;
    double rssKb = 0;
    double pauseMs = 0; // the longest the child's window went without an event-loop turn, if it says
    QString output;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Runs a program and returns its wall time and what it reported (if it reports).
Sample runOnce(const QString &program, const QStringList &args, const QString &stdinFile = QString(),
               bool wallClock = false) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double wall = t.nsecsElapsed() / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        std::exit(2);
    }
    Sample s;
    s.ms = wall;
    s.output = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("time_ms=([0-9.]+) rss_kb=(-?[0-9]+)")).match(s.output);
    const auto pause = QRegularExpression(QStringLiteral("pause_ms=([0-9.]+)")).match(s.output);
    if (pause.hasMatch())
        s.pauseMs = pause.captured(1).toDouble();
    if (m.hasMatch()) {
        if (!wallClock)
            s.ms = m.captured(1).toDouble();
        s.rssKb = m.captured(2).toDouble();
    }
    return s;
}

struct Figure {
    double ms = 0;
    double rssKb = 0;
};

Figure measure(int runs, const QString &program, const QStringList &args,
               const QString &stdinFile = QString(), bool wallClock = false) {
    std::vector<double> ms, rss;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(program, args, stdinFile, wallClock);
        ms.push_back(s.ms);
        rss.push_back(s.rssKb);
    }
    return {median(ms), median(rss)};
}

// The find of an entry near the end of the million-row queue, ours and the sqlite3 shell's running the
// very query ours sends (the same values, its fold function loaded as an extension), alternating.
struct FindFigures {
    double oursMs = 0, shellMs = 0, pauseMs = 0;
};
FindFigures measureFind(int runs, const QString &self, const QString &shell, const QString &large,
                        const QString &extension, const QString &dir) {
    const QString script = dir + QStringLiteral("/find.sql");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(runOnce(self, {QStringLiteral("child"), QStringLiteral("findscript"), large, extension})
                .output.toUtf8());
    f.close();
    std::vector<double> ours, shellMs, pauses;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(self, {QStringLiteral("child"), QStringLiteral("find"), large});
        ours.push_back(s.ms);
        pauses.push_back(s.pauseMs);
        // The shell's own timer for the statement (.timer on): its start and the file's opening aside.
        const auto real = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)"))
                              .match(runOnce(shell, {large}, script, true).output);
        if (!real.hasMatch()) {
            std::fprintf(stderr, "the sqlite3 shell did not time the find (%s)\n", qPrintable(script));
            std::exit(2);
        }
        shellMs.push_back(real.captured(1).toDouble() * 1000);
    }
    return {median(ours), median(shellMs), *std::max_element(pauses.begin(), pauses.end())};
}

// The same client+property transactions the intake makes, as an SQL script for the sqlite3 shell.
QString writeIntakeScript(const QString &dir, int n) {
    const QString path = dir + QStringLiteral("/intake.sql");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA busy_timeout=5000;\n");
    for (int i = 0; i < n; ++i) {
        f.write(
            "BEGIN IMMEDIATE;\n"
            "INSERT INTO clientes(TipoCliente,Nombre,PrimerApellido,SegundoApellido,NIF,Edad,Telefono,"
            "CodigoPostal,Calle,Numero,Localidad) VALUES('comprador','Lucía','García','Pérez','12345678Z',"
            "41,'912345678','28001','Calle Mayor','12','Madrid');\n"
            "INSERT INTO propiedades(NumeroCliente,TipoPropiedad,Telefono,CodigoPostal,Calle,Numero,"
            "Localidad,Provincia,Tasacion) VALUES(last_insert_rowid(),'piso','912345678','28001',"
            "'Calle Mayor','12','Madrid','Madrid',185000);\n"
            "COMMIT;\n");
    }
    return path;
}

int runAll(const QStringList &args) {
    QString small, large, shell = QStringLiteral("sqlite3"), minimal, extension;
    int runs = 5;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--small"))
            small = args[i + 1];
        else if (args[i] == QLatin1String("--large"))
            large = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--shell"))
            shell = args[i + 1];
        else if (args[i] == QLatin1String("--minimal"))
            minimal = args[i + 1];
        else if (args[i] == QLatin1String("--fold-extension"))
            extension = args[i + 1];
    }
    if (small.isEmpty() || large.isEmpty() || minimal.isEmpty() || extension.isEmpty()) {
        std::fprintf(stderr,
                     "usage: brezo-bench run --small DB --large DB --minimal PROGRAM --fold-extension "
                     "MODULE [--runs N]\n");
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    auto child = [&](const QStringList &a) {
        return measure(runs, self, QStringList{QStringLiteral("child")} + a);
    };

    // Start-up first, before the million-row children leave the kernel reclaiming their memory (which
    // slows every page fault of whatever starts next); its samples alternate, after one unmeasured
    // start of each, so that both programs meet the same caches and the same background load.
    const QString loginStart = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-login");
    runOnce(loginStart, {}, QString(), true);
    runOnce(minimal, {}, QString(), true);
    // A start takes some 50 ms, and this machine's noise is of that order: more samples than the rest
    // (an odd number, so that the median is one sample).
    std::vector<double> loginMs, minimalMs;
    for (int i = 0; i < std::max(runs, 31); ++i) {
        loginMs.push_back(runOnce(loginStart, {}, QString(), true).ms);
        minimalMs.push_back(runOnce(minimal, {}, QString(), true).ms);
    }
    const Figure login{median(loginMs), 0};
    const Figure minimalQt{median(minimalMs), 0};

    const Figure openSmall = child({QStringLiteral("open"), small});
    const Figure openLarge = child({QStringLiteral("open"), large});
    const Figure keysShell = measure(
        runs, shell,
        {large, QStringLiteral("select NumeroCliente from ClientesPendientes order by NumeroCliente")},
        QString(), true);
    const Figure lastSmall = child({QStringLiteral("last"), small});
    const Figure lastLarge = child({QStringLiteral("last"), large});
    const Figure acceptSmall = child({QStringLiteral("accept"), small});
    const Figure acceptLarge = child({QStringLiteral("accept"), large});
    const Figure openLastSmall = child({QStringLiteral("openlast"), small});
    const Figure oursOpenLast = child({QStringLiteral("openlast"), large});
    const Figure qtOpenLast = child({QStringLiteral("qtmodel"), large});

    QTemporaryDir tmp;
    const FindFigures find = measureFind(runs, self, shell, large, extension, tmp.path());
    const int n = 1000;
    std::vector<double> intakeOurs, intakeShell;
    const QString script = writeIntakeScript(tmp.path(), n);
    for (int i = 0; i < runs; ++i) {
        const QString a = tmp.path() + QStringLiteral("/a%1.mdb").arg(i),
                      b = tmp.path() + QStringLiteral("/b%1.mdb").arg(i);
        QFile::copy(small, a);
        QFile::copy(small, b);
        intakeOurs.push_back(
            runOnce(self, {QStringLiteral("child"), QStringLiteral("intake"), a, QString::number(n)}).ms);
        intakeShell.push_back(runOnce(shell, {b}, script, true).ms);
    }

    auto line = [](const char *name, double v, const char *unit) {
        std::printf("%s: %.1f %s\n", name, v, unit);
    };
    line("open_10_rows", openSmall.ms, "ms");
    line("open_1m_rows", openLarge.ms, "ms");
    line("sqlite3_keys_1m", keysShell.ms, "ms");
    line("last_10_rows", lastSmall.ms, "ms");
    line("last_1m_rows", lastLarge.ms, "ms");
    line("accept_10_rows", acceptSmall.ms, "ms");
    line("accept_1m_rows", acceptLarge.ms, "ms");
    line("peak_rss_10_rows", openSmall.rssKb / 1024, "MB");
    line("peak_rss_1m_rows", openLarge.rssKb / 1024, "MB");
    line("open_last_10_rows", openLastSmall.ms, "ms");
    line("ours_open_last_1m", oursOpenLast.ms, "ms");
    line("ours_open_last_1m_rss", oursOpenLast.rssKb / 1024, "MB");
    line("qt_model_open_last_1m", qtOpenLast.ms, "ms");
    line("qt_model_open_last_1m_rss", qtOpenLast.rssKb / 1024, "MB");
    line("intake_1000_ours", median(intakeOurs), "ms");
    line("intake_1000_sqlite3", median(intakeShell), "ms");
    line("find_near_end_1m_ours", find.oursMs, "ms");
    line("find_near_end_1m_sqlite3", find.shellMs, "ms");
    line("find_1m_longest_event_loop_pause", find.pauseMs, "ms");
    line("startup_login", login.ms, "ms");
    line("startup_minimal_qt", minimalQt.ms, "ms");

    const struct {
        const char *name;
        double value;
        double goal;
    } ratios[] = {
        {"open_scale", openLarge.ms / openSmall.ms, 1.5},
        {"open_vs_engine", openLarge.ms / keysShell.ms, 1.0},
        {"last_scale", lastLarge.ms / lastSmall.ms, 2.0},
        {"open_then_last_scale", oursOpenLast.ms / openLastSmall.ms, 2.0},
        {"accept_scale", acceptLarge.ms / acceptSmall.ms, 1.5},
        {"memory_scale_mb", (openLarge.rssKb - openSmall.rssKb) / 1024, 40.0},
        {"vs_qt_model_time", oursOpenLast.ms / qtOpenLast.ms, 0.05},
        {"vs_qt_model_memory", oursOpenLast.rssKb / qtOpenLast.rssKb, 0.05},
        {"intake_vs_engine", median(intakeOurs) / median(intakeShell), 1.3},
        {"find_vs_engine", find.oursMs / find.shellMs, 1.5},
        {"startup", login.ms / minimalQt.ms, 1.5},
    };
    std::printf("ratios:");
    for (const auto &r : ratios)
        std::printf(" %s=%.3f(goal<=%.2f,%s)", r.name, r.value, r.goal, r.value <= r.goal ? "met" : "MISSED");
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() >= 2 && args[0] == QLatin1String("child")) {
        const int rc = bench::runChild(args[1], args.mid(2));
        if (rc >= 0)
            return rc;
        std::fprintf(stderr, "unknown child %s\n", qPrintable(args[1]));
        return 2;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("run")) {
        QCoreApplication app(argc, argv);
        return runAll(args.mid(1));
    }
    std::fprintf(stderr,
                 "usage: brezo-bench run --small DB --large DB --minimal PROGRAM --fold-extension MODULE "
                 "[--runs N]\n");
    return 2;
}
