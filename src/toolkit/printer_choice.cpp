#include "toolkit/printer_choice.h"

#include <QPrintDialog>
#include <QPrinter>

#include "toolkit/dialog_seam.h"
#include "toolkit/runtime.h"

namespace toolkit {

namespace {

// The system's print dialog, in the program's language. A run without a screen (tests) asks no one.
std::unique_ptr<QPrinter> askForPrinter(QWidget *parent, const QString &documentName) {
    if (Runtime::current().headless())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName); // the dialog offers "<document>.pdf" when printing to a file
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

DialogSeam<PrinterProvider> &seam() {
    static DialogSeam<PrinterProvider> asked{PrinterProvider(askForPrinter)};
    return asked;
}

} // namespace

PrinterProvider setPrinterProvider(PrinterProvider replacement) {
    return seam().replace(std::move(replacement));
}

std::unique_ptr<QPrinter> choosePrinter(QWidget *parent, const QString &documentName) {
    return seam().current()(parent, documentName);
}

} // namespace toolkit
