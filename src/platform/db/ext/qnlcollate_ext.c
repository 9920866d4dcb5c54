/* Loadable SQLite extension with the QNLTEXT collation, so that an operator can
   query the embedded databases from the sqlite3 shell:  .load ./qnlcollate  */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "../qnltext_collation.h"

#ifdef _WIN32
__declspec(dllexport)
#endif
int sqlite3_qnlcollate_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    (void)err;
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "QNLTEXT", SQLITE_UTF8, 0, qnltext_compare);
}
