// Recurring invoices against the floor of the rows they write: N due templates
// of three lines each are invoiced by the step (documents, lines, stock,
// debtor and ledger rows, batches of 500), and in the same run the rows the
// step inserted, changed or deleted are written again into a copy of the
// database as it was before, through one prepared statement per table and kind
// with bound values. The last line is "ratio recurring = step time / floor time".
//   bench_recurring [--smoke] [--templates N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/datamodules.h"
#include "common/globals.h"
#include "common/lookups.h"
#include "common/params.h"
#include "platform/os/allocator.h"
#include "steps/eodsteps.h"
#include "support/login_fixture.h"
#include "support/raw_floor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each template gets a debtor of its own (D000001, D000002 and so on) with document number R1, so
// N templates mean N debtors, N headers and 3N lines. The setup rows go in first, in a batch of
// their own, then the templates in batches of 1000.
void seed(qnl::test::LoginFixture& f, int n) {
    std::string s =
        "INSERT INTO SYSNUMBERS (CO, MODCODE, TXTP, NUMBER) VALUES ('01','GLG','GLGTRC','0') ;"
        "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('01','1100'),('01','1400'),('01','2200'),('01','4000'),"
        "('01','5000') ;"
        "INSERT INTO GLGTxTpLinks (CO, TxTp, GLAccNo, AmountType, DrCr) VALUES ('01','POSASL','1100','I','D'),"
        "('01','POSASL','1400','C','C'),('01','POSASL','2200','T','C'),('01','POSASL','4000','E','C'),"
        "('01','POSASL','5000','C','D') ;";
    // Items P1 to P3 are the codes the template lines build from their own line number below, so
    // both loops must keep the same range. Their costs before tax are 2, 4 and 6.
    for (int i = 1; i <= 3; ++i)
        s += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Units, StockType, AvgCostExcl, AvgCostIncl) "
             "VALUES ('01','001','P" + std::to_string(i) + "','',1,'S','" + std::to_string(2 * i) + "','" +
             std::to_string(2.3 * i) + "') ;";
    f.execCompany(s);
    s.clear();
    for (int i = 1; i <= n; ++i) {
        char acc[16];
        // The padding gives a fixed width up to 999999, and 16 bytes hold the letter, the longest
        // int and the closing null.
        std::snprintf(acc, sizeof acc, "D%06d", i);
        const std::string a = acc;
        s += "INSERT INTO DEBMaster (CO, Branch, Account, Name, TermFromValue) VALUES ('01','001','" + a + "','x',30) ;";
        s += "INSERT INTO DEBRecureHdr (CO, Branch, Account, Name, DocNo, Frequency, AutoGenerate, Status) VALUES "
             "('01','001','" + a + "','Customer " + a + "','R1','D','Y','O') ;";
        // Line l sells one unit of item Pl at 10 plus 1.5 VAT (15%), 11.5 in total, so a template
        // comes to 30 before tax and 34.5 with it.
        for (int l = 1; l <= 3; ++l)
            s += "INSERT INTO DEBRecureDetl (CO, Branch, Account, DocNo, [LineNo], StockCode, StockType, Quantity, "
                 "LinkQty, PriceExcl, LineTotal, LineTotalExcl, LineTotalIncl, LineVAT, VATCode, VATRate) VALUES "
                 "('01','001','" + a + "','R1'," + std::to_string(l) + ",'P" + std::to_string(l) +
                 "','S',1,1,'10','11.5','10','11.5','1.5','S','15') ;";
        // Bounds the size of the SQL text. With n = 2500 the batch is sent after templates 1000,
        // 2000 and 2500; the test on n sends the last, shorter one.
        if (i % 1000 == 0 || i == n) {
            f.execCompany(s);
            s.clear();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qnl::os::tuneAllocator();
    int n = 10000;
    // The last option given wins. The i + 1 < argc test keeps the read of the number inside argv,
    // so a final --templates without a number is ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) n = 300;
        else if (std::strcmp(argv[i], "--templates") == 0 && i + 1 < argc) n = std::atoi(argv[++i]);
    }
    try {
        qnl::test::LoginFixture f;
        seed(f, n);
        if (!f.logIn("001")) {
            std::fprintf(stderr, "log-in failed: %s\n", qnl::gErrorMsg.c_str());
            return 1;
        }
        // The date must be set before the next line, which derives the period from it.
        qnl::gEODRunDate = "2026/03/14";
        qnl::gAP = qnl::sld_GetPeriod(qnl::gEODRunDate);
        qnl::gParam_CO[3] = "A";
        qnl::gParam_CO[20] = "Y";
        qnl::gParam_CO[66] = "N";
        const std::string path = f.suite().dbPath("company");
        // The fixture's own connection is closed before the database file is counted and copied by
        // path.
        f.company().close();
        const auto before = qnl::test::rowCounts(path);
        const std::string beforeCopy = path + ".before";
        // Has to be taken after the seeding and before the step: it is the starting state into
        // which the step's changes are written again.
        qnl::test::snapshotDatabase(path, beforeCopy);
        // The row counts and the snapshot lie before this reading, so their cost stays out of the
        // step's time.
        const auto t0 = Clock::now();
        if (!qnl::seod_EOD018()) {
            std::fprintf(stderr, "the step failed: %s\n", qnl::gErrorMsg.c_str());
            return 1;
        }
        // Read before the connection is closed, so closing is not charged to the step.
        const double step = std::chrono::duration<double>(Clock::now() - t0).count();
        qnl::gData.CloseDB_QNL();
        const auto after = qnl::test::rowCounts(path);
        long long documents = 0;
        // at() throws for a table without an entry, so count() is asked first and a missing entry
        // stands for 0.
        if (after.count("DOCHeader"))
            documents = after.at("DOCHeader") - (before.count("DOCHeader") ? before.at("DOCHeader") : 0);
        // One document per template is the proof that the intended work was done. With any other
        // count the ratio would compare something else, so the run ends with 1 and prints none.
        if (documents != n) {
            std::fprintf(stderr, "%lld documents for %d templates\n", documents, n);
            return 1;
        }
        qnl::test::Written written;
        // Compares the copy with the finished database, so the step's connection must be closed by
        // now. It also fills the counts printed below.
        const double floor = qnl::test::rawFloor(beforeCopy, path, written);
        std::remove(beforeCopy.c_str());
        std::printf("due templates: %d of 3 lines; documents %lld; rows written %lld (%lld inserted, %lld changed, "
                    "%lld deleted)\n",
                    n, documents, written.rows(), written.inserted, written.changed, written.deleted);
        std::printf("step (EOD018, batches of 500): %.3f s\n", step);
        std::printf("raw prepared statements of the same rows: %.3f s\n", floor);
        // A step of 2.0 s over a floor of 0.5 s prints 4.00. A floor of zero prints 0.00 instead
        // of dividing by it.
        std::printf("ratio recurring = %.2f\n", floor > 0 ? step / floor : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
