#pragma once
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;
class QWidget;

namespace toolkit {
struct EmbeddedPicture;
class RecordModel;
} // namespace toolkit

namespace review {

class ReviewScreen;
struct ScreenDesign;

// What a printed page says: a title under the agency's letterhead and the date, then sections of
// labelled values.
struct PrintedDocument {
    struct Field {
        QString label;
        QString value;
    };
    struct Section {
        QString title;
        std::vector<Field> fields;
    };
    QString title;
    QDate date;
    std::vector<Section> sections;
};

// The agency's logo on every printed page (the program hands it over; none in tests that do not).
void setLetterheadLogo(const toolkit::EmbeddedPicture *logo);

// The page as a document: letterhead, title, date, sections.
std::unique_ptr<QTextDocument> layoutDocument(const PrintedDocument &document);
// Asks for the printer and prints; false when the user cancelled (nothing printed).
bool printDocument(QWidget *parent, const PrintedDocument &document);

// Whether the screen's print box is ticked.
bool printRequested(ReviewScreen &screen);
// The service request of the current property: the property as its screen's boxes show it (the
// design's fields, read from the record model), its client as stored, and the service asked for. Read
// before the request is handled (which empties the service).
PrintedDocument serviceRequest(const toolkit::RecordModel &records, const ScreenDesign &design);
// The report of the current modified contract and its client, as the screen's boxes show them.
PrintedDocument contractReport(const toolkit::RecordModel &records, const ScreenDesign &design);

} // namespace review
