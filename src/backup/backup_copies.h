#pragma once
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "data/progress.h"

namespace backup {

// A copy made from the window, or made by itself at the first login of a day (removed by the rotation).
enum class CopyKind { ByHand, Automatic };

// What a copy's file name says: "bd1-5d41402a-2026-12-14-045500.mdb", "auto-bd1-5d41402a-2026-12-14-
// 045500.mdb"; a second copy within the same second takes "-2", "-3"... before ".mdb".
struct CopyName {
    CopyKind kind = CopyKind::ByHand;
    QString database; // the copied database's name (databaseNameOf)
    QDateTime made;   // local time, to the second
};

QString copyFileName(const CopyName &name, int sequence = 1);
// nullopt for any other file (they are never listed, never removed).
std::optional<CopyName> parseCopyName(const QString &fileName);

// The automatic copies of `database` that the rotation removes, given every file name in the folder: it
// keeps those of the `keepDays` most recent days on which an automatic copy was made (a week the office
// is closed costs no copies), every one of a kept day, and always `justMade`, the copy just made (its
// name's day may be behind the others' when the clock is). keepDays 0 (automatic copies off) removes
// none; copies made by hand, other databases' and other files are never named.
QStringList copiesToRemove(const QStringList &fileNames, const QString &database, int keepDays,
                           const QString &justMade = {});

// A copy found in the folder.
struct CopyFile {
    QString fileName;
    CopyName name;
    qint64 bytes = 0;
    QString stamp; // what its content is (contentStamp)
};
// The copies in `folder`, newest first (a missing folder has none); with `database`, only that
// database's (and those named before names told databases apart, by the file's stem only). Work files
// of copies not finished are never listed.
std::vector<CopyFile> listCopies(const QString &folder, const QString &database = {});

// What identifies a copy's content, kept with its check: size, time of change and a hash of its pages
// (all of them up to 16 MiB; beyond, the header, the last pages and pages spread between). Empty for a
// file not there.
QString contentStamp(const QString &path);
// Whether `folder` holds an automatic copy of `database` made on `day`.
bool hasAutomaticCopyOn(const QString &folder, const QString &database, const QDate &day);

// The window's settings, kept with the program's own: the folder, the automatic copy and how many days
// of them stay, and the result of each copy's check (by file name and content stamp: a file changed
// since is unchecked again).
struct BackupSettings {
    static constexpr int kDefaultKeepDays = 14;

    QString folder;
    bool automatic = true;
    int keepDays = kDefaultKeepDays;

    static QString defaultFolder(); // ~/Documentos/Brezo98/copias
    // A desk on a server makes no automatic copy unless asked: each desk's copy would read the whole
    // server every morning, and the server's own backups are the administrator's.
    static BackupSettings read(QSettings &settings, bool onServer = false);
    void write(QSettings &settings) const;
    static std::optional<QString> checkResult(QSettings &settings, const CopyFile &copy);
    static void writeCheckResult(QSettings &settings, const QString &fileName, const QString &stamp,
                                 const QString &result);
    static void forgetCheckResult(QSettings &settings, const QString &fileName);
};

// The first of name's file names (sequence 1, 2...) that is free in `folder`, companions included.
QString freeFileName(const QString &folder, const CopyName &name);

// What to copy and where: `source` the database's file path or a server's connection string.
struct CopyRequest {
    std::string source;
    QString folder;
    QString fileName; // see freeFileName
    CopyKind kind = CopyKind::ByHand;
    bool checkOnly = false; // the copy is there already: only checked
};

// A copy made and checked, or why not.
struct CopyOutcome {
    bool ok = false;
    QString fileName; // the copy's file name in the folder (empty when none was left)
    QString stamp;    // its content when checked (contentStamp)
    QString check;    // the check's result, as the list shows it
    QString message;  // what went wrong (Spanish), or what was done
    int errorNumber = 0;
};

// Makes the copy (creating the folder when needed) and checks it, on the calling thread; `progress`
// is called from it. Never throws: a failure is in the outcome, and leaves no file.
CopyOutcome makeCopy(const CopyRequest &request, const data::ProgressFn &progress = {});

// `brezo-db check` of a copy in `folder`, on the calling thread: ok with check "correcta", or not with
// "con errores" and the first problem as the message. Never throws.
CopyOutcome checkCopy(const QString &folder, const QString &fileName);

// The database's name in a copy's file name: the file's stem ("bd1"), or "servidor" for a server, and
// eight hex digits of a hash of its full path (or connection string), so that pruebas/bd1.mdb and
// oficina/bd1.mdb share no copies, days or rotation.
QString databaseNameOf(const std::string &source);

} // namespace backup
