// brezo_fold.so: ".load brezo_fold" in the sqlite3 shell registers the finder's brezo_contiene().
#include <sqlite3.h>

#include "engine/text/text_fold.h"

extern "C" int sqlite3_extension_init(sqlite3 *db, char **, const sqlite3_api_routines *) {
    return engine::registerContainsFunction(db);
}
