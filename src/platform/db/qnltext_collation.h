/* The QNLTEXT collation: text compares as the suite's server databases compare,
   case-insensitive and with trailing blanks ignored. Plain C so that the
   loadable extension for the sqlite3 shell shares the very same code. */
#ifndef QNL_QNLTEXT_COLLATION_H
#define QNL_QNLTEXT_COLLATION_H

/* Decodes one UTF-8 code point at s[*i] (n bytes in all); invalid bytes read as themselves. */
static inline unsigned qnltext_next(const unsigned char* s, int n, int* i) {
    unsigned c = s[*i];
    int len = 1;
    unsigned cp = c;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    if (len > 1) {
        int k;
        if (*i + len > n) { (*i)++; return c; }
        for (k = 1; k < len; k++) {
            unsigned cc = s[*i + k];
            if ((cc & 0xC0) != 0x80) { (*i)++; return c; }
            cp = (cp << 6) | (cc & 0x3F);
        }
    }
    *i += len;
    return cp;
}

/* Simple lower-case folding for the scripts the suite's data holds. */
static inline unsigned qnltext_fold(unsigned c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

static inline int qnltext_compare(void* unused, int n1, const void* v1, int n2, const void* v2) {
    const unsigned char* a = (const unsigned char*)v1;
    const unsigned char* b = (const unsigned char*)v2;
    int i = 0, j = 0, k = 0;
    const int m = n1 < n2 ? n1 : n2;
    (void)unused;
    /* Index seeks compare keys that are mostly the same bytes (the company, the
       branch, a code's prefix): the common bytes are passed over at once. */
    while (k < m && a[k] == b[k]) k++;
    if (k == n1 && k == n2) return 0;
    while (n1 > 0 && a[n1 - 1] == ' ') n1--;
    while (n2 > 0 && b[n2 - 1] == ' ') n2--;
    if (k > n1) k = n1;
    if (k > n2) k = n2;
    /* Restart after the last ASCII byte of the common part: a character always
       begins there, however the bytes before it decode. */
    while (k > 0 && a[k - 1] >= 0x80) k--;
    i = j = k;
    while (i < n1 && j < n2) {
        /* Most keys are ASCII codes: a byte is its own code point there. */
        if (a[i] < 0x80 && b[j] < 0x80) {
            unsigned ca = a[i], cb = b[j];
            i++, j++;
            if (ca == cb) continue;
            if (ca >= 'A' && ca <= 'Z') ca += 32;
            if (cb >= 'A' && cb <= 'Z') cb += 32;
            if (ca != cb) return ca < cb ? -1 : 1;
            continue;
        }
        {
            unsigned ca = qnltext_fold(qnltext_next(a, n1, &i));
            unsigned cb = qnltext_fold(qnltext_next(b, n2, &j));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
    }
    if (i < n1) return 1;
    if (j < n2) return -1;
    return 0;
}

#endif
