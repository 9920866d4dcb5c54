/* Placeholder; the collation extension is built from the backend's collation. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
int sqlite3_qnlcollate_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    (void)db; (void)err;
    SQLITE_EXTENSION_INIT2(api);
    return SQLITE_OK;
}
