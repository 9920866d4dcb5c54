/* A later day for the real programs: preloaded (LD_PRELOAD), it moves the
 * wall clock on by QNL_TEST_DAYS_LATER days, so that a test can run the next
 * night on the next day. Monotonic clocks, and so every time-out, are left
 * as they are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long shiftSeconds(void) {
    const char* v = getenv("QNL_TEST_DAYS_LATER");
    return v ? atol(v) * 86400L : 0L;
}

int clock_gettime(clockid_t id, struct timespec* ts) {
    static int (*real)(clockid_t, struct timespec*);
    if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) ts->tv_sec += shiftSeconds();
    return rc;
}

int gettimeofday(struct timeval* tv, void* tz) {
    static int (*real)(struct timeval*, void*);
    if (!real) real = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
    const int rc = real(tv, tz);
    if (rc == 0) tv->tv_sec += shiftSeconds();
    return rc;
}

time_t time(time_t* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out) *out = ts.tv_sec;
    return ts.tv_sec;
}
