/*
 * Names, lists, rotates, makes and checks backup copies of the database, kept as .mdb files in one
 * folder. A copy's file name records whether it was automatic, which database it came from
 * (databaseNameOf) and when it was made. copyFileName and parseCopyName turn a CopyName into a
 * file name and back, and listing, rotation and hasAutomaticCopyOn all work from parsed names.
 * makeCopy and checkCopy return a CopyOutcome with a content stamp, and BackupSettings stores a
 * check result against that stamp, so the result lapses when the file changes.
 */
#include "backup/backup_copies.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <set>

#include "data/backup_database.h"
#include "data/check_database.h"
#include "data/export_database.h"
#include "engine/database.h"
#include "engine/engine_error.h"

namespace backup {

namespace {

// Zero-padded, so the names of one database sort as text in the order they were made.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
const QLatin1String kAutomaticPrefix("auto-");
const QLatin1String kGroup("copiasDeSeguridad/");
const QLatin1String kChecksGroup("copiasDeSeguridad/comprobaciones/");

} // namespace

QString copyFileName(const CopyName &name, int sequence) {
    // For example, an automatic copy of "bd1-5d41402a" made at 04:55:00 with sequence 2 is named
    // "auto-bd1-5d41402a-2026-12-14-045500-2.mdb". Sequence 1 adds no suffix.
    QString file = name.kind == CopyKind::Automatic ? QString(kAutomaticPrefix) : QString();
    file += name.database + QLatin1Char('-') + name.made.toString(kStampFormat);
    if (sequence > 1)
        file += QLatin1Char('-') + QString::number(sequence);
    return file + QStringLiteral(".mdb");
}

std::optional<CopyName> parseCopyName(const QString &fileName) {
    // The greedy database group can only end where a full stamp follows, so hyphens inside the
    // database name stay in it. The optional "-N" sequence is matched and then dropped.
    static const QRegularExpression pattern(
        QStringLiteral("^(auto-)?(.+)-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-\\d+)?\\.mdb$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern only counts digits; fromString also rejects impossible values such as month 13,
    // and such files are treated as not being copies.
    const QDateTime made = QDateTime::fromString(m.captured(3), kStampFormat);
    if (!made.isValid())
        return std::nullopt;
    return CopyName{m.capturedLength(1) ? CopyKind::Automatic : CopyKind::ByHand, m.captured(2), made};
}

QStringList copiesToRemove(const QStringList &fileNames, const QString &database, int keepDays,
                           const QString &justMade) {
    if (keepDays <= 0)
        return {};
    // automatic pairs each candidate file with its day, and days holds the distinct days with the
    // newest first (std::greater).
    std::vector<std::pair<QString, QDate>> automatic;
    std::set<QDate, std::greater<>> days;
    for (const QString &file : fileNames) {
        const std::optional<CopyName> name = parseCopyName(file);
        if (name && name->kind == CopyKind::Automatic && name->database == database && file != justMade) {
            automatic.emplace_back(file, name->made.date());
            days.insert(name->made.date());
        }
    }
    // The copy just made holds one of the days kept, whatever day its name says.
    const int othersKept = justMade.isEmpty() ? keepDays : keepDays - 1;
    // For example, keepDays 3 with a copy just made leaves 2 other days to keep. With automatic
    // copies on days 10, 11 and 12, days 12 and 11 are kept and the copies of day 10 are removed.
    if (days.size() <= size_t(othersKept))
        return {};
    // keepDays 1 with a copy just made keeps no other day, so every other automatic copy of the
    // database goes. This case also keeps the std::next below from stepping back one before the
    // first day.
    if (othersKept == 0) {
        QStringList all;
        for (const auto &[file, day] : automatic)
            all << file;
        all.sort();
        return all;
    }
    // Stepping othersKept − 1 days from the newest reaches the oldest day kept. It stays in range
    // because days.size() is greater than othersKept here.
    const QDate oldestKept = *std::next(days.begin(), othersKept - 1);
    QStringList removed;
    for (const auto &[file, day] : automatic)
        if (day < oldestKept)
            removed << file;
    // Sorted so the result does not depend on the order the caller listed the files in.
    removed.sort();
    return removed;
}

std::vector<CopyFile> listCopies(const QString &folder, const QString &database) {
    std::vector<CopyFile> copies;
    // Names from before a hash told databases apart carry the stem alone.
    const QString stem = database.left(database.lastIndexOf(QLatin1Char('-')));
    // A missing folder yields an empty list. Companion files ending in "-wal" or "-journal" do not
    // match "*.mdb". An empty database keeps every copy that parses.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.mdb")}, QDir::Files);
    for (const QFileInfo &file : files)
        if (const std::optional<CopyName> name = parseCopyName(file.fileName()))
            if (database.isEmpty() || name->database == database || name->database == stem)
                copies.push_back({file.fileName(), *name, file.size(), contentStamp(file.filePath())});
    std::sort(copies.begin(), copies.end(), [](const CopyFile &a, const CopyFile &b) {
        // When two copies have the same time, the file name decides, in descending order, so the
        // list always comes out in the same order.
        return a.name.made != b.name.made ? a.name.made > b.name.made : a.fileName > b.fileName;
    });
    return copies;
}

QString contentStamp(const QString &path) {
    QFile file(path);
    // A file that cannot be opened gets an empty stamp, and checkResult never matches an empty
    // stamp.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Whole up to 16 MiB; beyond, the first and last 64 KiB and 256 pages spread over the rest (1 MiB
    // read for each copy listed, whatever its size).
    constexpr qint64 kWhole = 16 * 1024 * 1024, kEdge = 64 * 1024, kPage = 4096, kSamples = 256;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 size = file.size();
    if (size <= kWhole) {
        hash.addData(file.readAll());
    } else {
        hash.addData(file.read(kEdge));
        for (qint64 i = 0; i < kSamples; ++i) {
            // For a 32 MiB file the step is (33554432 − 131072) / 256 = 130560 bytes, so page i
            // starts at 65536 + 130560·i and no page runs into the last 64 KiB.
            file.seek(kEdge + (size - 2 * kEdge) / kSamples * i);
            hash.addData(file.read(kPage));
        }
        file.seek(size - kEdge);
        hash.addData(file.read(kEdge));
    }
    const QFileInfo info(path);
    // Size and modification time come first, so touching the file changes the stamp even when the
    // sampled hash stays the same.
    return QStringLiteral("%1:%2:%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(hash.result().toHex()));
}

bool hasAutomaticCopyOn(const QString &folder, const QString &database, const QDate &day) {
    const std::vector<CopyFile> copies = listCopies(folder);
    // Lists every copy in the folder and then matches the database exactly, so copies named by
    // stem only never count.
    return std::any_of(copies.begin(), copies.end(), [&](const CopyFile &copy) {
        return copy.name.kind == CopyKind::Automatic && copy.name.database == database &&
               copy.name.made.date() == day;
    });
}

QString BackupSettings::defaultFolder() {
    return QDir::homePath() + QStringLiteral("/Documentos/Brezo98/copias");
}

BackupSettings BackupSettings::read(QSettings &settings, bool onServer) {
    BackupSettings s;
    s.folder = settings.value(kGroup + QLatin1String("carpeta"), defaultFolder()).toString();
    // Automatic copies default to on, except when the database is on a server.
    s.automatic = settings.value(kGroup + QLatin1String("automatica"), !onServer).toBool();
    // A stored value of 0 or less reads as 1, so the settings always keep at least one day.
    s.keepDays =
        std::max(1, settings.value(kGroup + QLatin1String("diasConservados"), kDefaultKeepDays).toInt());
    return s;
}

void BackupSettings::write(QSettings &settings) const {
    settings.setValue(kGroup + QLatin1String("carpeta"), folder);
    settings.setValue(kGroup + QLatin1String("automatica"), automatic);
    settings.setValue(kGroup + QLatin1String("diasConservados"), keepDays);
    settings.sync();
}

std::optional<QString> BackupSettings::checkResult(QSettings &settings, const CopyFile &copy) {
    const QStringList kept = settings.value(kChecksGroup + copy.fileName).toStringList();
    // Stored as [stamp, result]. Any other shape, an empty stamp or a stamp that differs counts as
    // unchecked.
    if (kept.size() != 2 || copy.stamp.isEmpty() || kept[0] != copy.stamp)
        return std::nullopt;
    return kept[1];
}

void BackupSettings::writeCheckResult(QSettings &settings, const QString &fileName, const QString &stamp,
                                      const QString &result) {
    settings.setValue(kChecksGroup + fileName, QStringList{stamp, result});
    settings.sync();
}

void BackupSettings::forgetCheckResult(QSettings &settings, const QString &fileName) {
    settings.remove(kChecksGroup + fileName);
    settings.sync();
}

QString databaseNameOf(const std::string &source) {
    const bool server = engine::isServerLocation(source);
    // failed is set when the path cannot be resolved, and the hash then uses the source as given.
    std::error_code failed;
    const std::string where =
        server ? source
               : std::filesystem::weakly_canonical(std::filesystem::absolute(source), failed).string();
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(failed ? source : where),
                                                     QCryptographicHash::Sha256);
    const QString stem = server ? QStringLiteral("servidor")
                                : QString::fromStdString(std::filesystem::path(source).stem().string());
    // The first 8 hex digits of the SHA-256 hash, for example "bd1-5d41402a".
    return stem + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(8));
}

QString freeFileName(const QString &folder, const CopyName &name) {
    // Stops at the first free sequence. A name whose "-wal" or "-journal" companion still exists
    // is skipped too, so a copy never reuses a name that already has work files.
    for (int sequence = 1;; ++sequence) {
        const QString file = copyFileName(name, sequence);
        const QString path = QDir(folder).filePath(file);
        if (!QFile::exists(path) && !QFile::exists(path + QStringLiteral("-wal")) &&
            !QFile::exists(path + QStringLiteral("-journal")))
            return file;
    }
}

CopyOutcome makeCopy(const CopyRequest &request, const data::ProgressFn &progress) {
    CopyOutcome outcome;
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(request.folder)) {
        outcome.errorNumber = engine::err::kReadOnly;
        outcome.message =
            QStringLiteral("No se puede crear la carpeta de las copias '%1'.").arg(request.folder);
        return outcome;
    }
    outcome.fileName = request.fileName;
    const QString path = QDir(request.folder).filePath(request.fileName);
    try {
        if (engine::isServerLocation(request.source)) {
            const data::CheckReport report =
                data::exportServerToFile(request.source, path.toStdString(), progress);
            if (!report.ok) {
                QStringList problems;
                // Only the check's "ERROR: " lines become the error text, one per line.
                for (const std::string &line : report.lines)
                    if (line.starts_with("ERROR: "))
                        problems << QString::fromStdString(line);
                throw engine::EngineError(engine::err::kNotADatabase,
                                          problems.join(QLatin1Char('\n')).toStdString());
            }
            outcome.message =
                QStringLiteral("Copia de los datos del servidor hecha en '%1'; comparada con el "
                               "servidor y comprobada.")
                    .arg(path);
        } else {
            const data::BackupReport report =
                data::backupDatabase(request.source, path.toStdString(), progress);
            outcome.message = QStringLiteral("Copia hecha en '%1' (%2 clientes); copia comprobada.")
                                  .arg(path)
                                  .arg(report.clients);
        }
        // Reached only when neither branch threw. The stamp is taken after the copy is written, so
        // a later checkResult matches this exact file.
        outcome.ok = true;
        outcome.stamp = contentStamp(path);
        outcome.check = QStringLiteral("correcta");
    } catch (const engine::EngineError &e) {
        // The file name is cleared so the outcome names no copy. Exceptions other than EngineError
        // leave errorNumber at 0.
        outcome.fileName.clear();
        outcome.errorNumber = e.number();
        outcome.message = QString::fromStdString(e.text());
    } catch (const std::exception &e) {
        outcome.fileName.clear();
        outcome.message = QString::fromUtf8(e.what());
    }
    return outcome;
}

CopyOutcome checkCopy(const QString &folder, const QString &fileName) {
    const QString path = QDir(folder).filePath(fileName);
    CopyOutcome outcome;
    outcome.fileName = fileName;
    // Stays "con errores" unless the check reports the copy as ok.
    outcome.check = QStringLiteral("con errores");
    try {
        const data::CheckReport report = data::checkDatabase(path.toStdString());
        outcome.ok = report.ok;
        outcome.message = QStringLiteral("Copia '%1' comprobada: correcta.").arg(fileName);
        for (const std::string &line : report.lines)
            if (line.starts_with("ERROR: ")) {
                outcome.message = QString::fromStdString(line);
                break;
            }
    } catch (const std::exception &e) {
        outcome.message = QString::fromUtf8(e.what());
    }
    if (outcome.ok)
        outcome.check = QStringLiteral("correcta");
    outcome.stamp = contentStamp(path); // as the check found it
    return outcome;
}

} // namespace backup
