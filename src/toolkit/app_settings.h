#pragma once
#include <QString>

namespace toolkit {

// The application object's values: build settings handed over by main().
struct AppSettings {
    QString title = QStringLiteral("Brezo98");
    int major = 1;
    int minor = 0;
    int revision = 5;
    QString databaseLocation = QStringLiteral("bd1"); // "bd1": bd1.mdb in the working folder
    int clientsGridLeft = 120;                        // left of the clients-pending grid, twips
};

} // namespace toolkit
