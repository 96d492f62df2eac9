// Values as text and back, as a bound box or grid cell hands them to the engine and shows them again:
// numbers, dates in several locales' short patterns, yes/no, empties and limits, and the Spanish
// messages that refuse bad input. The engine reads and writes these texts itself; what it reads and
// shows is held against Qt's own reading and writing of dates and numbers, which the boxes used before.
#include <QDate>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

#include "engine/engine_error.h"
#include "engine/text/convert.h"
#include "engine/text/value_text.h"
#include "support/engine_values.h"
#include "toolkit/field_text.h"

using engine::ColumnKind;
using engine::Value;

namespace {

// Checks the engine's reading and showing of typed values against fixed tables and against Qt's
// own date and number handling. A typed text passes through toolkit::storedValue and then
// engine::convertValue for a column built by columnOf, whose names are the ones quoted in the
// expected Spanish messages. The table slots check both directions: roundTrip goes text to value,
// back to text, and to value again, while refusals catches the EngineError and compares its number
// and text. The sweeping slots draw locales and random dates or numbers from seeded generators, so
// each run checks the same inputs and reports the first one that differs from Qt.
engine::ColumnSpec columnOf(ColumnKind kind, bool nullable = true) {
    const char *name = kind == ColumnKind::Number  ? "Tasacion"
                       : kind == ColumnKind::Date  ? "FechaAlta"
                       : kind == ColumnKind::YesNo ? "ContratoActivo"
                                                   : "Telefono";
    // Only text columns get a size, 9, which is what makes the ten-character "text too long" row
    // fail while the nine-digit "text as typed" row fits.
    return engine::ColumnSpec{"t", name, kind, kind == ColumnKind::Text ? 9 : 0, nullable};
}

// What the engine stores for a text typed in a box: the box's value, converted for the column as the
// data bar hands it over.
Value typedIntoBox(const QString &typed, ColumnKind kind, const QLocale &locale, bool nullable = true) {
    // Under EmptyText::NoValue the emptied rows expect none() when the column is nullable and
    // err::kRequired when it is not.
    return engine::convertValue(columnOf(kind, nullable), toolkit::storedValue(typed, kind, locale),
                                engine::EmptyText::NoValue);
}

// The boxes' reading of a typed date before the engine read it: Qt's, in the locale's short format
// (a two-digit year moved to 1950-2049), then with four-digit years, then as ISO.
Value qtStoredDate(const QString &text, const QLocale &locale) {
    // An empty box stores no value at all, not an empty text.
    if (text.isEmpty())
        return Value{};
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Patterns such as es_ES "d/M/yy" have no four-digit year, so they need the century shift and
    // the wider retry below.
    const bool shortYear = !format.contains(QLatin1String("yyyy"));
    QDate date = locale.toDate(text, format);
    // Qt reads "yy" as 1900+yy, so "31/12/49" gives 1949 and is moved to 2049, while "1/1/50"
    // stays 1950. The shift applies only to a date that already exists, so "29/2/00", read as the
    // nonexistent 1900-02-29, is not turned into 2000-02-29.
    if (date.isValid() && shortYear && date.year() < 1950)
        date = date.addYears(100);
    if (!date.isValid() && shortYear)
        date = locale.toDate(text, QString(format).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    // A text no reading accepts is passed on unchanged, so the sweep also compares the texts that
    // both sides fail to read.
    return date.isValid() ? Value(date.toString(Qt::ISODate).toStdString()) : Value(text.toStdString());
}

// One locale for each short date pattern and set of digits.
QList<QLocale> localesByShortDate() {
    // The key is the short pattern plus the zero digit, and a later locale with the same key
    // replaces an earlier one. values() returns them in key order, which keeps the draws from the
    // shared generator in the same order on every run.
    QMap<QString, QLocale> byPattern;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
        byPattern.insert(locale.dateFormat(QLocale::ShortFormat) + locale.zeroDigit(), locale);
    return byPattern.values();
}

// Texts a user of the locale may type: its dates (short and four-digit years, ISO), and the same with
// a character dropped, doubled, or replaced by a digit, a sign, a space or other punctuation.
QStringList typedDates(const QLocale &locale, QRandomGenerator &random) {
    // Stray insertions: signs, separators, digits, a space, a quote, and a few characters outside
    // ASCII.
    static const QStringList kStray = {"-",  "+",      " ",      "/",      ".",      "0", "9",
                                       "00", "\u2013", "\u3002", "\u0663", "\u200f", "'"};
    // For a pattern such as "d/M/yy" this gives "d/M/yyyy", the four-digit spelling that a user
    // may type.
    const QString wide =
        locale.dateFormat(QLocale::ShortFormat).replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QStringList texts;
    for (int i = 0; i < 60; ++i) {
        // A month start anywhere in 1900-2099.
        const QDate first(1900 + random.bounded(200), 1 + random.bounded(12), 1);
        QDate date = first.addDays(random.bounded(31));
        // Adding up to 30 days can cross into the next month. That date is replaced by the month's
        // last day, so month ends such as 31st and 28/29 February come up often. For example,
        // 2023-02-01 plus 30 days is 2023-03-03, which becomes 2023-02-28.
        if (date.month() != first.month())
            date = first.addMonths(1).addDays(-1); // the last day of the month
        const QStringList shown = {locale.toString(date, QLocale::ShortFormat), locale.toString(date, wide),
                                   date.toString(Qt::ISODate)};
        // The well-formed texts are checked too, not only the damaged copies.
        texts << shown;
        // Taken by value so the damage below changes a copy, not the list just added.
        for (QString text : shown) {
            const qsizetype at = random.bounded(int(text.size()));
            switch (random.bounded(4)) {
            case 0:
                text.remove(at, 1);
                break;
            case 1:
                // Doubles the character at the chosen position.
                text.insert(at, text[at]);
                break;
            case 2:
                // Overwrites it with a digit from 0 to 9.
                text[at] = QChar(u'0' + random.bounded(10));
                break;
            default:
                text.insert(at, kStray[random.bounded(int(kStray.size()))]);
                break;
            }
            texts << text;
        }
    }
    return texts;
}

} // namespace

// Each *_data slot fills a table that QtTest runs the slot of the same name over, once per row.
// The other slots loop over their own inputs and stop at the first mismatch.
class TestConversions : public QObject {
    Q_OBJECT

private slots:
    // A text typed in a box stores a value; the value shows as a text; that text stores the value again.
    void roundTrip_data() {
        // The column kind is carried as an int and cast back to ColumnKind in the test slot.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *name, const char *locale, ColumnKind kind, const char *typed,
                            Value stored, const char *shown) {
            QTest::newRow(name) << locale << int(kind) << QString::fromUtf8(typed) << stored
                                << QString::fromUtf8(shown);
        };
        const ColumnKind number = ColumnKind::Number, date = ColumnKind::Date, yesNo = ColumnKind::YesNo;
        // By these rows, a comma is always the decimal mark, whatever the locale, and dots group
        // thousands. A value without a fraction stores as a whole number, so "40,00" stores 40.
        // Texts are shown with a comma and no grouping.
        row("decimal comma", "es_ES", number, "1500,5", real(1500.5), "1500,5");
        row("thousands dots", "es_ES", number, "150.000", whole(150000), "150000");
        row("both", "es_ES", number, "1.234,5", real(1234.5), "1234,5");
        // A point with other than three digits after it is read as a decimal point. The refusal
        // "1234.567" shows the three-digit case is rejected because it could be read either way.
        row("decimal point", "es_ES", number, "0.25", real(0.25), "0,25");
        row("negative", "es_ES", number, "-2.500,75", real(-2500.75), "-2500,75");
        row("whole with zero decimals", "es_ES", number, "40,00", whole(40), "40");
        row("comma whatever the locale", "en_US", number, "1,5", real(1.5), "1,5");
        row("15 digits", "es_ES", number, "0,123456789012345", real(0.123456789012345), "0,123456789012345");
        // Both int64 limits round-trip exactly. One past the maximum is refused further down with
        // the too-many-digits message.
        row("largest whole", "es_ES", number, "9223372036854775807",
            whole(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
        row("smallest whole", "es_ES", number, "-9223372036854775808",
            whole(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
        // Large and small reals show in exponent form with a signed two-digit exponent, as Qt's
        // 'g' format writes them.
        row("large real", "es_ES", number, "1,5e20", real(1.5e20), "1,5e+20");
        row("small real", "es_ES", number, "1e-7", real(1e-7), "1e-07");
        row("number emptied", "es_ES", number, "", none(), "");

        // Dates are stored as ISO text and shown in the locale's short pattern, without leading
        // zeros when the pattern has none.
        row("d/M/yy", "es_ES", date, "7/3/24", text("2024-03-07"), "7/3/24");
        row("d/M/yy, typed with leading zeros", "es_ES", date, "07/03/24", text("2024-03-07"), "7/3/24");
        row("d/M/yy, four-digit year", "es_ES", date, "7/3/2024", text("2024-03-07"), "7/3/24");
        // The same 1950-2049 window that qtStoredDate applies to two-digit years.
        row("d/M/yy, 49 is 2049", "es_ES", date, "31/12/49", text("2049-12-31"), "31/12/49");
        row("d/M/yy, 50 is 1950", "es_ES", date, "1/1/50", text("1950-01-01"), "1/1/50");
        row("d/M/yy, leap day", "es_ES", date, "29/2/24", text("2024-02-29"), "29/2/24");
        row("d/M/yy, ISO typed", "es_ES", date, "2024-03-07", text("2024-03-07"), "7/3/24");
        row("M/d/yy", "en_US", date, "3/7/24", text("2024-03-07"), "3/7/24");
        row("M/d/yy, end of year", "en_US", date, "12/31/99", text("1999-12-31"), "12/31/99");
        row("dd/MM/yyyy", "en_GB", date, "07/03/2024", text("2024-03-07"), "07/03/2024");
        // The engine also reads d/m/yyyy, so single digits are accepted where the en_GB pattern
        // asks for two.
        row("dd/MM/yyyy, one digit: the engine's d/m/yyyy", "en_GB", date, "7/3/2024", text("2024-03-07"),
            "07/03/2024");
        row("yyyy-MM-dd", "sv_SE", date, "2024-03-07", text("2024-03-07"), "2024-03-07");
        row("yyyy-MM-dd, first day", "sv_SE", date, "0001-01-01", text("0001-01-01"), "0001-01-01");
        row("yyyy-MM-dd, last day", "sv_SE", date, "9999-12-31", text("9999-12-31"), "9999-12-31");
        // The "C" short pattern uses a month name, which is matched whatever its case.
        row("month name in any case", "C", date, "7 mAR 2024", text("2024-03-07"), "7 Mar 2024");
        row("date emptied", "es_ES", date, "", none(), "");

        // Yes/no stores whole 1 or 0. "Sí", "verdadero" and "FALSO" are accepted, and any nonzero
        // number counts as yes.
        row("yes", "es_ES", yesNo, "Sí", whole(1), "1");
        row("yes from a word", "es_ES", yesNo, "verdadero", whole(1), "1");
        row("yes from any number", "es_ES", yesNo, "-1", whole(1), "1");
        row("no", "es_ES", yesNo, "0", whole(0), "0");
        row("no from a word", "es_ES", yesNo, "FALSO", whole(0), "0");

        // Text keeps its leading zero, unlike a number would.
        row("text as typed", "es_ES", ColumnKind::Text, "012345678", text("012345678"), "012345678");
        row("text emptied", "es_ES", ColumnKind::Text, "", none(), "");
    }
    void roundTrip() {
        QFETCH(QString, locale);
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(Value, stored);
        QFETCH(QString, shown);
        const QLocale l(locale);
        const auto k = static_cast<ColumnKind>(kind);
        QCOMPARE(typedIntoBox(typed, k, l), stored);
        QCOMPARE(toolkit::fieldText(stored, k, l), shown);
        // Reading the shown text back must give the same value, so what the box shows never loses
        // anything the engine stored.
        QCOMPARE(typedIntoBox(shown, k, l), stored);
    }

    // Refused with the message the user reads, nothing stored.
    void refusals_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        // %1 is the text typed.
        const auto row = [](const char *name, const char *locale, ColumnKind kind, bool nullable,
                            const char *typed, const char *message, int error = engine::err::kConversion) {
            QTest::newRow(name) << locale << int(kind) << nullable << QString::fromUtf8(typed) << error
                                << QString::fromUtf8(message).replace(QLatin1String("%1"),
                                                                      QString::fromUtf8(typed));
        };
        const char *notANumber =
            "El valor '%1' no es un número válido para el campo 'Tasacion': los decimales van "
            "tras la coma y los miles pueden separarse con puntos (150.000 o 1.234,5).";
        const char *tooManyDigits = "El valor '%1' tiene más cifras de las que el campo 'Tasacion' guarda "
                                    "exactamente (15 como máximo).";
        const char *notADate =
            "El valor '%1' no es una fecha válida para el campo 'FechaAlta' (escriba AAAA-MM-DD o d/m/aaaa).";
        row("number read two ways", "es_ES", ColumnKind::Number, true, "1234.567", notANumber);
        row("number in words", "es_ES", ColumnKind::Number, true, "veinte", notANumber);
        // Sixteen significant digits are one more than the 15 the message allows.
        row("16 digits", "es_ES", ColumnKind::Number, true, "0,1234567890123456", tooManyDigits);
        row("whole number too large", "es_ES", ColumnKind::Number, true, "9223372036854775808",
            tooManyDigits);
        row("day that does not exist", "es_ES", ColumnKind::Date, true, "31/2/24", notADate);
        // Read as 1900 first, 29 February does not exist, so the date is refused rather than moved
        // to 2000.
        row("29/2/00 read as 1900 first", "es_ES", ColumnKind::Date, true, "29/2/00", notADate);
        row("not a leap year", "en_GB", ColumnKind::Date, true, "29/02/2023", notADate);
        row("month 13", "en_US", ColumnKind::Date, true, "13/1/24", notADate);
        row("year 0", "sv_SE", ColumnKind::Date, true, "0000-01-01", notADate);
        row("date in words", "es_ES", ColumnKind::Date, true, "mañana", notADate);
        // With the column not nullable, an empty box is a kRequired error rather than a stored
        // empty value.
        row("required date emptied", "es_ES", ColumnKind::Date, false, "",
            "El campo 'FechaAlta' necesita un valor.", engine::err::kRequired);
        row("yes/no in other words", "es_ES", ColumnKind::YesNo, true, "quizá",
            "El valor '%1' no sirve para el campo de sí/no 'ContratoActivo': escriba un número (0 es no, "
            "cualquier "
            "otro es sí).");
        row("text too long", "es_ES", ColumnKind::Text, true, "1234567890",
            "El valor '%1' es demasiado largo para el campo 'Telefono' (admite 9 caracteres como máximo).",
            engine::err::kFieldTooSmall);
    }
    void refusals() {
        QFETCH(QString, locale);
        QFETCH(int, kind);
        QFETCH(bool, nullable);
        QFETCH(QString, typed);
        QFETCH(int, error);
        QFETCH(QString, message);
        try {
            typedIntoBox(typed, static_cast<ColumnKind>(kind), QLocale(locale), nullable);
            // Reached only if nothing was thrown. Exceptions other than EngineError are not caught
            // and fail the test through QtTest.
            QFAIL("stored");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), error);
            QCOMPARE(QString::fromStdString(e.text()), message);
        }
    }

    // A day given as numbers (today's, from the clock) must exist.
    void dayFromNumbers_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("message"); // "" when stored
        // Gregorian rules: 2000 is divisible by 400 and is leap, 1900 is divisible by 100 only and
        // is not. Years outside 1-9999 are refused, and year 0 is padded to four digits in the
        // message.
        QTest::newRow("leap day") << 2024 << 2 << 29 << "";
        QTest::newRow("leap day of a century") << 2000 << 2 << 29 << "";
        QTest::newRow("not a leap year")
            << 2023 << 2 << 29 << "La fecha 2023-02-29 no existe (campo 'FechaAlta').";
        QTest::newRow("century that is no leap year")
            << 1900 << 2 << 29 << "La fecha 1900-02-29 no existe (campo 'FechaAlta').";
        QTest::newRow("month 13") << 2024 << 13 << 1 << "La fecha 2024-13-01 no existe (campo 'FechaAlta').";
        QTest::newRow("April 31") << 2024 << 4 << 31 << "La fecha 2024-04-31 no existe (campo 'FechaAlta').";
        QTest::newRow("year 0") << 0 << 1 << 1 << "La fecha 0000-01-01 no existe (campo 'FechaAlta').";
        QTest::newRow("year 10000") << 10000 << 1 << 1
                                    << "La fecha 10000-01-01 no existe (campo 'FechaAlta').";
    }
    void dayFromNumbers() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, message);
        try {
            const Value stored = engine::convertDate(columnOf(ColumnKind::Date), year, month, day);
            // If the conversion succeeds, the row must expect no message. If it throws, the caught
            // text is compared, so an unexpected refusal fails against the empty message.
            QVERIFY2(message.isEmpty(), "stored");
            QCOMPARE(stored, Value(QDate(year, month, day).toString(Qt::ISODate).toStdString()));
        } catch (const engine::EngineError &e) {
            QCOMPARE(QString::fromStdString(e.text()), message);
        }
    }

    // Every locale's short date pattern reads what Qt read, also the mistyped.
    void typedDatesReadAsQtReadThem() {
        // Fixed seed: the same mistyped dates are generated on every run.
        QRandomGenerator random(20240307);
        int compared = 0;
        for (const QLocale &locale : localesByShortDate()) {
            for (const QString &typed : typedDates(locale, random)) {
                const Value expected = qtStoredDate(typed, locale);
                // storedValue is compared alone, before any column conversion, so unreadable texts
                // are compared as the raw text both sides pass on.
                const Value actual = toolkit::storedValue(typed, ColumnKind::Date, locale);
                if (actual != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 [%2] '%3': %4 instead of %5")
                                         .arg(locale.name(), locale.dateFormat(QLocale::ShortFormat), typed,
                                              QString::fromUtf8(engine::toString(actual)),
                                              QString::fromUtf8(engine::toString(expected)))));
                ++compared;
            }
        }
        // Each locale adds 360 texts (60 dates, three spellings, each also damaged). This guards
        // against the locale list coming back nearly empty.
        QVERIFY(compared > 10000);
    }

    // Every locale shows dates and times as Qt wrote them: the short date, the long time without zone.
    void datesAndTimesShownAsQtShowsThem() {
        QRandomGenerator random(19980101);
        for (const QLocale &locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            for (int i = 0; i < 8; ++i) {
                // Days stop at 28 so that every drawn month and year gives a valid date.
                const QDate date(1 + random.bounded(9999), 1 + random.bounded(12), 1 + random.bounded(28));
                const Value stored = date.toString(Qt::ISODate).toStdString();
                QCOMPARE(toolkit::fieldText(stored, ColumnKind::Date, locale),
                         locale.toString(date, QLocale::ShortFormat));
                const QTime time(random.bounded(24), random.bounded(60), random.bounded(60));
                QString format = locale.timeFormat(QLocale::LongFormat);
                // Removes each standalone run of "t" (the time zone), with the spaces before it
                // and any parentheses around it, so the expected long time carries no zone.
                format.remove(QRegularExpression(QStringLiteral("\\s*\\(?\\bt+\\b\\)?")));
                QCOMPARE(toolkit::longTimeText(time, locale), locale.toString(time, format.trimmed()));
            }
        }
    }

    // Between the numbers of a typed ISO date any punctuation reads, and no digit may follow it: for
    // every character, as Qt's ISO reading decides.
    void isoDateCharactersAsQt() {
        // Covers every character below U+10000. Surrogates are skipped because one of them alone
        // is not a character.
        for (char32_t c = 1; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const QString character = QString::fromUcs4(&c, 1);
            for (const QString &text :
                 {"2024" + character + "03" + character + "07", "2024-03-07" + character}) {
                const std::optional<engine::Day> day = engine::readIsoDate(text.toStdString());
                // Only acceptance is compared here, not which date results.
                if (day.has_value() != QDate::fromString(text, Qt::ISODate).isValid())
                    QFAIL(qPrintable(
                        QStringLiteral("U+%1 in '%2'").arg(quint32(c), 4, 16, QLatin1Char('0')).arg(text)));
            }
        }
    }

    // Real numbers show as Qt wrote them, halfway cases and the sign of zero included.
    void numbersShownAsQtShowsThem() {
        QRandomGenerator random(150000);
        // Fixed cases include both signs of zero, halfway values whose 16th digit is 5, the
        // smallest subnormal, the largest double and infinity.
        QList<double> numbers = {0.0,
                                 -0.0,
                                 0.1,
                                 1500.5,
                                 -2500.75,
                                 1e15,
                                 1e16,
                                 1.5e20,
                                 1e-7,
                                 5e-324,
                                 1.7976931348623157e308,
                                 123456789012345.5,
                                 123456789012344.5,
                                 -763287067388048.5,
                                 std::numeric_limits<double>::infinity()};
        for (int i = 0; i < 20000; ++i) {
            // A 30-bit integer scaled by a power of two from 2^-60 to 2^59, plus a half. This
            // spreads values over many magnitudes with halves in their fractions.
            numbers << std::ldexp(double(random.bounded(1 << 30)), random.bounded(-60, 60)) + 0.5;
            // Integers of up to 54 bits plus a half, most of them longer than 15 digits, so they
            // exercise rounding at the 15th digit.
            numbers << double(random.generate64() >> 10) + 0.5;
        }
        for (double number : numbers)
            QCOMPARE(toolkit::fieldText(number, ColumnKind::Number, QLocale::c()),
                     QString::number(number, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
};

// QTEST_MAIN supplies main(). The moc output included after it is needed because this Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestConversions)
#include "test_conversions.moc"
