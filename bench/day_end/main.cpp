// The cost of a whole day end against the floor of the rows it writes.
//
// qnl-demo suites are made at three sizes along each dimension in turn (stock
// items, documents per day, open days: 1x, 2x and 4x a base, the others at the
// base), the real qnlEOD runs headless on each, and in the same run the raw
// SQLite floor is measured: the rows that the day end wrote to the company
// database (inserted, changed or deleted, found per table by comparing it
// before and after the run) written again into a copy of it as it was before,
// through one prepared statement per table and kind with bound values, one
// transaction per table. Each size is run --repeat times (default 3) and its
// best time kept. Each size prints its ratio (day end / floor); each dimension
// its growth exponent (slope of log time over log size, 1x to 4x). The last
// line is "ratio day_end = X" for the middle size: the mean ratio of the three
// 2x suites.
//
//   bench_day_end [--smoke] [--repeat N] [--items N] [--docs N] [--days N] [--branches N]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/raw_floor.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qnl::test::shellQuoted;
using qnl::test::Written;

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct Size {
    int items, docs, days;
};

struct Result {
    Size size;
    double dayEnd = 0, floor = 0;
    Written written;
};

void copyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// The best of `repeat` runs of the day end, each on the suite as qnl-demo made
// it, and the best of as many floors: the machine is shared, and the least
// disturbed run is the one that says what the program costs.
Result measure(const Size& s, int branches, int repeat, const std::string& work) {
    const std::string bin = QNL_BINARY_DIR;
    const std::string folder = work + "/i" + std::to_string(s.items) + "-d" + std::to_string(s.docs) + "-n" +
                               std::to_string(s.days);
    const std::string make = shellQuoted(bin + "/qnl-demo") + " --branches " + std::to_string(branches) +
                             " --items " + std::to_string(s.items) + " --docs " + std::to_string(s.docs) + " --days " +
                             std::to_string(s.days) + " " + shellQuoted(folder) + " >/dev/null";
    if (qnl::test::runShell(make) != 0) {
        std::fprintf(stderr, "qnl-demo failed: %s\n", make.c_str());
        std::exit(1);
    }
    // The suite's configuration names its data folder: runs again start from copies put back in place.
    copyTree(folder + "/data", folder + ".data");
    copyTree(folder + "/home", folder + ".home");
    const std::string company = folder + "/data/QNLDEMO.db";
    const std::string before = folder + ".data/QNLDEMO.db";
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME=" +
                            shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" + shellQuoted(folder + "/root") + " " +
                            shellQuoted(bin + "/qnlEOD") + " @DEMO >" + shellQuoted(folder + "/run.log") + " 2>" +
                            shellQuoted(folder + "/dialogs.log");
    Result r;
    r.size = s;
    for (int k = 0; k < repeat; ++k) {
        if (k > 0) {
            copyTree(folder + ".data", folder + "/data");
            copyTree(folder + ".home", folder + "/home");
        }
        const auto t0 = Clock::now();
        const int code = qnl::test::runShell(run);
        const double t = since(t0);
        if (code != 0) std::fprintf(stderr, "warning: qnlEOD ended with %d on %s\n", code, folder.c_str());
        if (k == 0 || t < r.dayEnd) r.dayEnd = t;
    }
    for (int k = 0; k < repeat; ++k) {
        const double f = qnl::test::rawFloor(before, company, r.written);
        if (k == 0 || f < r.floor) r.floor = f;
    }
    std::printf("items %5d docs %4d days %3d: day end %8.3f s, floor %8.4f s (%lld rows: %lld inserted, %lld changed, "
                "%lld deleted), ratio %.1f\n",
                s.items, s.docs, s.days, r.dayEnd, r.floor, r.written.rows(), r.written.inserted, r.written.changed,
                r.written.deleted, r.floor > 0 ? r.dayEnd / r.floor : 0.0);
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(folder + ".data", ec);
    fs::remove_all(folder + ".home", ec);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    Size base{200, 24, 8};
    int branches = 2;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--smoke") smoke = true;
        else if (a == "--items") base.items = next();
        else if (a == "--docs") base.docs = next();
        else if (a == "--days") base.days = next();
        else if (a == "--branches") branches = next();
        else if (a == "--repeat") repeat = std::max(1, next());
    }
    if (smoke) {
        base = {5, 2, 1};
        branches = 1;
        repeat = 1;
    }
    if (!fs::exists(std::string(QNL_BINARY_DIR) + "/qnlEOD") || !fs::exists(std::string(QNL_BINARY_DIR) + "/qnl-demo")) {
        std::fprintf(stderr, "qnlEOD and qnl-demo must be built in %s\n", QNL_BINARY_DIR);
        return 1;
    }
    const std::string work = qnl::test::makeTempFolder("qnl-bench-dayend");
    std::printf("base: %d items, %d documents a day, %d days, %d trading branches and the head office; best of %d runs\n",
                base.items, base.docs, base.days, branches, repeat);
    const Result first = measure(base, branches, repeat, work);
    struct Dim {
        const char* name;
        int Size::*field;
    } dims[] = {{"items", &Size::items}, {"documents", &Size::docs}, {"days", &Size::days}};
    double middle = 0;
    int middleCount = 0;
    std::vector<std::pair<std::string, double>> exponents;
    for (const auto& d : dims) {
        std::vector<Result> series{first};
        for (int k : {2, 4}) {
            Size s = base;
            s.*d.field = base.*d.field * k;
            series.push_back(measure(s, branches, repeat, work));
        }
        // Least squares over the three points of log time against log size.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& r : series) {
            const double x = std::log(static_cast<double>(r.size.*d.field));
            const double y = std::log(std::max(r.dayEnd, 1e-6));
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double n = static_cast<double>(series.size());
        exponents.push_back({d.name, (n * sxy - sx * sy) / (n * sxx - sx * sx)});
        if (series[1].floor > 0) {
            middle += series[1].dayEnd / series[1].floor;
            ++middleCount;
        }
    }
    for (const auto& [name, e] : exponents) std::printf("exponent %s = %.2f\n", name.c_str(), e);
    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf("ratio day_end = %.2f\n", middleCount ? middle / middleCount : 0.0);
    return 0;
}
