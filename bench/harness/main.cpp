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
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "children.h"

namespace {

// Printed on stderr, with exit code 2, when run's arguments are incomplete or the first argument
// is no known command.
const char *const kUsage =
    "usage: brezo-bench run --small DB --large DB --minimal PROGRAM --fold-extension MODULE [--runs N]\n"
    "       [--server-small CONNECTION --server-large CONNECTION [--psql PROGRAM]]\n"
    "       (server connections as key=value strings naming their dbname)\n";

// The result of one child process. ms is its wall time unless the program printed its own time_ms.
// output is kept so that callers can read more from it, such as the shell's Run Time lines or a
// script to save.
struct Sample {
    double ms = 0;
    double rssKb = 0;
    double pauseMs = 0; // the longest the child's window went without an event-loop turn, if it says
    QString output;
};

// Average of the two middle values for an even count and 0 for none. For example, {4, 1, 3, 2}
// sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Runs a program and returns its wall time and what it reported (if it reports).
Sample runOnce(const QString &program, const QStringList &args, const QString &stdinFile = QString(),
               bool wallClock = false) {
    QProcess p;
    // Keeps stderr apart from stdout, so the report regexes see only stdout and a failure can
    // print what the program wrote to stderr.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Used to feed a script to the sqlite3 shell on its standard input.
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    // A timeout of -1 waits without limit. A child that never ends stops the harness.
    p.waitForFinished(-1);
    const double wall = t.nsecsElapsed() / 1e6;
    // A crash or any non-zero exit ends the whole harness with code 2. Children return 1 when
    // their own check fails, so no figure is ever built from a bad sample.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        std::exit(2);
    }
    Sample s;
    s.ms = wall;
    s.output = QString::fromUtf8(p.readAllStandardOutput());
    // The line the children print through report(). rss_kb may be negative, so the sign is
    // allowed.
    const auto m = QRegularExpression(QStringLiteral("time_ms=([0-9.]+) rss_kb=(-?[0-9]+)")).match(s.output);
    // Only children that watch their event loop print pause_ms. For the rest, pauseMs stays 0.
    const auto pause = QRegularExpression(QStringLiteral("pause_ms=([0-9.]+)")).match(s.output);
    if (pause.hasMatch())
        s.pauseMs = pause.captured(1).toDouble();
    if (m.hasMatch()) {
        // With wallClock set, the process's own wall time is kept even when the program prints a
        // time_ms.
        if (!wallClock)
            s.ms = m.captured(1).toDouble();
        s.rssKb = m.captured(2).toDouble();
    }
    return s;
}

// The medians of a series of samples.
struct Figure {
    double ms = 0;
    double rssKb = 0;
};

// Each figure's median is taken on its own, so the time and the RSS may come from different
// samples.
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
    // The script is written once by the findscript child, so the shell runs the exact query text
    // and values the finder sends.
    const QString script = dir + QStringLiteral("/find.sql");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(runOnce(self, {QStringLiteral("child"), QStringLiteral("findscript"), large, extension})
                .output.toUtf8());
    f.close();
    std::vector<double> ours, shellMs, pauses;
    for (int i = 0; i < runs; ++i) {
        // Ours and the shell take turns within each iteration, so load that drifts over the run
        // falls on both alike.
        const Sample s = runOnce(self, {QStringLiteral("child"), QStringLiteral("find"), large});
        ours.push_back(s.ms);
        pauses.push_back(s.pauseMs);
        // The shell's own timer for the statement (.timer on): its start and the file's opening aside.
        const auto real = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)"))
                              .match(runOnce(shell, {large}, script, true).output);
        // With no Run Time line there is no shell figure to compare, so the harness stops.
        if (!real.hasMatch()) {
            std::fprintf(stderr, "the sqlite3 shell did not time the find (%s)\n", qPrintable(script));
            std::exit(2);
        }
        // The shell prints seconds; the figures are in milliseconds.
        shellMs.push_back(real.captured(1).toDouble() * 1000);
    }
    // The pause figure is the largest over all samples, not the median: the worst stall seen.
    return {median(ours), median(shellMs), *std::max_element(pauses.begin(), pauses.end())};
}

// The statistics window on the million-client file, all charts in, against the sqlite3 shell running
// its aggregate statements (the sum of the shell's own timings), alternating.
FindFigures measureStatistics(int runs, const QString &self, const QString &shell, const QString &large,
                              const QString &dir) {
    const QString script = dir + QStringLiteral("/statistics.sql");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    // The statistics script sets each statement's parameters before running it, and its first line
    // turns the shell's timer on.
    f.write(
        runOnce(self, {QStringLiteral("child"), QStringLiteral("statisticsscript"), large}).output.toUtf8());
    f.close();
    std::vector<double> ours, shellMs, pauses;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(self, {QStringLiteral("child"), QStringLiteral("statistics"), large});
        ours.push_back(s.ms);
        pauses.push_back(s.pauseMs);
        // Every statement prints its own Run Time line. Their sum leaves out the shell's start and
        // the opening of the file.
        double total = 0;
        auto times = QRegularExpression(QStringLiteral("Run Time: real ([0-9.]+)"))
                         .globalMatch(runOnce(shell, {large}, script, true).output);
        while (times.hasNext())
            total += times.next().captured(1).toDouble() * 1000;
        shellMs.push_back(total);
    }
    return {median(ours), median(shellMs), *std::max_element(pauses.begin(), pauses.end())};
}

// The copy of the million-row file from the backup window, and the sqlite3 shell's ".backup" of it,
// bare and then with the same check of the copy ours makes (quick_check, CHECKs left), alternating; each
// copy is removed after its sample.
struct BackupFigures {
    double oursMs = 0, shellMs = 0, shellCheckedMs = 0;
};
BackupFigures measureBackup(int runs, const QString &self, const QString &shell, const QString &large,
                            const QString &dir) {
    std::vector<double> ours, bare, checked;
    // The backup child copies into this folder. It is removed after each sample, so every copy
    // begins with an empty folder.
    const QString folder = dir + QStringLiteral("/copias");
    const QString out = dir + QStringLiteral("/shell_copy.mdb");
    for (int i = 0; i < runs; ++i) {
        ours.push_back(runOnce(self, {QStringLiteral("child"), QStringLiteral("backup"), large, folder}).ms);
        QDir(folder).removeRecursively();
        // Wall clock of the whole shell process, start-up included, copying to `out`.
        const double copy =
            runOnce(shell, {large, QStringLiteral(".backup '%1'").arg(out)}, QString(), true).ms;
        bare.push_back(copy);
        // The check data::backupDatabase makes of its copy, as it makes it.
        const QString check = QStringLiteral("PRAGMA ignore_check_constraints = 1; PRAGMA mmap_size = "
                                             "1073741824; PRAGMA quick_check");
        // The checked figure adds a second shell run, which opens the copy and runs the check, to
        // the bare copy's time.
        checked.push_back(copy + runOnce(shell, {out, check}, QString(), true).ms);
        // Removed so that the next sample's .backup writes a new file.
        QFile::remove(out);
    }
    return {median(ours), median(bare), median(checked)};
}

// Ctrl+E on the million-row queue, to .csv and to .xlsx, against the sqlite3 shell writing the same rows
// in the same order as csv to a file (-csv, .output), alternating; each file is removed after its sample.
struct ExportFigures {
    double csvMs = 0, xlsxMs = 0, shellMs = 0, pauseMs = 0;
};
ExportFigures measureExport(int runs, const QString &self, const QString &shell, const QString &large,
                            const QString &dir) {
    std::vector<double> csv, xlsx, shellMs, pauses;
    const QString shellOut = dir + QStringLiteral("/shell.csv");
    for (int i = 0; i < runs; ++i) {
        // Both formats in every iteration, to the same base name `cola`. The export child removes
        // its file before and after it runs.
        for (const char *ending : {".csv", ".xlsx"}) {
            const Sample s = runOnce(self, {QStringLiteral("child"), QStringLiteral("export"), large,
                                            dir + QStringLiteral("/cola") + QLatin1String(ending)});
            (ending == std::string(".csv") ? csv : xlsx).push_back(s.ms);
            pauses.push_back(s.pauseMs);
        }
        // With -csv and an .output command given through -cmd, the query's rows go to shellOut,
        // not to the captured stdout.
        shellMs.push_back(
            runOnce(shell,
                    {QStringLiteral("-csv"), QStringLiteral("-cmd"), QStringLiteral(".output ") + shellOut,
                     large, QStringLiteral("SELECT * FROM ClientesPendientes ORDER BY NumeroCliente")},
                    QString(), true)
                .ms);
        // Removed before the next sample's shell export writes it again.
        QFile::remove(shellOut);
    }
    return {median(csv), median(xlsx), median(shellMs), *std::max_element(pauses.begin(), pauses.end())};
}

void printExport(const ExportFigures &e) {
    std::printf("export_1m_csv_ours: %.1f ms\nexport_1m_xlsx_ours: %.1f ms\nexport_1m_sqlite3_csv: %.1f ms\n"
                "export_1m_longest_event_loop_pause: %.1f ms\n",
                e.csvMs, e.xlsxMs, e.shellMs, e.pauseMs);
}

// The same client+property transactions the intake makes (the values of childIntake), as a script for
// the sqlite3 shell or, on a server, for psql (the new client's number passed on through \gset).
enum class Shell { Sqlite3, Psql };
QString writeIntakeScript(const QString &dir, int n, Shell shell) {
    const bool psql = shell == Shell::Psql;
    // For psql, each column name is double-quoted, as in "Nombre","NIF", because PostgreSQL folds
    // unquoted names to lower case. For sqlite3 they are joined bare with commas.
    const auto names = [psql](const QStringList &columns) {
        return psql ? QLatin1Char('"') + columns.join(QStringLiteral("\",\"")) + QLatin1Char('"')
                    : columns.join(QLatin1Char(','));
    };
    const QString clients =
        QStringLiteral("INSERT INTO clientes(%1) VALUES('comprador','Lucía','García','Pérez','12345678Z',41,"
                       "'912345678','28001','Calle Mayor','12','Madrid')")
            .arg(names({"TipoCliente", "Nombre", "PrimerApellido", "SegundoApellido", "NIF", "Edad",
                        "Telefono", "CodigoPostal", "Calle", "Numero", "Localidad"}));
    // The property's client number comes from \gset's :NumeroCliente in psql. In sqlite3 it comes
    // from last_insert_rowid(), the client row just inserted in the same transaction.
    const QString properties =
        QStringLiteral("INSERT INTO propiedades(%1) VALUES(%2,'piso','912345678','28001','Calle Mayor','12',"
                       "'Madrid','Madrid',185000);\n")
            .arg(names({"NumeroCliente", "TipoPropiedad", "Telefono", "CodigoPostal", "Calle", "Numero",
                        "Localidad", "Provincia", "Tasacion"}),
                 psql ? QStringLiteral(":NumeroCliente") : QStringLiteral("last_insert_rowid()"));
    // In SQLite, BEGIN IMMEDIATE takes the write lock when the transaction starts. On psql,
    // RETURNING with \gset stores the new client's number for the property insert.
    const QString transaction = psql ? QStringLiteral("BEGIN;\n") + clients +
                                           QStringLiteral(" RETURNING \"NumeroCliente\" \\gset\n") +
                                           properties + QStringLiteral("COMMIT;\n")
                                     : QStringLiteral("BEGIN IMMEDIATE;\n") + clients +
                                           QStringLiteral(";\n") + properties + QStringLiteral("COMMIT;\n");
    const QString path = dir + (psql ? QStringLiteral("/intake_psql.sql") : QStringLiteral("/intake.sql"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Set once at the head of the file, before the n transactions. The psql script has no such
    // header.
    if (!psql)
        f.write("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA busy_timeout=5000;\n");
    const QByteArray one = transaction.toUtf8();
    // n copies of the same transaction, each with its own COMMIT. With n = 1000 the shell makes
    // 1000 commits.
    for (int i = 0; i < n; ++i)
        f.write(one);
    return path;
}

// What the file and the server are both measured on: the clients-pending screen on a 10-row and a
// 1,000,000-row database, and 1,000 intakes against the engine's own shell running the same transactions.
struct SharedFigures {
    // Each figure is a median of `runs` samples. The open figures also carry the peak RSS that
    // printShared and sharedRatios use.
    Figure openSmall, openLarge, lastSmall, lastLarge, acceptSmall, acceptLarge;
    double intakeOurs = 0, intakeShell = 0;
};

// How one backend makes the intake's databases and runs its shell.
struct IntakeSetup {
    // Two fresh copies of the 10-row database for sample i: ours, the shell's.
    std::function<std::pair<QString, QString>(int)> copies;
    // The shell running the intake script on a copy: wall clock of its process, in ms.
    std::function<double(const QString &)> shell;
    // The default does nothing, for backends whose copies live in a temporary directory.
    std::function<void(int)> drop = [](int) {}; // after sample i
};

void measureScreens(int runs, const QString &self, const QString &small, const QString &large,
                    SharedFigures &f) {
    auto child = [&](const char *name, const QString &db) {
        return measure(runs, self, {QStringLiteral("child"), QString::fromLatin1(name), db});
    };
    // Each figure is its own series of child runs: small before large.
    f.openSmall = child("open", small);
    f.openLarge = child("open", large);
    f.lastSmall = child("last", small);
    f.lastLarge = child("last", large);
    f.acceptSmall = child("accept", small);
    f.acceptLarge = child("accept", large);
}

// The intakes, ours and the shell's alternating sample by sample.
void measureIntake(int runs, const QString &self, const IntakeSetup &intake, SharedFigures &f) {
    // Must match the 1000 transactions in the scripts that runAll writes. The child's count is
    // passed as text.
    const int n = 1000;
    std::vector<double> ours, shell;
    for (int i = 0; i < runs; ++i) {
        // Two fresh copies per sample, so ours and the shell both start from the same 10-row
        // state.
        const auto [a, b] = intake.copies(i);
        ours.push_back(
            runOnce(self, {QStringLiteral("child"), QStringLiteral("intake"), a, QString::number(n)}).ms);
        shell.push_back(intake.shell(b));
        // Runs after both sides of the sample, so neither database is dropped while in use.
        intake.drop(i);
    }
    f.intakeOurs = median(ours);
    f.intakeShell = median(shell);
}

void printLine(const std::string &name, double v, const char *unit) {
    std::printf("%s: %.1f %s\n", name.c_str(), v, unit);
}

void printShared(const std::string &prefix, const SharedFigures &f, const char *shellName) {
    printLine(prefix + "open_10_rows", f.openSmall.ms, "ms");
    printLine(prefix + "open_1m_rows", f.openLarge.ms, "ms");
    printLine(prefix + "last_10_rows", f.lastSmall.ms, "ms");
    printLine(prefix + "last_1m_rows", f.lastLarge.ms, "ms");
    printLine(prefix + "accept_10_rows", f.acceptSmall.ms, "ms");
    printLine(prefix + "accept_1m_rows", f.acceptLarge.ms, "ms");
    // The report gives KB, and these lines print MB.
    printLine(prefix + "peak_rss_10_rows", f.openSmall.rssKb / 1024, "MB");
    printLine(prefix + "peak_rss_1m_rows", f.openLarge.rssKb / 1024, "MB");
    printLine(prefix + "intake_1000_ours", f.intakeOurs, "ms");
    printLine(prefix + "intake_1000_" + shellName, f.intakeShell, "ms");
}

struct Ratio {
    std::string name;
    double value;
    double goal;
};

// All ratios go on one line, each marked met when its value is at or below its goal.
void printRatios(const std::vector<Ratio> &ratios) {
    std::printf("ratios:");
    for (const auto &r : ratios)
        std::printf(" %s=%.3f(goal<=%.2f,%s)", r.name.c_str(), r.value, r.goal,
                    r.value <= r.goal ? "met" : "MISSED");
    std::printf("\n");
}

// The memory figure is a difference in MB, not a ratio. For example, 61,440 KB on the large file
// against 20,480 KB on the small one gives 40.0 and is met.
std::vector<Ratio> sharedRatios(const std::string &prefix, const SharedFigures &f, double lastGoal) {
    return {
        {prefix + "open_scale", f.openLarge.ms / f.openSmall.ms, 1.5},
        {prefix + "last_scale", f.lastLarge.ms / f.lastSmall.ms, lastGoal},
        {prefix + "accept_scale", f.acceptLarge.ms / f.acceptSmall.ms, 1.25},
        {prefix + "memory_scale_mb", (f.openLarge.rssKb - f.openSmall.rssKb) / 1024, 40.0},
        {prefix + "intake_vs_engine", f.intakeOurs / f.intakeShell, 1.3},
    };
}

// A key=value connection string naming another database of the same server.
QString withDatabase(const QString &connection, const QString &database) {
    // The new dbname comes after whatever the connection string already holds.
    return connection + QStringLiteral(" dbname=") + database;
}

QString databaseOf(const QString &connection) {
    // The value after dbname=, up to the next whitespace. It is empty when the key is absent,
    // which runAll treats as a usage error.
    const auto m = QRegularExpression(QStringLiteral("(?:^|\\s)dbname=(\\S+)")).match(connection);
    return m.hasMatch() ? m.captured(1) : QString();
}

// On a server each intake sample gets two new databases copied from the 10-row one (no other connection
// to it may be open meanwhile), dropped after the sample.
IntakeSetup serverIntake(const QString &psql, const QString &small, const QString &script) {
    // Database statements run over a connection to the postgres database, so that no session of
    // theirs is connected to the template or to a database being dropped.
    const QString admin = withDatabase(small, QStringLiteral("postgres"));
    const auto sql = [psql, admin](const QString &statement) {
        // -X skips psql's startup file. ON_ERROR_STOP=1 makes a failed statement end psql with a
        // non-zero code, which runOnce turns into the harness stopping.
        runOnce(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                       QStringLiteral("ON_ERROR_STOP=1"), admin, QStringLiteral("-c"), statement});
    };
    // For example, side 'a' of sample 3 is bench_intake_a3.
    const auto name = [](char side, int i) { return QStringLiteral("bench_intake_%1%2").arg(side).arg(i); };
    IntakeSetup setup;
    // Both databases are made from the small server database as template, then returned as
    // connection strings naming them.
    setup.copies = [=](int i) {
        for (char side : {'a', 'b'})
            sql(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name(side, i), databaseOf(small)));
        return std::make_pair(withDatabase(small, name('a', i)), withDatabase(small, name('b', i)));
    };
    // The intake script is run with -f on one copy, and the wall clock of the psql process is
    // kept.
    setup.shell = [=](const QString &db) {
        return runOnce(psql,
                       {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), script, db},
                       QString(), true)
            .ms;
    };
    setup.drop = [=](int i) {
        for (char side : {'a', 'b'})
            sql(QStringLiteral("DROP DATABASE %1").arg(name(side, i)));
    };
    return setup;
}

int runAll(const QStringList &args) {
    // Unless overridden, the shells are found by name as sqlite3 and psql. Other arguments start
    // empty and are checked below.
    QString small, large, shell = QStringLiteral("sqlite3"), minimal, extension, serverSmall, serverLarge,
                          psql = QStringLiteral("psql");
    int runs = 5;
    // Arguments are read in flag-value pairs. An unknown flag is skipped with its value, and a
    // trailing flag with no value is ignored.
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
        else if (args[i] == QLatin1String("--server-small"))
            serverSmall = args[i + 1];
        else if (args[i] == QLatin1String("--server-large"))
            serverLarge = args[i + 1];
        else if (args[i] == QLatin1String("--psql"))
            psql = args[i + 1];
    }
    // Either server flag turns the server figures on. Then both are required, and the small one
    // must name its dbname, since the intake copies use it as template.
    const bool server = !serverSmall.isEmpty() || !serverLarge.isEmpty();
    if (small.isEmpty() || large.isEmpty() || minimal.isEmpty() || extension.isEmpty() ||
        (server && (databaseOf(serverSmall).isEmpty() || serverLarge.isEmpty()))) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // Children are this same executable, run again with "child" and a name.
    const QString self = QCoreApplication::applicationFilePath();
    auto child = [&](const QStringList &a) {
        return measure(runs, self, QStringList{QStringLiteral("child")} + a);
    };

    // Start-up first, before the million-row children leave the kernel reclaiming their memory (which
    // slows every page fault of whatever starts next); its samples alternate, after one unmeasured
    // start of each, so that both programs meet the same caches and the same background load.
    const QString loginStart = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-login");
    // One unmeasured start of each program before the series.
    runOnce(loginStart, {}, QString(), true);
    runOnce(minimal, {}, QString(), true);
    // A start takes some 50 ms, and this machine's noise is of that order: more samples than the rest
    // (an odd number, so that the median is one sample).
    std::vector<double> loginMs, minimalMs;
    // At least 31 samples, and more when --runs asks for more. With the default 5 runs, there are
    // 31 starts of each.
    for (int i = 0; i < std::max(runs, 31); ++i) {
        loginMs.push_back(runOnce(loginStart, {}, QString(), true).ms);
        minimalMs.push_back(runOnce(minimal, {}, QString(), true).ms);
    }
    // Start-up figures have no RSS, so 0 stands in the figure's second field.
    const Figure login{median(loginMs), 0};
    const Figure minimalQt{median(minimalMs), 0};

    QTemporaryDir tmp;
    IntakeSetup fileIntake;
    // Copies named a0.mdb, b0.mdb, a1.mdb and so on. They are left in the temporary directory,
    // which goes away with `tmp` at the end.
    fileIntake.copies = [&](int i) {
        const QString a = tmp.path() + QStringLiteral("/a%1.mdb").arg(i),
                      b = tmp.path() + QStringLiteral("/b%1.mdb").arg(i);
        QFile::copy(small, a);
        QFile::copy(small, b);
        return std::make_pair(a, b);
    };
    const QString script = writeIntakeScript(tmp.path(), 1000, Shell::Sqlite3);
    // The script goes in on the shell's standard input, and the wall clock includes the shell's
    // start.
    fileIntake.shell = [&](const QString &db) { return runOnce(shell, {db}, script, true).ms; };
    SharedFigures file;
    measureScreens(runs, self, small, large, file);
    // The shell reads the large file's keys in order. This is the figure open_vs_engine compares
    // against.
    const Figure keysShell = measure(
        runs, shell,
        {large, QStringLiteral("select NumeroCliente from ClientesPendientes order by NumeroCliente")},
        QString(), true);
    // openlast on the small file is the base that the open-then-last scale divides by.
    const Figure openLastSmall = child({QStringLiteral("openlast"), small});
    const Figure oursOpenLast = child({QStringLiteral("openlast"), large});
    const Figure qtOpenLast = child({QStringLiteral("qtmodel"), large});

    // The order of these calls is the order the figures are measured: find, statistics, backup,
    // intake, export.
    const FindFigures find = measureFind(runs, self, shell, large, extension, tmp.path());
    const FindFigures statistics = measureStatistics(runs, self, shell, large, tmp.path());
    const BackupFigures backup = measureBackup(runs, self, shell, large, tmp.path());
    measureIntake(runs, self, fileIntake, file);
    const ExportFigures exported = measureExport(runs, self, shell, large, tmp.path());

    // The same figures on the server, after the file's.
    SharedFigures onServer;
    // The server's series run only after every file figure is taken.
    if (server) {
        measureScreens(runs, self, serverSmall, serverLarge, onServer);
        measureIntake(runs, self,
                      serverIntake(psql, serverSmall, writeIntakeScript(tmp.path(), 1000, Shell::Psql)),
                      onServer);
    }

    // An open screen's news from other desks: its CPU time per minute while idle for 20 s, with and
    // without its watch (the difference is the watch's own), and the median of 15 commits to the note.
    struct News {
        double idle = 0, unwatched = 0, latency = 0;
    };
    // Each news figure is the number the child passed to report(): CPU ms per minute for the idle
    // runs, and the median latency for the commits.
    const auto news = [&](const QString &db) {
        const auto ms = [&](const QStringList &a) { return runOnce(self, QStringList{"child"} + a).ms; };
        return News{ms({"newsidle", db, "20"}), ms({"newsidle", db, "20", "unwatched"}),
                    ms({"newslatency", db, "15"})};
    };
    // Only the small database is used for news, on the file and on the server.
    const News fileNews = news(small);
    const News serverNews = server ? news(serverSmall) : News{};

    auto line = [](const char *name, double v, const char *unit) { printLine(name, v, unit); };
    printShared("", file, "sqlite3");
    line("sqlite3_keys_1m", keysShell.ms, "ms");
    line("open_last_10_rows", openLastSmall.ms, "ms");
    line("ours_open_last_1m", oursOpenLast.ms, "ms");
    line("ours_open_last_1m_rss", oursOpenLast.rssKb / 1024, "MB");
    line("qt_model_open_last_1m", qtOpenLast.ms, "ms");
    line("qt_model_open_last_1m_rss", qtOpenLast.rssKb / 1024, "MB");
    line("find_near_end_1m_ours", find.oursMs, "ms");
    line("find_near_end_1m_sqlite3", find.shellMs, "ms");
    line("find_1m_longest_event_loop_pause", find.pauseMs, "ms");
    line("statistics_1m_ours", statistics.oursMs, "ms");
    line("statistics_1m_sqlite3", statistics.shellMs, "ms");
    line("statistics_1m_longest_event_loop_pause", statistics.pauseMs, "ms");
    line("backup_window_1m", backup.oursMs, "ms");
    line("backup_1m_sqlite3", backup.shellMs, "ms");
    line("backup_1m_sqlite3_then_quick_check", backup.shellCheckedMs, "ms");
    printExport(exported);
    line("startup_login", login.ms, "ms");
    line("startup_minimal_qt", minimalQt.ms, "ms");
    const auto newsLines = [&](const std::string &prefix, const News &n) {
        printLine(prefix + "news_idle_screen_cpu_per_min", n.idle, "ms");
        printLine(prefix + "news_idle_unwatched_cpu_per_min", n.unwatched, "ms");
        printLine(prefix + "news_commit_to_note", n.latency, "ms");
    };
    newsLines("", fileNews);
    if (server) {
        printShared("server_", onServer, "psql");
        newsLines("server_", serverNews);
    }

    // The last-row goal is 2.0 for the file and 1.5 for the server.
    std::vector<Ratio> ratios = sharedRatios("", file, 2.0);
    // The Qt model goals of 0.05 mean ours may take at most a twentieth of its time and memory.
    // The news goals hold a difference in CPU ms and a latency in ms, not ratios.
    ratios.insert(ratios.end(), {
                                    {"open_vs_engine", file.openLarge.ms / keysShell.ms, 1.0},
                                    {"open_then_last_scale", oursOpenLast.ms / openLastSmall.ms, 2.0},
                                    {"vs_qt_model_time", oursOpenLast.ms / qtOpenLast.ms, 0.05},
                                    {"vs_qt_model_memory", oursOpenLast.rssKb / qtOpenLast.rssKb, 0.05},
                                    {"find_vs_engine", find.oursMs / find.shellMs, 1.5},
                                    {"statistics_vs_engine", statistics.oursMs / statistics.shellMs, 1.5},
                                    {"statistics_pause_ms_per_100", statistics.pauseMs / 100, 1.0},
                                    {"backup_vs_engine", backup.oursMs / backup.shellMs, 1.5},
                                    {"backup_vs_engine_checked", backup.oursMs / backup.shellCheckedMs, 1.5},
                                    {"export_csv_vs_engine", exported.csvMs / exported.shellMs, 1.5},
                                    {"export_xlsx_vs_engine", exported.xlsxMs / exported.shellMs, 3.0},
                                    {"export_pause_ms_per_100", exported.pauseMs / 100, 1.0},
                                    {"startup", login.ms / minimalQt.ms, 1.25},
                                    {"news_watch_cpu_ms_per_min", fileNews.idle - fileNews.unwatched, 50.0},
                                    {"news_commit_to_note_ms", fileNews.latency, 1500.0},
                                });
    if (server) {
        for (Ratio &r : sharedRatios("server_", onServer, 1.5))
            ratios.push_back(std::move(r));
        ratios.insert(ratios.end(),
                      {{"server_news_watch_cpu_ms_per_min", serverNews.idle - serverNews.unwatched, 50.0},
                       {"server_news_commit_to_note_ms", serverNews.latency, 200.0}});
    }
    printRatios(ratios);
    return 0;
}

} // namespace

// "brezo-bench import --small DB [--rows N] [--runs N] [--server-small CONNECTION]": N rows (100,000)
// imported through the import window, against the intake's own store of the same pairs, each side on
// a fresh copy of the 10-client database (on a server: a new database from it as template), the sides
// alternating sample by sample; and the window's longest pause meanwhile.
int runImport(const QStringList &args) {
    // With no --small, indexOf gives -1 and value(0) is the first argument. The check below tests
    // for the flag as well.
    const QString small = args.value(args.indexOf(QStringLiteral("--small")) + 1);
    const int rowsAt = args.indexOf(QStringLiteral("--rows"));
    const int rows = rowsAt >= 0 ? args.value(rowsAt + 1).toInt() : 100000;
    const int runsAt = args.indexOf(QStringLiteral("--runs"));
    // Rows default to 100,000 and runs to 3 when their flags are absent.
    const int runs = runsAt >= 0 ? args.value(runsAt + 1).toInt() : 3;
    const int serverAt = args.indexOf(QStringLiteral("--server-small"));
    const QString server = serverAt >= 0 ? args.value(serverAt + 1) : QString();
    if (small.isEmpty() || args.indexOf(QStringLiteral("--small")) < 0 || rows < 1 || runs < 1) {
        std::fprintf(
            stderr,
            "usage: brezo-bench import --small DB [--rows N] [--runs N] [--server-small CONNECTION]\n");
        return 2;
    }
    QTemporaryDir tmp;
    const QString sheet = tmp.filePath(QStringLiteral("clientes.csv"));
    {
        QFile file(sheet);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        // Fields are separated by semicolons. Several headings repeat, once for the client's
        // fields and once for the property's.
        file.write(
            "Tipo;Nombre;Primer Apellido;Segundo Apellido;N.I.F.;Edad;Teléfono;Código Postal;Calle;Número;"
            "Ciudad;Tipo;Tasación;Teléfono;Código Postal;Calle;Número;Ciudad;Provincia\n");
        // Row i has name N<i> and a NIF of i zero-padded to 8 digits plus Z, with street number i
        // % 1000. For example, i = 1234 gives N1234, 00001234Z and number 234.
        for (int i = 0; i < rows; ++i)
            file.write(
                QStringLiteral("vendedor;N%1;García;Pérez;%2Z;40;612345678;28001;Calle %1;%3;Madrid;piso;"
                               "150.000;915550101;28001;Calle %1;%3;Madrid;Madrid\n")
                    .arg(i)
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(i % 1000)
                    .toUtf8());
    }
    const QString self = QCoreApplication::applicationFilePath();
    const auto measureOn = [&](const std::function<QString(int, char)> &copy,
                               const std::function<void(int)> &drop) {
        std::vector<double> window, intake, pauses;
        for (int i = 0; i < runs; ++i) {
            // Side 'a' of each sample goes to the window and side 'b' to the intake store, each on
            // its own copy.
            const Sample s =
                runOnce(self, {QStringLiteral("child"), QStringLiteral("import"), copy(i, 'a'), sheet});
            window.push_back(s.ms);
            pauses.push_back(s.pauseMs);
            intake.push_back(
                runOnce(self, {QStringLiteral("child"), QStringLiteral("importintake"), copy(i, 'b'), sheet})
                    .ms);
            drop(i);
        }
        // Medians for the two timings, and the largest pause seen.
        return std::tuple(median(window), median(intake), *std::max_element(pauses.begin(), pauses.end()));
    };
    const auto [window, intake, pause] = measureOn(
        [&](int i, char side) {
            const QString copy = tmp.filePath(QStringLiteral("import_%1%2.mdb").arg(side).arg(i));
            // Removed first, because QFile::copy does not overwrite an existing file.
            QFile::remove(copy);
            QFile::copy(small, copy);
            return copy;
        },
        [](int) {});
    std::vector<Ratio> ratios = {{"import_vs_intake", window / intake, 1.2},
                                 {"import_pause_ms_per_100", pause / 100, 1.0}};
    printLine("import_" + std::to_string(rows) + "_window", window, "ms");
    printLine("import_" + std::to_string(rows) + "_intake_store", intake, "ms");
    printLine("import_longest_event_loop_pause", pause, "ms");
    if (!server.isEmpty()) {
        const auto name = [](int i, char side) {
            return QStringLiteral("bench_import_%1%2").arg(side).arg(i);
        };
        const QString admin = withDatabase(server, QStringLiteral("postgres"));
        const auto sql = [&](const QString &statement) {
            runOnce(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-q"), admin, QStringLiteral("-c"), statement});
        };
        // The template is the text after the first dbname= up to the next space.
        const QString template_ =
            server.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
        const auto [serverWindow, serverIntake, serverPause] = measureOn(
            [&](int i, char side) {
                sql(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name(i, side), template_));
                return withDatabase(server, name(i, side));
            },
            [&](int i) {
                sql(QStringLiteral("DROP DATABASE %1").arg(name(i, 'a')));
                sql(QStringLiteral("DROP DATABASE %1").arg(name(i, 'b')));
            });
        printLine("server_import_" + std::to_string(rows) + "_window", serverWindow, "ms");
        printLine("server_import_" + std::to_string(rows) + "_intake_store", serverIntake, "ms");
        printLine("server_import_longest_event_loop_pause", serverPause, "ms");
        ratios.push_back({"server_import_vs_intake", serverWindow / serverIntake, 1.2});
        ratios.push_back({"server_import_pause_ms_per_100", serverPause / 100, 1.0});
    }
    printRatios(ratios);
    return 0;
}

int main(int argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Child mode: args[1] is the child's name, and the rest are its arguments.
    if (args.size() >= 2 && args[0] == QLatin1String("child")) {
        const int rc = bench::runChild(args[1], args.mid(2));
        // A non-negative code is the child's own result. Only -1 means the name was unknown.
        if (rc >= 0)
            return rc;
        std::fprintf(stderr, "unknown child %s\n", qPrintable(args[1]));
        return 2;
    }
    // The export's figures alone: "brezo-bench export --large DB [--runs N] [--shell PROGRAM]".
    if (!args.isEmpty() && args[0] == QLatin1String("export")) {
        // The application object gives applicationFilePath, which children are started from.
        QCoreApplication app(argc, argv);
        QString large, shell = QStringLiteral("sqlite3");
        int runs = 3;
        for (int i = 1; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("--large"))
                large = args[i + 1];
            else if (args[i] == QLatin1String("--runs"))
                runs = args[i + 1].toInt();
            else if (args[i] == QLatin1String("--shell"))
                shell = args[i + 1];
        }
        if (large.isEmpty()) {
            std::fprintf(stderr, "usage: brezo-bench export --large DB [--runs N] [--shell PROGRAM]\n");
            return 2;
        }
        QTemporaryDir tmp;
        const ExportFigures e =
            measureExport(runs, QCoreApplication::applicationFilePath(), shell, large, tmp.path());
        printExport(e);
        // The same three goals as in runAll's ratios, printed in the same format.
        std::printf("ratios: export_csv_vs_engine=%.3f(goal<=1.50) export_xlsx_vs_engine=%.3f(goal<=3.00) "
                    "export_pause_ms_per_100=%.3f(goal<=1.00)\n",
                    e.csvMs / e.shellMs, e.xlsxMs / e.shellMs, e.pauseMs / 100);
        return 0;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("run")) {
        QCoreApplication app(argc, argv);
        return runAll(args.mid(1));
    }
    if (!args.isEmpty() && args[0] == QLatin1String("import")) {
        QCoreApplication app(argc, argv);
        return runImport(args.mid(1));
    }
    // Any other first argument, or none, gets the usage text and code 2.
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}
