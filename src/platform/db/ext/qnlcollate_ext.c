/* Loadable SQLite extension with the QNLTEXT collation and the server functions
   of the T-SQL adapter, so that the embedded databases can be queried from the
   sqlite3 shell (.load ./qnlcollate) or through the SQLite ODBC driver (LoadExt=). */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "../sqlite_functions.h"

int sqlite3_qnlcollate_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    (void)err;
    SQLITE_EXTENSION_INIT2(api);
    return qnl_register_sqlite_functions(db);
}
