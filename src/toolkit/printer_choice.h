#pragma once
#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace toolkit {

// The printer a document goes to, once the user chose it in the system's print dialog (a printer, or
// a PDF file named after the document); nullptr when the user cancelled.
using PrinterProvider =
    std::function<std::unique_ptr<QPrinter>(QWidget *parent, const QString &documentName)>;
// Replaces how the printer is asked for (tests print to a PDF file, or cancel); an empty provider
// brings back the dialog. Returns the one it replaces.
PrinterProvider setPrinterProvider(PrinterProvider provider);
// Asks for the printer through the provider in use.
std::unique_ptr<QPrinter> choosePrinter(QWidget *parent, const QString &documentName);

} // namespace toolkit
