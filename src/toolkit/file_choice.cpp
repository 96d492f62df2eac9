#include "toolkit/file_choice.h"

#include <QFileDialog>
#include <QRegularExpression>

#include "toolkit/dialog_seam.h"
#include "toolkit/runtime.h"

namespace toolkit {

namespace {

// The system's dialog, in the program's language. A run without a screen (tests) asks no one.
QString askForFile(QWidget *parent, const SaveRequest &request) {
    if (Runtime::current().headless())
        return {};
    QString chosen = request.kinds.value(0);
    QString path = QFileDialog::getSaveFileName(parent, request.title, request.suggestedName,
                                                request.kinds.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty())
        return {};
    // A name typed without one of the offered endings takes the chosen kind's.
    static const QRegularExpression ending(QStringLiteral("\\(\\*(\\.[^) ]+)\\)"));
    bool hasOne = false;
    for (const QString &kind : request.kinds)
        if (const auto m = ending.match(kind);
            m.hasMatch() && path.endsWith(m.captured(1), Qt::CaseInsensitive))
            hasOne = true;
    if (const auto m = ending.match(chosen); !hasOne && m.hasMatch())
        path += m.captured(1);
    return path;
}

DialogSeam<SaveFileProvider> &seam() {
    static DialogSeam<SaveFileProvider> asked{SaveFileProvider(askForFile)};
    return asked;
}

} // namespace

SaveFileProvider setSaveFileProvider(SaveFileProvider replacement) {
    return seam().replace(std::move(replacement));
}

QString chooseSaveFile(QWidget *parent, const SaveRequest &request) {
    return seam().current()(parent, request);
}

} // namespace toolkit
