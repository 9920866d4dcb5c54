// The cost of a whole day end against the floor of the rows it writes.
//
// qnl-demo suites are made at three sizes along each dimension in turn
// (trading branches, stock items, documents per day, open days: 1x, 2x and 4x
// a base, the others at the base), the real qnlEOD runs headless on each, and
// in the same run the raw SQLite floor is measured: the rows that the day end
// wrote to the company database (inserted, changed or deleted, found per table
// by comparing it before and after the run) written again into a copy of it as
// it was before, through one prepared statement per table and kind with bound
// values, one transaction per table. Each size is run --repeat times (default
// 3) and its best time kept. Each size prints its ratio (day end / floor, the
// median of the rounds' own ratios: a round runs both side by side);
// each dimension its growth exponent (slope of log time over log size, 1x to
// 4x), for the whole day end and for each step (its time from the run log's
// Started and Complete lines, timed as they arrive, summed over branches and
// days). The last line is "ratio day_end = X" for the middle size: the mean
// ratio of the 2x suites.
//
// Each suite runs with the demo's mail server and loyalty platform
// (tests/support/demo_standins.sh, as scripts/demo starts them), and every
// night must end with 0: one that ends otherwise ends the bench with the tail
// of its run log, since a failing night times its failures, not its work. The
// first suite's scheduled reports (EOD026) are timed one by one, from each
// report's START line to the next, summed over branches.
//
// --size night (5 x 20,000 x 2,000 x 1) and --size large (10 x 50,000 x 2,000
// x 1) run that one suite and print "ratio night = X" or "ratio large = X";
// with --growth the exponents around it follow. --work adds the work floor of
// the base suite: the statements the day end sent to the engine, traced and
// replayed through prepared statements in the same transactions, and prints
// "ratio work = day end / replay".
//
//   bench_day_end [--smoke] [--size night|large] [--growth] [--work] [--repeat N]
//                 [--branches N] [--items N] [--docs N] [--days N]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "replay.h"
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
    int branches, items, docs, days;
};

struct ReportTime {
    double seconds = 0;
    int runs = 0;
};

struct Result {
    Size size;
    double dayEnd = 0, floor = 0, replay = 0;  // the best of the rounds, each
    // The median over the rounds of each round's own ratio: the machine's speed
    // drifts from round to round, and the best day end and the best replay can
    // come from rounds run at different speeds.
    double floorRatio = 0, workRatio = 0;
    // The same for the processor time of the day end and of the replay: a wait
    // for the disk counts in neither, so beside the clock's ratio it tells a
    // slow disk from a slow processor.
    double workCpuRatio = 0;
    Written written;
    std::map<std::string, double> steps;  // seconds per step, of the best run
    std::map<std::string, ReportTime> reports;  // EOD026's reports, of the same run
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void copyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// A run-log line with the moment it reached the bench, in seconds since the
// run started: the log's own stamps are whole seconds, too coarse for a step
// of a second or two, and the program flushes every line as it writes it.
struct TimedLine {
    double at;
    std::string text;
};

// Each step's time from its entry's Started line to the Complete or ERROR line
// that follows it, summed over the run; a step is named by its bracketed code.
std::map<std::string, double> stepTimes(const std::vector<TimedLine>& runLog) {
    std::map<std::string, double> out;
    std::string open;
    double started = -1;
    for (const auto& [at, line] : runLog) {
        const size_t st = line.find("...Started");
        if (st != std::string::npos) {
            const size_t b = line.find("]  ");
            std::string title = b == std::string::npos ? line.substr(0, st) : line.substr(b + 3, st - b - 3);
            const size_t code = title.find("[EO");
            if (code != std::string::npos && title.find(']', code) != std::string::npos)
                title = title.substr(code + 1, title.find(']', code) - code - 1);
            open = title;
            started = at;
            continue;
        }
        if (started >= 0 && (line.find("...Complete") != std::string::npos || line.find("...ERROR") != std::string::npos)) {
            out[open] += at - started;
            started = -1;
        }
    }
    return out;
}

// Each scheduled report's time in EOD026, from its "Processing ... Report...START"
// line to the next report's, to the next schedule's "Extracting ... Reports...."
// or to the step's end (so a report's mail is its own), summed over the run;
// with the number of times it ran.
std::map<std::string, ReportTime> reportTimes(const std::vector<TimedLine>& runLog) {
    std::map<std::string, ReportTime> out;
    bool inStep = false;
    std::string open;
    double started = 0;
    auto close = [&](double at) {
        if (open.empty()) return;
        out[open].seconds += at - started;
        ++out[open].runs;
        open.clear();
    };
    const std::string head = "Processing ", tail = " Report...START";
    for (const auto& [at, line] : runLog) {
        if (line.find("[EOD026]") != std::string::npos) {
            if (line.find("...Started") != std::string::npos) inStep = true;
            else if (line.find("...Complete") != std::string::npos || line.find("...ERROR") != std::string::npos) {
                close(at);
                inStep = false;
            }
            continue;
        }
        if (!inStep) continue;
        const size_t h = line.find(head);
        if (h != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            close(at);
            open = line.substr(h + head.size(), line.size() - tail.size() - h - head.size());
            started = at;
        } else if (line.find("Extracting ") != std::string::npos && line.find(" Reports....") != std::string::npos) {
            close(at);
        }
    }
    return out;
}

std::string folderOf(const Size& s, const std::string& work) {
    return work + "/b" + std::to_string(s.branches) + "-i" + std::to_string(s.items) + "-d" + std::to_string(s.docs) +
           "-n" + std::to_string(s.days);
}

// The demo's mail server and loyalty platform for one suite, started by the
// script that scripts/demo sources and pointed at by the suite's own settings;
// they stop when this ends (the script's stdin closes) or the bench exits.
class StandIns {
public:
    explicit StandIns(const std::string& folder) {
        const std::string script = std::string(QNL_SOURCE_DIR) + "/tests/support/demo_standins.sh";
        const std::string demo = std::string(QNL_BINARY_DIR) + "/qnl-demo";
        // What the start-up says goes to a log, shown only when it fails.
        const char* body =
            ". \"$1\" || exit 1\n"
            "trap demo_standins_stop EXIT\n"
            "if ! demo_standins_start \"$2\" \"$3\" >\"$2/standins.log\" 2>&1; then\n"
            "  cat \"$2/standins.log\" >&2; exit 1\n"
            "fi\n"
            "echo ready\n"
            "read -r _ || true\n";
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) fail("no pipe for the stand-ins");
        pid_ = ::fork();
        if (pid_ < 0) fail("cannot start the stand-ins");
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[0]), ::close(toChild[1]), ::close(fromChild[0]), ::close(fromChild[1]);
            ::execl("/bin/bash", "bash", "-c", body, "standins", script.c_str(), folder.c_str(), demo.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        toChild_ = toChild[1];
        ::fcntl(toChild_, F_SETFD, FD_CLOEXEC);  // the nights it serves must not hold it open
        std::FILE* said = ::fdopen(fromChild[0], "r");
        char buf[64] = "";
        const bool ready = said && std::fgets(buf, sizeof buf, said) && std::string(buf) == "ready\n";
        if (said) std::fclose(said);
        if (!ready) {
            stop();
            fail("the stand-ins of the mail server and the loyalty platform did not start for " + folder);
        }
        caFile_ = folder + "/loyalty/ca/ca.pem";
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    ~StandIns() { stop(); }

    // The test CA that their certificates come from, for the run to trust.
    const std::string& caFile() const { return caFile_; }

    void stop() {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
    pid_t pid_ = -1;
    int toChild_ = -1;
    std::string caFile_;
};

std::string runCommand(const std::string& folder, const StandIns& peers, const std::string& env,
                       bool logToFile = true) {
    const std::string bin = QNL_BINARY_DIR;
    return "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen " + env + " QNL_CA_FILE=" +
           shellQuoted(peers.caFile()) + " QNL_HOME=" + shellQuoted(folder + "/home") + " QNL_SYSTEM_ROOT=" +
           shellQuoted(folder + "/root") + " " + shellQuoted(bin + "/qnlEOD") + " @DEMO" +
           (logToFile ? " >" + shellQuoted(folder + "/run.log") : "") + " 2>" + shellQuoted(folder + "/dialogs.log");
}

// A night that did not end with 0 ends the bench, with the tail of its run log.
void requireCleanNight(int code, const std::string& folder) {
    if (code == 0) return;
    std::fprintf(stderr, "qnlEOD ended with %d on %s; the last lines of its run log:\n", code, folder.c_str());
    std::FILE* f = std::fopen((folder + "/run.log").c_str(), "rb");
    std::vector<std::string> tail;
    char buf[4096];
    while (f && std::fgets(buf, sizeof buf, f)) {
        tail.emplace_back(buf);
        if (tail.size() > 40) tail.erase(tail.begin());
    }
    if (f) std::fclose(f);
    for (const auto& l : tail) std::fputs(l.c_str(), stderr);
    std::fprintf(stderr, "(the suite is left in %s)\n", folder.c_str());
    std::exit(1);
}

// Runs the day end with its run log read line by line as it comes, each line
// stamped on arrival; the log is kept in run.log as well. Returns the exit code.
int runTimed(const std::string& folder, const StandIns& peers, std::vector<TimedLine>& lines) {
    lines.clear();
    const auto t0 = Clock::now();
    std::FILE* out = ::popen(runCommand(folder, peers, "", false).c_str(), "r");
    if (!out) return -1;
    std::FILE* keep = std::fopen((folder + "/run.log").c_str(), "wb");
    std::string line;
    char buf[4096];
    auto take = [&] {
        if (keep) std::fputs(line.c_str(), keep);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back({since(t0), line});
        line.clear();
    };
    while (std::fgets(buf, sizeof buf, out)) {
        line += buf;
        if (line.back() == '\n') take();
    }
    if (!line.empty()) take();  // a last line without its end
    if (keep) std::fclose(keep);
    const int rc = ::pclose(out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A copy's pages are still dirty when it is made, and the first checkpoint of
// whatever runs on it would write them all back: a timed run starts on disk.
void settle() { ::sync(); }

void restore(const std::string& folder) {
    copyTree(folder + ".data", folder + "/data");
    copyTree(folder + ".home", folder + "/home");
    settle();
}

// The best of `repeat` runs of the day end, each on the suite as qnl-demo made
// it, and the best of as many floors: the machine is shared, and the least
// disturbed run is the one that says what the program costs. With `workFloor`
// the day end runs once first with its statements traced, and the best of as
// many replays of the trace is the work floor.
Result measure(const Size& s, int repeat, const std::string& work, bool workFloor, bool reportsToo) {
    const std::string bin = QNL_BINARY_DIR;
    const std::string folder = folderOf(s, work);
    const auto made = Clock::now();
    const std::string make = shellQuoted(bin + "/qnl-demo") + " --branches " + std::to_string(s.branches) +
                             " --items " + std::to_string(s.items) + " --docs " + std::to_string(s.docs) + " --days " +
                             std::to_string(s.days) + " " + shellQuoted(folder) + " >/dev/null";
    if (qnl::test::runShell(make) != 0) {
        std::fprintf(stderr, "qnl-demo failed: %s\n", make.c_str());
        std::exit(1);
    }
    const double makeSeconds = since(made);
    // Started before the copies are made: they point the suite's settings at themselves.
    StandIns peers(folder);
    // The suite's configuration names its data folder: runs again start from copies put back in place.
    copyTree(folder + "/data", folder + ".data");
    copyTree(folder + "/home", folder + ".home");
    const std::string company = folder + "/data/QNLDEMO.db";
    const std::string before = folder + ".data/QNLDEMO.db";
    Result r;
    r.size = s;
    long long statements = 0;
    const std::string trace = folder + ".trace";
    if (workFloor) {
        requireCleanNight(qnl::test::runShell(runCommand(folder, peers, "QNL_SQL_TRACE=" + shellQuoted(trace))),
                          folder);
        restore(folder);
    }
    // The day end, its floor and its replay one after the other in each round,
    // so that a ratio sets side by side runs made under the same load.
    std::vector<double> floorRatios, workRatios, workCpuRatios;
    std::string rounds;
    for (int k = 0; k < repeat; ++k) {
        if (k > 0) restore(folder);
        else settle();
        std::vector<TimedLine> log;
        const double c0 = processorSeconds(true);
        const auto t0 = Clock::now();
        const int code = runTimed(folder, peers, log);
        const double t = since(t0);
        const double cpu = processorSeconds(true) - c0;
        requireCleanNight(code, folder);
        if (k == 0 || t < r.dayEnd) {
            r.dayEnd = t;
            r.steps = stepTimes(log);
            r.reports = reportTimes(log);
        }
        const double f = qnl::test::rawFloor(before, company, r.written);
        if (k == 0 || f < r.floor) r.floor = f;
        if (f > 0) floorRatios.push_back(t / f);
        char buf[128];
        std::snprintf(buf, sizeof buf, "  round %d: day end %.3f s, floor %.4f s", k + 1, t, f);
        rounds += buf;
        if (workFloor) {
            copyTree(folder + ".data", folder + ".replay");
            settle();
            double pc = 0;
            const double p = replayTrace(trace, folder + ".replay", statements, pc);
            if (k == 0 || p < r.replay) r.replay = p;
            if (p > 0) workRatios.push_back(t / p);
            if (pc > 0) workCpuRatios.push_back(cpu / pc);
            std::snprintf(buf, sizeof buf, ", replay %.3f s, day end / replay %.2f (processor time %.2f / %.2f s, %.2f)",
                          p, p > 0 ? t / p : 0.0, cpu, pc, pc > 0 ? cpu / pc : 0.0);
            rounds += buf;
        }
        rounds += "\n";
    }
    r.floorRatio = median(floorRatios);
    r.workRatio = median(workRatios);
    r.workCpuRatio = median(workCpuRatios);
    if (workFloor) {
        std::error_code ec;
        fs::remove(trace, ec);
        fs::remove_all(folder + ".replay", ec);
    }
    std::printf("branches %2d items %6d docs %5d days %2d: day end %8.3f s, floor %8.4f s (%lld rows: %lld inserted, "
                "%lld changed, %lld deleted), ratio %.2f (suite made in %.0f s)\n",
                s.branches, s.items, s.docs, s.days, r.dayEnd, r.floor, r.written.rows(), r.written.inserted,
                r.written.changed, r.written.deleted, r.floorRatio, makeSeconds);
    if (workFloor)
        std::printf("  replay of the %lld statements sent: %.3f s\n", statements, r.replay);
    if (repeat > 1) std::printf("%s", rounds.c_str());
    std::string steps;
    for (const auto& [name, t] : r.steps)
        if (t >= 0.05) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " %s %.1fs", name.c_str(), t);
            steps += buf;
        }
    std::printf("  steps:%s\n", steps.c_str());
    if (reportsToo && !r.reports.empty()) {
        std::vector<std::pair<std::string, ReportTime>> byTime(r.reports.begin(), r.reports.end());
        std::stable_sort(byTime.begin(), byTime.end(),
                         [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
        std::printf("  EOD026 per report (seconds, summed over its runs):\n");
        for (const auto& [title, rt] : byTime)
            std::printf("    %-48s %7.3f s  %d run%s\n", title.c_str(), rt.seconds, rt.runs, rt.runs == 1 ? "" : "s");
    }
    std::fflush(stdout);
    peers.stop();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(folder + ".data", ec);
    fs::remove_all(folder + ".home", ec);
    return r;
}

// Least squares over the points of log time against log size.
double slope(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [size, t] : points) {
        const double x = std::log(size), y = std::log(std::max(t, 1e-6));
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = false, growthAsked = false, workFloor = false;
    std::string named;
    Size base{2, 200, 24, 8};
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--smoke") smoke = true;
        else if (a == "--size" && i + 1 < argc) {
            named = argv[++i];
            if (named == "night") base = {5, 20000, 2000, 1};
            else if (named == "large") base = {10, 50000, 2000, 1};
            else {
                std::fprintf(stderr, "--size is night or large, not %s\n", named.c_str());
                return 2;
            }
        } else if (a == "--growth") growthAsked = true;
        else if (a == "--work") workFloor = true;
        else if (a == "--items") base.items = next();
        else if (a == "--docs") base.docs = next();
        else if (a == "--days") base.days = next();
        else if (a == "--branches") base.branches = next();
        else if (a == "--repeat") repeat = std::max(1, next());
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // A named size alone is one suite; --growth adds the dimensions around it.
    const bool growth = named.empty() || growthAsked;
    if (smoke) {
        base = {1, 5, 2, 1};
        repeat = 1;
    }
    if (base.branches < 1 || base.items < 1 || base.docs < 1 || base.days < 1) {
        std::fprintf(stderr, "every size must be at least 1\n");
        return 2;
    }
    if (!fs::exists(std::string(QNL_BINARY_DIR) + "/qnlEOD") || !fs::exists(std::string(QNL_BINARY_DIR) + "/qnl-demo")) {
        std::fprintf(stderr, "qnlEOD and qnl-demo must be built in %s\n", QNL_BINARY_DIR);
        return 1;
    }
    const std::string work = qnl::test::makeTempFolder("qnl-bench-dayend");
    std::printf("base: %d trading branches and the head office, %d items, %d documents a day, %d days; best of %d runs\n",
                base.branches, base.items, base.docs, base.days, repeat);
    const Result first = measure(base, repeat, work, workFloor || smoke, true);
    if (!named.empty() && first.floorRatio > 0) std::printf("ratio %s = %.2f\n", named.c_str(), first.floorRatio);
    if (first.workRatio > 0)
        std::printf("processor time, day end / replay = %.2f\nratio work = %.2f\n", first.workCpuRatio,
                    first.workRatio);
    if (growth) {
        struct Dim {
            const char* name;
            int Size::*field;
        } dims[] = {{"branches", &Size::branches}, {"items", &Size::items}, {"documents", &Size::docs},
                    {"days", &Size::days}};
        double middle = 0;
        int middleCount = 0;
        std::vector<std::string> lines;
        for (const auto& d : dims) {
            std::vector<Result> series{first};
            for (int k : {2, 4}) {
                Size s = base;
                s.*d.field = base.*d.field * k;
                series.push_back(measure(s, repeat, work, false, false));
            }
            std::vector<std::pair<double, double>> whole;
            for (const auto& r : series) whole.push_back({static_cast<double>(r.size.*d.field), r.dayEnd});
            char buf[96];
            std::snprintf(buf, sizeof buf, "exponent %s = %.2f", d.name, slope(whole));
            std::string line = buf;
            // Steps of under a second at the base size are left out: their fixed costs hide the slope.
            for (const auto& [step, t] : first.steps) {
                if (t < 1) continue;
                std::vector<std::pair<double, double>> pts;
                for (const auto& r : series) {
                    auto it = r.steps.find(step);
                    if (it != r.steps.end() && it->second > 0)
                        pts.push_back({static_cast<double>(r.size.*d.field), it->second});
                }
                // A step missing from some size's log has no slope to tell.
                if (pts.size() == series.size()) std::snprintf(buf, sizeof buf, "  %s %.2f", step.c_str(), slope(pts));
                else std::snprintf(buf, sizeof buf, "  %s -", step.c_str());
                line += buf;
            }
            lines.push_back(line);
            if (series[1].floorRatio > 0) {
                middle += series[1].floorRatio;
                ++middleCount;
            }
        }
        for (const auto& l : lines) std::printf("%s\n", l.c_str());
        std::printf("ratio day_end = %.2f\n", middleCount ? middle / middleCount : 0.0);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
