/* The server functions that the T-SQL adapter maps to, and the QNLTEXT
   collation, for an SQLite handle. Plain C, included by the embedded backend
   (after sqlite3.h) and by the loadable extension (after sqlite3ext.h), so the
   sqlite3 shell and the ODBC driver get exactly what the program has. */
#ifndef QNL_SQLITE_FUNCTIONS_H
#define QNL_SQLITE_FUNCTIONS_H

#include <stdlib.h>
#include <string.h>

#include "qnltext_collation.h"

/* Characters of UTF-8 text. */
static int qnl_utf8_chars(const unsigned char* s, int n) {
    /* Continuation bytes have the form 10xxxxxx, so counting the others counts characters: "é" is
       C3 A9 and gives 1. */
    int k = 0, i;
    for (i = 0; i < n; i++)
        if ((s[i] & 0xC0) != 0x80) k++;
    return k;
}
/* Byte offset of character number chars. */
static int qnl_utf8_offset(const unsigned char* s, int n, int chars) {
    int i = 0, k = 0;
    for (; i < n; i++) {
        /* Only a byte that starts a character can be returned, so a cut never splits one. In "aéb"
           (61 C3 A9 62) character 2 is at byte 3; a number at or past the count gives n, the end
           of the text. */
        if ((s[i] & 0xC0) != 0x80) {
            if (k == chars) return i;
            k++;
        }
    }
    return n;
}

/* LEN: characters without the trailing blanks, as the server counts. */
static void qnl_fn_len(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const unsigned char* s;
    int n;
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    /* The text is fetched before its length: the first call may convert a number to UTF-8, and the
       length must be that of the converted form. */
    s = sqlite3_value_text(argv[0]);
    n = sqlite3_value_bytes(argv[0]);
    while (n > 0 && s[n - 1] == ' ') n--;
    sqlite3_result_int64(ctx, qnl_utf8_chars(s, n));
}

/* Works out a byte range for LEFT or RIGHT from a count of characters. RIGHT of "aéb" with 2:
   three characters, so the range starts at character 1, byte 1, and runs to byte 4, giving "éb". */
static void qnl_left_right(sqlite3_context* ctx, sqlite3_value** argv, int left) {
    const unsigned char* s;
    int n, chars, w, from, to;
    sqlite3_int64 want;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    s = sqlite3_value_text(argv[0]);
    n = sqlite3_value_bytes(argv[0]);
    want = sqlite3_value_int64(argv[1]);
    if (want < 0) { sqlite3_result_error(ctx, "Invalid length parameter passed to the LEFT or RIGHT function.", -1); return; }
    chars = qnl_utf8_chars(s, n);
    /* Compared in 64 bits before narrowing, so a huge count becomes the whole text instead of a
       truncated int. */
    w = want > chars ? chars : (int)want;
    from = left ? 0 : qnl_utf8_offset(s, n, chars - w);
    to = left ? qnl_utf8_offset(s, n, w) : n;
    /* The bytes belong to the argument, which does not outlive the call, so SQLite must take its
       own copy. */
    sqlite3_result_text(ctx, (const char*)s + from, to - from, SQLITE_TRANSIENT);
}
static void qnl_fn_left(sqlite3_context* c, int n, sqlite3_value** a) { (void)n; qnl_left_right(c, a, 1); }
static void qnl_fn_right(sqlite3_context* c, int n, sqlite3_value** a) { (void)n; qnl_left_right(c, a, 0); }

/* Folds A to Z only. Bytes from 0x80 up pass unchanged, so in CHARINDEX accented letters match
   only in the same case, and the folded text keeps its byte offsets. */
static unsigned char qnl_lower_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

/* CHARINDEX(needle, text): 1-based character position, 0 when absent; case-insensitive. */
static void qnl_fn_charindex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const unsigned char *nd, *hy;
    int nn, nh, i, j;
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    nd = sqlite3_value_text(argv[0]);
    nn = sqlite3_value_bytes(argv[0]);
    hy = sqlite3_value_text(argv[1]);
    nh = sqlite3_value_bytes(argv[1]);
    if (nn == 0) { sqlite3_result_int(ctx, 0); return; }
    /* A needle longer than the text never enters the loop and falls through to 0. */
    for (i = 0; i + nn <= nh; i++) {
        for (j = 0; j < nn && qnl_lower_ascii(hy[i + j]) == qnl_lower_ascii(nd[j]); j++) {}
        /* The match is at a byte offset, so the characters before it are counted: "b" in "éb" is
           found at byte 2, after one character, and the answer is 2. */
        if (j == nn) { sqlite3_result_int64(ctx, qnl_utf8_chars(hy, i) + 1); return; }
    }
    sqlite3_result_int(ctx, 0);
}

/* A text as a number, blanks around allowed; '' reads as 0. */
static int qnl_text_number(const unsigned char* s, int n, double* d, int* integral) {
    char buf[64];
    char* end;
    int b = 0, e = n, k;
    while (b < e && s[b] == ' ') b++;
    while (e > b && s[e - 1] == ' ') e--;
    if (b == e) { *d = 0; *integral = 1; return 1; }
    /* One byte of the buffer is kept for the terminator, so 64 or more characters after trimming
       do not count as a number. */
    if (e - b >= (int)sizeof buf) return 0;
    memcpy(buf, s + b, (size_t)(e - b));
    buf[e - b] = 0;
    /* strtod, not parseNumber: it mirrors the SQL engine's own text-to-number conversion. */
    *d = strtod(buf, &end);
    /* The whole text must be consumed: "12x" stops at the x and is refused. */
    if (end == buf || *end) return 0;
    *integral = 1;
    /* The spelling decides, not the value: "12" is integral, while "12.0" and "1e3" are not and
       make the sum a real. */
    for (k = 0; buf[k]; k++)
        if (buf[k] == '.' || buf[k] == 'e' || buf[k] == 'E') *integral = 0;
    return 1;
}

/* The server's '+': two texts are joined, anything with a number is added. */
static void qnl_fn_add(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    /* A blob counts as text here, so two blobs are joined as well. */
    int textA = ta == SQLITE_TEXT || ta == SQLITE_BLOB, textB = tb == SQLITE_TEXT || tb == SQLITE_BLOB;
    double v[2];
    int integral[2], k;
    sqlite3_int64 iv[2] = {0, 0}, sum;
    (void)argc;
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    if (textA && textB) {
        const unsigned char* a = sqlite3_value_text(argv[0]);
        int na = sqlite3_value_bytes(argv[0]);
        const unsigned char* b = sqlite3_value_text(argv[1]);
        int nb = sqlite3_value_bytes(argv[1]);
        /* The spare byte keeps the size above zero: sqlite3_malloc(0) returns null, and joining
           two empty texts would be reported as out of memory. */
        char* r = (char*)sqlite3_malloc(na + nb + 1);
        if (!r) { sqlite3_result_error_nomem(ctx); return; }
        memcpy(r, a, (size_t)na);
        memcpy(r + na, b, (size_t)nb);
        /* Ownership of the buffer passes to SQLite, which releases it with sqlite3_free. */
        sqlite3_result_text(ctx, r, na + nb, sqlite3_free);
        return;
    }
    for (k = 0; k < 2; k++) {
        int t = sqlite3_value_type(argv[k]);
        if (t == SQLITE_INTEGER) {
            iv[k] = sqlite3_value_int64(argv[k]);
            v[k] = (double)iv[k];
            integral[k] = 1;
        } else if (t == SQLITE_FLOAT) {
            v[k] = sqlite3_value_double(argv[k]);
            integral[k] = 0;
        } else {
            const unsigned char* s = sqlite3_value_text(argv[k]);
            if (!qnl_text_number(s, sqlite3_value_bytes(argv[k]), &v[k], &integral[k])) {
                char* msg = sqlite3_mprintf("Error converting data type varchar to numeric ('%s').", s);
                /* SQLite copies the message, so it can be freed straight after. */
                sqlite3_result_error(ctx, msg, -1);
                sqlite3_free(msg);
                return;
            }
            /* Close to the limits of 64 bits a text is treated as a real, and the sum is then
               taken from the doubles. */
            if (integral[k] && (v[k] > 9.2e18 || v[k] < -9.2e18)) integral[k] = 0;
            iv[k] = (sqlite3_int64)v[k];
        }
    }
    /* The sum stays an integer only if both sides are integral and it fits 64 bits: "12" + 3 gives
       15, "1.5" + 2 gives 3.5, and an overflowing sum is returned as a double. */
    if (integral[0] && integral[1] && !__builtin_add_overflow(iv[0], iv[1], &sum)) sqlite3_result_int64(ctx, sum);
    else sqlite3_result_double(ctx, v[0] + v[1]);
}

static void qnl_fn_replicate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const unsigned char* s;
    int n;
    sqlite3_int64 times, i;
    char* r;
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    s = sqlite3_value_text(argv[0]);
    n = sqlite3_value_bytes(argv[0]);
    times = sqlite3_value_int64(argv[1]);
    /* A negative count yields NULL here, whereas LEFT and RIGHT raise an error for one. */
    if (times < 0) { sqlite3_result_null(ctx); return; }
    /* Multiplied as doubles so that the check itself cannot overflow; the limit of 8,000,000 bytes
       also keeps the int casts below in range. */
    if ((double)times * n > 8000000.0) { sqlite3_result_error(ctx, "REPLICATE result too long", -1); return; }
    r = (char*)sqlite3_malloc((int)(times * n) + 1);
    if (!r) { sqlite3_result_error_nomem(ctx); return; }
    for (i = 0; i < times; i++) memcpy(r + i * n, s, (size_t)n);
    sqlite3_result_text(ctx, r, (int)(times * n), sqlite3_free);
}

/* Has to run on each connection that uses these names, since SQLite keeps functions and collations
   per handle. The first failure skips the remaining registrations and its code is returned. The
   deterministic flag lets SQLite reuse results and allow the functions in indexes, so they must
   depend on nothing but their arguments. */
static int qnl_register_sqlite_functions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_collation(db, "QNLTEXT", SQLITE_UTF8, 0, qnltext_compare);
    /* The number after the name is the argument count SQLite enforces, which is why the functions
       read argv without checking argc. */
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "LEN", 1, flags, 0, qnl_fn_len, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "QNL_LEFT", 2, flags, 0, qnl_fn_left, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "QNL_RIGHT", 2, flags, 0, qnl_fn_right, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "CHARINDEX", 2, flags, 0, qnl_fn_charindex, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "QNL_ADD", 2, flags, 0, qnl_fn_add, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "REPLICATE", 2, flags, 0, qnl_fn_replicate, 0, 0);
    return rc;
}

#endif
