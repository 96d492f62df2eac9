#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/client_import.h"
#include "import/import_job.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace engine {
class DBEngine;
}

namespace importer {

class PreviewModel;

struct ImportControls {
    QLineEdit *file; // the file chosen (read only: "Elegir archivo…" changes it)
    QPushButton *chooseButton;
    QTableWidget *columns; // each column of the file and the intake field it fills (a list to choose from)
    QLabel *summary;       // how the file was read, and how many rows are ready, refused, already stored
    QCheckBox *onlyRefused;
    QTableView *preview; // the rows: line, outcome and reason, the cells of the mapped columns
    QProgressBar *progress;
    QPushButton *importButton; // imports the rows that are ready
    QPushButton *cancelButton; // stops a running import; otherwise closes the window, importing nothing
};

// "Importar clientes": a spreadsheet's clients with their properties. The file's columns are mapped to
// the intake's fields (guessed from the headers, as remembered from the last time), every row is
// checked by the intake's rules and shown with its outcome; "Importar" stores the rows that are ready,
// in the background, with a progress bar and a cancel, and writes the report beside the file.
class ImportForm : public toolkit::FormOf<ImportControls> {
    Q_OBJECT
public:
    // `settingsFile`: the program's settings, where the columns' mapping is kept.
    ImportForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine, QString settingsFile);
    ~ImportForm() override;

    // Reads `path` in the background, then checks its rows (the "Elegir archivo…" dialog's choice).
    void openFile(const QString &path);
    // "Importar": stores the ready rows in the background; nothing while the job runs.
    void importReadyRows();
    bool busy() const { return job_.running(); }
    const ImportOutcome *lastOutcome() const { return outcome_.get(); }
    QString reportPath() const { return report_; }

    // Test seam: the file dialog.
    void setFileChooser(std::function<QString(QWidget *)> chooser) { chooser_ = std::move(chooser); }

signals:
    void checked();  // the rows of the file are checked and shown
    void imported(); // an import ended (done, cancelled or stopped) and its report is written

protected:
    std::unique_ptr<ImportControls> createUi(QWidget *window) override;

private:
    void chooseFile();
    void showSheet();
    void columnChosen(QComboBox *choice);
    void checkRowsInBackground();
    void showChecked(std::vector<RowResult> rows);
    void showImported(std::shared_ptr<ImportOutcome> outcome, const QString &reportProblem);
    void showSummary();
    void sizePreviewColumns();
    void showProblem(const QString &why);
    void cancelOrClose();
    void setWorking(bool working);
    std::string location() const;

    engine::DBEngine &dbEngine_;
    QString settingsFile_;
    std::function<QString(QWidget *)> chooser_;
    QString path_;
    std::shared_ptr<const sheets::Sheet> sheet_;
    ColumnMapping mapping_;
    std::vector<RowResult> rows_;
    std::shared_ptr<ImportOutcome> outcome_;
    QString report_;
    std::unique_ptr<PreviewModel> model_;
    ImportJob job_{this};
};

} // namespace importer
