#include "app/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAppQrc() { Q_INIT_RESOURCE(app); }

namespace app {

void initResources() {
    static const bool done = (initAppQrc(), true);
    (void)done;
}

}  // namespace app
