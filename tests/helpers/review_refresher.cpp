// Keeps a review screen open on a database file and works it in a loop, as a user would while others
// store clients: types a new province into the queue's first client, refreshes the data bar (which writes
// the edit back and runs the queue again) and moves to the last row. Runs until a line (or the end)
// arrives on standard input, then prints "refreshes N", "last R<n>" and every message the user would
// have seen ("message: ..."), and exits 1 if there was any.
// Usage: review_refresher FILE    (prints "ready" and waits for a line before it starts)
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <iostream>

#include "engine/database.h"
#include "review/review_screen.h"
#include "review/screens.h"
#include "toolkit/bound_controls.h"
#include "toolkit/data_bar.h"
#include "toolkit/record_model.h"
#include "toolkit/runtime.h"

namespace {

// Standard input is read by hand, unbuffered, so that a line not yet read stays visible to poll().
bool inputWaiting() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0;
}

void waitForLine() {
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: review_refresher FILE\n", stderr);
        return 2;
    }
    engine::DBEngine::instance().setLocation(argv[1]);
    toolkit::Runtime runtime(toolkit::AppSettings{});
    runtime.setHeadless(true);
    std::unique_ptr<review::ReviewScreen> screen =
        review::makeReviewScreen(runtime, QStringLiteral("frmClientesPendientes"));
    runtime.runHandler([&] { screen->show(); });
    int provincia = -1;
    for (const review::FieldRow &row : screen->design().fields)
        if (row.column == QLatin1String("Provincia"))
            provincia = row.index;
    if (!screen->isLoaded() || provincia < 0) {
        std::fputs("review_refresher: the screen did not open\n", stderr);
        return 1;
    }
    std::cout << "ready" << std::endl;
    waitForLine();

    long refreshes = 0;
    QString last;
    while (!inputWaiting()) {
        const QString value = QStringLiteral("R%1").arg(refreshes);
        runtime.runHandler([&] {
            screen->records().moveFirst();
            screen->ui().text(provincia)->setText(value);
            screen->records().refresh();
            screen->records().moveLast();
        });
        QCoreApplication::processEvents(); // the grid fetches and paints what it shows
        if (runtime.shownMessages().empty())
            last = value;
        ++refreshes;
    }
    std::printf("refreshes %ld\nlast %s\n", refreshes, qPrintable(last));
    for (const toolkit::Message &message : runtime.shownMessages())
        std::printf("message: %s\n", qPrintable(message.text));
    runtime.runHandler([&] { screen->unload(); });
    return runtime.shownMessages().empty() ? 0 : 1;
}
