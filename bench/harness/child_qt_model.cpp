// What a Qt programmer would write: QSqlQueryModel on the view in a QTableView, then jump to the last row.
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>

#include "children.h"
#include "probe.h"

namespace bench {

int childQtModel(const QString &db) {
    int argc = 1;
    char name[] = "brezo-bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QElapsedTimer t;
    t.start();
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    conn.setDatabaseName(db);
    if (!conn.open())
        return 1;
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("select * from [ClientesPendientes] Order by [NumeroCliente]"), conn);
    QTableView view;
    view.setModel(&model);
    view.resize(480, 200);
    view.show();
    while (model.canFetchMore())
        model.fetchMore();
    const QModelIndex last = model.index(model.rowCount() - 1, 0);
    view.setCurrentIndex(last);
    view.scrollTo(last);
    QApplication::processEvents();
    report(t.nsecsElapsed() / 1e6);
    return model.rowCount() > 0 ? 0 : 1;
}

} // namespace bench
