#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <string>

#include "backup/backup_copies.h"
#include "backup/copy_job.h"
#include "toolkit/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace engine {
class DBEngine;
}

namespace backup {

struct BackupControls {
    QLineEdit *folder; // where the copies go (read only: "Cambiar carpeta…" changes it)
    QPushButton *changeFolderButton;
    QTableWidget *copies;   // the copies in the folder: date, kind, size, check
    QProgressBar *progress; // the running copy's pages (or rows) done of all
    QLabel *status;         // what the last or running copy did
    QCheckBox *automatic;   // an automatic copy at the first login of each day
    QSpinBox *keepDays;     // how many days of automatic copies stay
    QLabel *howTo;          // restoring, and a server's own backups
    QPushButton *copyNowButton;
    QPushButton *checkButton; // checks the copy chosen in the list
    QPushButton *backButton;
};

// "Copia de seguridad": makes a copy of the database now into the chosen folder, with a progress bar,
// lists the copies there, and holds the setting of the automatic copy made at the first login of a
// day. The copy runs on a worker thread: the window never waits for it, and it goes on (to its end)
// when the window is closed.
class BackupForm : public toolkit::FormOf<BackupControls> {
    Q_OBJECT
public:
    // `settingsFile`: the program's settings file, where the folder and the automatic copy's setting
    // are kept.
    BackupForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine, QString settingsFile);

    // At a login: the day's automatic copy, in the background, unless it is off or one of today is
    // in the folder already (or a copy is running).
    void copyAutomatically();
    // "Hacer copia ahora": does nothing while a copy runs.
    void copyNow();
    // "Comprobar copia": `brezo-db check` of the copy chosen in the list, in the background.
    void checkChosenCopy();
    // The folder chosen: remembered, listed.
    void setFolder(const QString &folder);
    bool copying() const { return job_.running(); }
    BackupSettings currentSettings() const;

    // Test seams: the moment a copy is named by, and the folder dialog.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setFolderChooser(std::function<QString(QWidget *, const QString &)> chooser) {
        chooser_ = std::move(chooser);
    }

signals:
    void copyFinished(bool ok);  // after the list and the settings are up to date
    void checkFinished(bool ok); // the same for a check of a copy

protected:
    std::unique_ptr<BackupControls> createUi(QWidget *window) override;
    void onLoad() override;

private:
    void start(CopyKind kind);
    void showProgress(const QString &what, qint64 done, qint64 total);
    void finished(const CopyOutcome &outcome);
    void showCopies();
    void chooseFolder();
    void showRunning(bool running);
    void storeAutomaticSetting();
    std::string source() const;
    bool onServer() const;

    engine::DBEngine &dbEngine_;
    QString settingsFile_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::function<QString(QWidget *, const QString &)> chooser_;
    CopyJob job_;
    CopyRequest running_; // the copy the job makes, or checks
};

} // namespace backup
