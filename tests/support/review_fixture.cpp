/*
 * Sets up review screen tests: a temp database, a headless runtime, and the engine's location
 * pointed at that database. Helpers then read and drive a shown screen's grid and data bar. The
 * constructor points the engine before open builds any screen. The destructor closes the screen
 * and runs the pending deletions before moving the engine's location away.
 */
#include "support/review_fixture.h"

#include <QAbstractItemModel>
#include <QToolButton>

#include "engine/database.h"
#include "review/review_screen.h"
#include "review/screens.h"
#include "support/forms_fixture.h"
#include "toolkit/data_bar.h"
#include "toolkit/data_grid.h"

namespace testsupport {

ReviewFixture::ReviewFixture(TempDatabase::Contents contents, toolkit::AppSettings settings) : db(contents) {
    // Only a title left at the default is replaced by the test title, so callers passing other
    // settings still get recognisable default titles; a title of their own is kept.
    if (settings.title == toolkit::AppSettings{}.title)
        settings.title = testSettings().title;
    runtime = headlessRuntime(settings);
    // Every screen opened later reaches this database through the engine's location.
    engine::DBEngine::instance().setLocation(db.pathStd());
}

ReviewFixture::~ReviewFixture() {
    // The screen and the windows it left for deletion go first, while the runtime and database
    // still exist; the members are destroyed only after this body.
    screen_.reset();
    flushDeletes();
    // Points the engine back at "bd1", so it no longer names this database, which goes with `db`.
    engine::DBEngine::instance().setLocation("bd1");
}

review::ReviewScreen &ReviewFixture::open(const QString &name) {
    // Assigning to screen_ destroys any screen opened before.
    screen_ = review::makeReviewScreen(*runtime, name);
    screen_->show();
    return *screen_;
}

QString ReviewFixture::lastMessage() const {
    return runtime->shownMessages().empty() ? QString() : runtime->shownMessages().back().text;
}

QString ReviewFixture::text(const std::string &sql) const {
    const engine::Value v = db.scalar(sql);
    if (const auto *s = std::get_if<std::string>(&v))
        return QString::fromStdString(*s);
    // Integers and reals become their decimal text; a null gives an empty text.
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&v))
        return QString::number(*d);
    return QString();
}

QString ReviewFixture::list(const std::string &sql) const {
    // On a file, "SELECT name AS x FROM t" becomes "SELECT group_concat(x, ',') FROM (SELECT name
    // AS x FROM t) AS listed"; on a server, string_agg takes its place.
    return text("SELECT " + TempDatabase::joined("x") + " FROM (" + sql + ") AS listed");
}

void pressBarButton(review::ReviewScreen &screen, const char *name) {
    // Clicks every button with that accessible name, and none when no name matches.
    for (QToolButton *b : screen.ui().dataBar->findChildren<QToolButton *>())
        if (b->accessibleName() == QString::fromUtf8(name))
            userClick(b);
}

// Header texts match without regard to case; -1 when none matches.
static int columnOf(const QAbstractItemModel *model, const QString &column) {
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString().compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString gridColumn(review::ReviewScreen &screen, const QString &column) {
    const QAbstractItemModel *model = screen.ui().grid->model();
    const int c = columnOf(model, column);
    QStringList values;
    // r + 1 < rowCount leaves out the last row, the grid's new row: a model of 3 rows gives the
    // values of rows 0 and 1.
    for (int r = 0; r + 1 < model->rowCount(); ++r)
        values << model->data(model->index(r, c)).toString();
    return values.join(QLatin1Char(','));
}

bool selectRowWith(review::ReviewScreen &screen, const QString &column, const QString &value) {
    toolkit::DataGrid *grid = screen.ui().grid;
    const QAbstractItemModel *model = grid->model();
    const int c = columnOf(model, column);
    for (int r = 0; r + 1 < model->rowCount(); ++r) {
        if (model->data(model->index(r, c)).toString() == value) {
            // Only the first matching row becomes current; the new row is never searched.
            grid->setCurrentIndex(model->index(r, c));
            return true;
        }
    }
    return false;
}

} // namespace testsupport
