// Hostile input: texts with quotes, SQL, wildcards, brackets, control characters, right-to-left and
// combining characters, 10,000 characters, numbers in their Spanish forms and blanks around them,
// typed into every box of the intake window and every bound text field of the review screens. Each is
// either stored exactly as the box holds it (or as the number it means) or refused with a message
// naming the field, with nothing stored; the schema and every other row stay as they were.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/records/dynaset.h"
#include "engine/table_info.h"
#include "engine/text/convert.h"
#include "intake/client_intake_form.h"
#include "review/review_screen.h"
#include "support/forms_fixture.h"
#include "support/review_fixture.h"
#include "support/table_dump.h"
#include "support/temp_database.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

using testsupport::typedText;

namespace {

// The intake's boxes and the columns they fill.
struct Box {
    int number;
    const char *table;
    const char *column;
};
constexpr Box kBoxes[] = {
    {1, "clientes", "TipoCliente"},
    {2, "clientes", "Nombre"},
    {3, "clientes", "PrimerApellido"},
    {4, "clientes", "SegundoApellido"},
    {5, "clientes", "NIF"},
    {6, "clientes", "Edad"},
    {7, "clientes", "Telefono"},
    {8, "clientes", "CodigoPostal"},
    {9, "clientes", "Calle"},
    {10, "clientes", "Localidad"},
    {11, "propiedades", "TipoPropiedad"},
    {12, "propiedades", "Telefono"},
    {13, "propiedades", "CodigoPostal"},
    {14, "propiedades", "Calle"},
    {15, "clientes", "Numero"},
    {16, "propiedades", "Numero"},
    {17, "propiedades", "Localidad"},
    {18, "propiedades", "Provincia"},
    {19, "propiedades", "Tasacion"},
};

const char *keyOf(const std::string &table) {
    return table == "clientes"      ? "NumeroCliente"
           : table == "propiedades" ? "NumeroPropiedad"
                                    : "NumeroContrato";
}

// Hostile texts, with the number each means to a Spanish user in a number field ("" where none).
void addHostileRows() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    const auto row = [](const char *name, const QString &text, const char *number = "") {
        QTest::newRow(name) << text << QString::fromLatin1(number);
    };
    row("single quote", QStringLiteral("O'Brien"));
    row("double quotes", QStringLiteral("\"Ana\""));
    row("statement", QStringLiteral("'; DROP TABLE clientes; --"));
    row("short statement", QStringLiteral("');--"));
    row("percent", QStringLiteral("100%"));
    row("underscore", QStringLiteral("_"));
    row("like wildcards", QStringLiteral("%_%"));
    row("brackets", QStringLiteral("[Nombre]"));
    row("backslashes", QStringLiteral("C:\\x\\n"));
    row("tab and line ends", QStringLiteral("a\tb\r\nc"));
    row("control characters", QString::fromLatin1("\x01\x07\x1b[0m\x7f"));
    row("right-to-left", QString::fromUtf8("\u202eabc\u202c \u0645\u0631\u062d\u0628\u0627"));
    row("combining marks", QString::fromUtf8("e\u0301n\u0303o\u0308"));
    row("outside the BMP", QString::fromUtf8("\U0001F3E0\U0001F511"));
    row("emoji run", QString::fromUtf8("\U0001F3E0").repeated(30));
    row("10,000 characters", QString(10000, QLatin1Char('x')));
    row("10,000 digits", QString(10000, QLatin1Char('9')));
    row("thousands dot", QStringLiteral("150.000"), "i:150000");
    row("thousands dots", QStringLiteral("1.234.567"), "i:1234567");
    row("thousands and decimal comma", QStringLiteral("1.234,5"), "r:1234.5");
    row("decimal comma", QStringLiteral("1,5"), "r:1.5");
    row("decimal point", QStringLiteral("1.5"), "r:1.5");
    row("badly grouped dot", QStringLiteral("1234.567"));
    row("comma then dot", QStringLiteral("1,234.5"));
    row("negative thousands", QStringLiteral("-2.500"), "i:-2500");
    row("blanks around a number", QStringLiteral("  42  "), "i:42");
    row("blanks around a name", QStringLiteral(" Ana "));
    row("more digits than kept", QStringLiteral("12345678901234567890"));
}

engine::ColumnSpec tasacionColumn() {
    engine::ColumnSpec tasacion;
    tasacion.table = "propiedades";
    tasacion.name = "Tasacion";
    tasacion.kind = engine::ColumnKind::Number;
    return tasacion;
}

// What a refusal must look like: a short message that names the field.
bool clearRefusal(const QString &message, const QString &column) {
    return message.contains(column) && message.size() < 600;
}

} // namespace

class TestReliabilityInput : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        testsupport::flushDeletes();
        engine::DBEngine::instance().setLocation("bd1");
    }

    // The engine reads numbers as they are written in Spain; what could be read two ways is refused.
    void spanishNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // typedText, or "" for refused
        const auto row = [](const char *typed, const char *stored) {
            QTest::newRow(typed) << QString::fromUtf8(typed) << QString::fromUtf8(stored);
        };
        row("150.000", "i:150000");
        row("1.234.567", "i:1234567");
        row("150.000,50", "r:150000.5");
        row("1.234,5", "r:1234.5");
        row("1.000,00", "i:1000");
        row("1,5", "r:1.5");
        row("12,000", "i:12");
        row(",5", "r:0.5");
        row("1.5", "r:1.5");
        row("1.50", "r:1.5");
        row("1.2345", "r:1.2345");
        row("150000.75", "r:150000.75");
        row("-2.500", "i:-2500");
        row("+1.000", "i:1000");
        row(" 42 ", "i:42");
        row("1,5e5", "i:150000");
        row("1234567890123456789", "i:1234567890123456789");
        row("0,123456789012345", "r:0.123456789012345");
        row("", "null");
        row("1234.567", "");
        row("0.500", "");
        row(".500", "");
        row("1.234.5", "");
        row("12.34.567", "");
        row("1.000.00", "");
        row("1,234.5", "");
        row("1,2,3", "");
        row("1 000", "");
        row("12345678901234567890", "");
        row("0,1234567890123456", "");
        row("1e400", "");
        row("0x1A", "");
        row("inf", "");
        row("-", "");
    }
    void spanishNumbers() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const engine::ColumnSpec tasacion = tasacionColumn();
        try {
            QCOMPARE(typedText(engine::convertText(tasacion, typed.toStdString())), stored);
        } catch (const engine::EngineError &e) {
            QVERIFY2(stored.isEmpty(), e.what());
            QCOMPARE(e.number(), engine::err::kConversion);
            QVERIFY2(clearRefusal(QString::fromStdString(e.text()), QStringLiteral("'Tasacion'")), e.what());
        }
    }

    // Every intake box in turn, the others empty, then "&Aceptar".
    // A refused value is quoted short whatever its bytes: stray UTF-8 continuation bytes (from a file or
    // another program, never from a box) count towards the cut as well.
    void refusalsQuoteLittle_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::newRow("long text") << QByteArray(1000, 'x');
        QTest::newRow("long emoji run") << QString::fromUtf8("\U0001F3E0").repeated(300).toUtf8();
        QTest::newRow("stray continuation bytes") << (QByteArray("=,") + QByteArray(1000, '\xbe'));
    }
    void refusalsQuoteLittle() {
        QFETCH(QByteArray, typed);
        const engine::ColumnSpec tasacion = tasacionColumn();
        try {
            engine::convertText(tasacion, typed.toStdString());
            QFAIL("accepted");
        } catch (const engine::EngineError &e) {
            QVERIFY2(e.text().size() < 600, e.what());
            QVERIFY(QString::fromStdString(e.text()).contains(QStringLiteral("…'")));
        }
    }

    void intakeBoxes_data() { addHostileRows(); }
    void intakeBoxes() {
        QFETCH(QString, text);
        QFETCH(QString, number);
        TempDatabase db(TempDatabase::Contents::Demo);
        engine::DBEngine::instance().setLocation(db.pathStd());
        const auto runtime = testsupport::headlessRuntime();
        intake::ClientIntakeForm form(*runtime, engine::DBEngine::instance());
        runtime->runHandler([&] { form.show(); });
        const QString schema = testsupport::schemaText(db);
        const auto connection = db.open();

        for (const Box &box : kBoxes) {
            const engine::TableInfo &table = connection->tableInfo(box.table);
            const engine::ColumnSpec &columnSpec = table.columns[size_t(table.find(box.column))];
            const QString where = QStringLiteral("Text%1 (%2.%3)").arg(box.number).arg(box.table, box.column);
            QTest::mouseClick(form.ui().newClientButton, Qt::LeftButton); // "&Nuevo cliente": every box empty
            QLineEdit *const typedInto = form.ui().boxes[size_t(box.number - 1)]; // Text<number>
            typedInto->setText(text);
            const QString typed = typedInto->text();
            QCOMPARE(typed, text);
            const auto clientsBefore = testsupport::tableRows(db, "clientes");
            const auto propertiesBefore = testsupport::tableRows(db, "propiedades");
            runtime->clearShownMessages();
            QTest::mouseClick(form.ui().acceptButton, Qt::LeftButton);

            QCOMPARE(runtime->shownMessages().size(), size_t(1));
            const QString message = runtime->shownMessages()[0].text;
            const bool stored = message == QLatin1String("Cliente insertado");
            const bool fits = columnSpec.kind == engine::ColumnKind::Text
                                  ? typed.toUcs4().size() <= columnSpec.maxLength
                                  : !number.isEmpty();
            QVERIFY2(stored == fits, qPrintable(where + QStringLiteral(": ") + message.left(300)));
            QVERIFY(form.isVisible() && !runtime->ended());
            QCOMPARE(typedInto->text(), typed); // the window keeps what was typed

            const auto clients = testsupport::tableRows(db, "clientes");
            const auto properties = testsupport::tableRows(db, "propiedades");
            if (!stored) {
                QVERIFY2(
                    clearRefusal(message, QLatin1Char('\'') + QLatin1String(box.column) + QLatin1Char('\'')),
                    qPrintable(where + QStringLiteral(": ") + message.left(300)));
                QCOMPARE(clients, clientsBefore);
                QCOMPARE(properties, propertiesBefore);
                continue;
            }
            // One new linked pair; the rows there were are untouched.
            QCOMPARE(clients.size(), clientsBefore.size() + 1);
            QCOMPARE(properties.size(), propertiesBefore.size() + 1);
            for (auto it = clientsBefore.cbegin(); it != clientsBefore.cend(); ++it)
                QCOMPARE(clients.value(it.key()), it.value());
            for (auto it = propertiesBefore.cbegin(); it != propertiesBefore.cend(); ++it)
                QCOMPARE(properties.value(it.key()), it.value());
            const QStringList newRow =
                std::string(box.table) == "clientes" ? clients.last() : properties.last();
            const QString expected =
                columnSpec.kind == engine::ColumnKind::Text ? QStringLiteral("t:") + typed : number;
            QVERIFY2(newRow.value(table.find(box.column)) == expected, qPrintable(where));
            QCOMPARE(properties.last().value(0), QStringLiteral("i:%1").arg(clients.lastKey()));
        }
        QCOMPARE(testsupport::schemaText(db), schema);
    }

    // Every bound text field of the screens that together show every column of the three tables: the
    // text typed into the first row's field, then the data bar's "first" arrow writes it.
    void boundFields_data() { addHostileRows(); }
    void boundFields() {
        QFETCH(QString, text);
        QFETCH(QString, number);
        for (const char *name : {"frmClientesPendientes", "frmPropiedadesPendientesTasacion",
                                 "frmConsultaContratosModificados"}) {
            testsupport::ReviewFixture f;
            const QString schema = testsupport::schemaText(f.db);
            review::ReviewScreen &screen = f.open(QString::fromLatin1(name));
            QToolButton *first = nullptr;
            for (QToolButton *b : screen.ui().dataBar->findChildren<QToolButton *>())
                if (b->accessibleName() == QLatin1String("Primero"))
                    first = b;
            QVERIFY(first);
            toolkit::RecordModel &rows = screen.records();
            const auto connection = f.db.open();

            for (const review::FieldRow &row : screen.design().fields) {
                if (row.check)
                    continue;
                toolkit::BoundTextBox *box = screen.ui().text(row.index);
                const engine::ColumnInfo &info = rows.columnInfo(rows.columnIndex(row.column));
                const engine::TableInfo &table = connection->tableInfo(info.baseTable);
                const engine::ColumnSpec &columnSpec = table.columns[size_t(table.find(info.baseColumn))];
                std::int64_t key = 0;
                for (int c = 0; c < rows.columnCount(); ++c)
                    if (rows.columnInfo(c).baseTable == info.baseTable &&
                        rows.columnInfo(c).baseColumn == keyOf(info.baseTable))
                        key = std::get<std::int64_t>(rows.currentValue(c));
                const QString where = QStringLiteral("%1 %2").arg(QLatin1String(name), row.column);
                const auto before = testsupport::tableRows(f.db, info.baseTable);
                const QString original = box->text();
                f.runtime->clearShownMessages();
                box->setText(text);
                const QString typed = box->text(); // the box stops at the column's length
                testsupport::userClick(first);
                const auto after = testsupport::tableRows(f.db, info.baseTable);

                if (!f.runtime->shownMessages().empty()) {
                    const QString message = f.runtime->shownMessages()[0].text;
                    QVERIFY2(clearRefusal(message, QString::fromStdString(info.baseColumn)),
                             qPrintable(where + QStringLiteral(": ") + message.left(300)));
                    // Refused where it must be: a text that fits, or a number, is not refused.
                    const bool plain = columnSpec.nullable &&
                                       (columnSpec.kind == engine::ColumnKind::Text ||
                                        (columnSpec.kind == engine::ColumnKind::Number && !number.isEmpty()));
                    QVERIFY2(!plain, qPrintable(where + QStringLiteral(": ") + message.left(300)));
                    QCOMPARE(after, before);
                    QCOMPARE(box->text(), typed); // the edit stays in its box, pending
                    // Put back as it was, the field writes nothing and fails no more.
                    f.runtime->clearShownMessages();
                    box->setText(original);
                    testsupport::userClick(first);
                    QVERIFY2(f.runtime->shownMessages().empty(), qPrintable(f.lastMessage()));
                    QCOMPARE(testsupport::tableRows(f.db, info.baseTable), before);
                    continue;
                }
                // Stored: that field of that row alone, exactly as the box holds it or as the number it
                // means.
                const QString expected =
                    columnSpec.kind == engine::ColumnKind::Text ? QStringLiteral("t:") + typed : number;
                QVERIFY2(!expected.isEmpty(),
                         qPrintable(where + QStringLiteral(" stored ") + after.value(key).join(',')));
                auto wanted = before;
                wanted[key][table.find(info.baseColumn)] = expected;
                QVERIFY2(after == wanted,
                         qPrintable(where + QStringLiteral(": ") + after.value(key).join(',')));
            }
            QCOMPARE(testsupport::schemaText(f.db), schema);
        }
    }
};

QTEST_MAIN(TestReliabilityInput)
#include "test_reliability_input.moc"
