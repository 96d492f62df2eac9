#pragma once
#include <QString>
#include <memory>
#include <string>

#include "support/temp_database.h"
#include "toolkit/runtime.h"

namespace review {
class ReviewScreen;
}

namespace testsupport {

// A headless runtime over a fresh temp database (demo data by default) that the engine's location
// rule points at, and the review screens opened on it.
class ReviewFixture {
public:
    explicit ReviewFixture(TempDatabase::Contents contents = TempDatabase::Contents::Demo,
                           toolkit::AppSettings settings = {});
    ~ReviewFixture();

    TempDatabase db;
    std::unique_ptr<toolkit::Runtime> runtime;

    // Builds the named review screen and shows it as the menu does.
    review::ReviewScreen &open(const QString &name);

    // The last message shown, or an empty text.
    QString lastMessage() const;

    // The column `x` of every row of `sql`, in order, joined with ",".
    QString list(const std::string &sql) const;
    QString text(const std::string &sql) const; // the first value of `sql` as text ("" for no value)

private:
    std::unique_ptr<review::ReviewScreen> screen_;
};

// The screen's grid rows (without the new row) as the texts of one column, joined with ",".
QString gridColumn(review::ReviewScreen &screen, const QString &column);
// Clicks the data bar's button of that accessible name ("Siguiente", "Primero"...), as a user would.
void pressBarButton(review::ReviewScreen &screen, const char *name);
// Makes the row whose grid cell in `column` reads `value` current, as a user's click on it would.
bool selectRowWith(review::ReviewScreen &screen, const QString &column, const QString &value);

} // namespace testsupport
