// n intake stores through the intake window's store, each its own client+property transaction.
#include <QElapsedTimer>

#include "children.h"
#include "engine/database.h"
#include "intake/client_intake_store.h"
#include "probe.h"

namespace bench {

int childIntake(const QString &db, int n) {
    auto &dbEngine = engine::DBEngine::instance();
    dbEngine.setLocation(db.toStdString());
    // A buyer's intake (same values as the shell's script).
    const intake::NewClient client{"comprador", "Lucía", "García",      "Pérez", "12345678Z", "41",
                                   "912345678", "28001", "Calle Mayor", "12",    "Madrid"};
    const intake::NewProperty property{"piso", "912345678", "28001",  "Calle Mayor",
                                       "12",   "Madrid",    "Madrid", "185000"};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        intake::storeClientWithProperty(dbEngine, client, property);
    report(t.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace bench
