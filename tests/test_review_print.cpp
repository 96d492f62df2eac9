// The print boxes: ticked, the accept action prints its entry after its message (read back from a PDF
// with pdftotext); cancelled, nothing is printed and nothing else changes; unticked, no printer is asked for.
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "review/print_documents.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "toolkit/bound_controls.h"
#include "toolkit/printer_choice.h"
#include "toolkit/record_model.h"

using review::ReviewScreen;
using testsupport::ReviewFixture;

namespace {

// A review screen whose print "dialog" gives a PDF file, or none (cancelled); it counts the askings
// and notes how many messages had been shown by then.
struct PrintRun {
    ReviewFixture f;
    QTemporaryDir out;
    // The members are built in the order they are declared, not in the order of the constructor's
    // list, so out exists before pdf asks it for a path.
    QString pdf = out.filePath(QStringLiteral("page.pdf"));
    // No default value: the constructor sets it. The provider reads it each time it is asked, not
    // when it is installed.
    bool cancel;
    int asked = 0;
    // This is how many messages had been shown when the provider was called. The prints test
    // expects 1, so the action's message came before printing.
    size_t messagesWhenAsked = 0;
    // This holds the provider that setPrinterProvider hands back, so the destructor can put it
    // back.
    toolkit::PrinterProvider previous;
    // This is declared last, so the screen opens only after the fake provider is in place.
    ReviewScreen &s;

    // The lambda captures this and reads asked, cancel and pdf through it, so it must not outlive
    // the run.
    PrintRun(const QString &screen, bool cancelled, bool ticked)
        : cancel(cancelled), previous(toolkit::setPrinterProvider(
                                 [this](QWidget *, const QString &) -> std::unique_ptr<QPrinter> {
                                     ++asked;
                                     messagesWhenAsked = f.runtime->shownMessages().size();
                                     // A null printer stands for a cancelled dialog, so no PDF
                                     // file is ever written.
                                     if (cancel)
                                         return nullptr;
                                     auto printer = std::make_unique<QPrinter>();
                                     printer->setOutputFormat(QPrinter::PdfFormat);
                                     printer->setOutputFileName(pdf);
                                     return printer;
                                 })),
          s(f.open(screen)) {
        // Ticking clicks the box as a user would. Left unticked, the accept never calls the
        // provider, so asked stays 0.
        if (ticked)
            testsupport::userClick(s.ui().printBox);
    }
    // Putting back the previous provider stops later runs from calling a lambda whose object is
    // gone.
    ~PrintRun() { toolkit::setPrinterProvider(previous); }
};

// What a poppler-utils tool says, spaces simplified.
QString poppler(const QString &tool, const QStringList &args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    // simplified() collapses runs of whitespace, so pdfinfo's padded "Pages:      1" reads "Pages:
    // 1".
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QString box(ReviewScreen &s, const char *column) {
    // This is the text of the screen's box bound to the named column, read before the accept moves
    // off the entry.
    return s.ui().textFor(QString::fromUtf8(column))->text();
}

} // namespace

class TestReviewPrint : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::flushDeletes(); }

    void initTestCase() {
        // QProcess::execute gives a negative value when the program cannot be started or crashes,
        // so any such result fails the whole run.
        if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
            QFAIL("pdftotext (poppler-utils) is needed: bash scripts/setup.sh installs it");
    }

    void prints_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("Imprimir solicitud") << "frmPropiedadesPendientesServicio"
                                            << "Solicitud de servicio"
                                            << "Servicio aceptado";
        QTest::newRow("Imprimir informe") << "frmConsultaContratosModificados"
                                          << "Informe de contrato modificado"
                                          << "Contrato revisado";
    }
    void prints() {
        QFETCH(QString, screen);
        QFETCH(QString, title);
        QFETCH(QString, message);
        PrintRun run(screen, false, true);
        ReviewFixture &f = run.f;
        ReviewScreen &s = run.s;
        // What the page must say, read from the screen and the database before the entry is handled.
        QStringList expected{QStringLiteral("Inmobiliaria BREZO S.L."), title,
                             QLocale(QLocale::Spanish, QLocale::Spain)
                                 .toString(QDate::currentDate(), QStringLiteral("d 'de' MMMM 'de' yyyy"))};
        // The choice rests on the screen name. frmPropiedadesPendientesServicio gives the service
        // page, and frmConsultaContratosModificados gives the contract page, whose client column
        // is qualified as Clientes.NumeroCliente.
        const bool service = screen.contains(QLatin1String("Servicio"));
        const std::string client = box(s, service ? "NumeroCliente" : "Clientes.NumeroCliente").toStdString();
        if (service) {
            expected << box(s, "Servicio") << box(s, "TipoPropiedad") << box(s, "Localidad");
        } else {
            expected << QStringLiteral("Nº de contrato: ") + box(s, "NumeroContrato")
                     << box(s, "TipoContrato") << box(s, "NIF");
        }
        // The name is split on spaces so each word is looked for separately. "Ana Ruiz" gives
        // "Ana" and "Ruiz", and they need not sit side by side on the page.
        expected << f.text("SELECT Nombre || ' ' || PrimerApellido FROM clientes WHERE NumeroCliente=" +
                           client)
                        .split(QLatin1Char(' '));

        testsupport::userClick(s.ui().acceptButton);

        QCOMPARE(run.asked, 1);
        // The provider was asked once, and by then exactly one message, the accept's, had been
        // shown.
        QCOMPARE(run.messagesWhenAsked, size_t{1}); // after the action's message
        QCOMPARE(f.lastMessage(), message);
        // The trailing space makes a 10-page file fail: "Pages: 10 " does not contain "Pages: 1 ".
        QVERIFY(poppler(QStringLiteral("pdfinfo"), {run.pdf}).contains(QStringLiteral("Pages: 1 ")));
        const QString page =
            poppler(QStringLiteral("pdftotext"),
                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), run.pdf, QStringLiteral("-")});
        // Every expected string must appear somewhere in the one simplified line of page text.
        for (const QString &text : expected)
            QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" not in: ") + page));
    }

    // Cancelling the dialog prints nothing; the action did its work and said so, as without printing.
    void cancelPrintsNothing_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("asked");
        // A cancelled print still asks once. An unticked box never asks.
        QTest::newRow("solicitud, cancelled") << "frmPropiedadesPendientesServicio" << true << 1;
        QTest::newRow("informe, cancelled") << "frmConsultaContratosModificados" << true << 1;
        QTest::newRow("solicitud, unticked") << "frmPropiedadesPendientesServicio" << false << 0;
        QTest::newRow("informe, unticked") << "frmConsultaContratosModificados" << false << 0;
    }
    void cancelPrintsNothing() {
        QFETCH(QString, screen);
        QFETCH(bool, ticked);
        QFETCH(int, asked);
        PrintRun run(screen, true, ticked);
        ReviewFixture &f = run.f;
        ReviewScreen &s = run.s;
        // The row count of the screen's source is read before the accept, to compare after it.
        const std::int64_t queued = f.db.count(s.design().recordSource.from());
        testsupport::userClick(s.ui().acceptButton);
        QCOMPARE(run.asked, asked);
        QVERIFY(!QFile::exists(run.pdf));
        QCOMPARE(f.runtime->shownMessages().size(), size_t{1});
        // The entry left both the source and the model, exactly as without printing.
        QCOMPARE(f.db.count(s.design().recordSource.from()), queued - 1);
        QCOMPARE(s.records().recordCount(), queued - 1);
        QVERIFY(!f.runtime->busy());
    }
};

QTEST_MAIN(TestReviewPrint)
#include "test_review_print.moc"
