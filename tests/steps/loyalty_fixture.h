/*
 * Sets the process-wide globals that the reconciliation step reads and clears or resets many of
 * them afterwards, so only one such fixture should be alive at a time. A test seeds rows with doc,
 * payment and trigger, sets an answer on stub and runs the step. It then looks at the outcome
 * through rows, auditStatuses and requestPaths. passwordAnywhere belongs at the end, because it
 * searches only what has been written up to then.
 */
#pragma once
// A company 01, branch 001 session for the loyalty reconciliation: fresh
// databases, a fixed clock (2024/03/06 07:30:00), the run date 2024/03/05, the
// loyalty parameters pointing at a running HTTPS stand-in whose test CA is
// trusted, and helpers that seed documents, payments and triggers.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/datamodules.h"
#include "common/eodaudit.h"
#include "common/globals.h"
#include "common/params.h"
#include "platform/net/peers.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "steps/eod027.h"
#include "support/fixture.h"
#include "support/https_stub.h"
#include "writers/session.h"

namespace qnl::test {

class LoyaltyFixture : public WriterSession {
public:
    // Unusual enough not to turn up by chance in a database or log, which the search in
    // passwordAnywhere depends on.
    static constexpr const char* kPassword = "Pa55-w0rd!infinity";
    // Both the value of parameter CO 76 and the default account of doc(), so a seeded document is
    // on the cash account unless a test names another.
    static constexpr const char* kCashAccount = "CASH01";

    LoyaltyFixture() {
        os::setClockOverride([] { return os::localTimePoint(2024, 3, 6, 7, 30, 0); });
        home_ = makeTempFolder("qnl-loyalty-home");
        gEXEPath = home_ + "/";
        gBranch = "001";
        gVersion = "1.12.16";
        gEODRunDate = "2024/03/05";
        gEODLogs.clear();
        // stub is a member and thus fully built before this body runs, so its base URL is already
        // known here.
        setBaseUrl(stub.baseUrl() + "/api/");
        gParam_SYS[212] = "shop01";
        gParam_SYS[213] = kPassword;
        gParam_SYS[214] = "POS";
        gParam_SYS[215] = "P-778";
        gParameters.clear();
        // gParameters owns its entries through unique_ptr. It is emptied first, so this is the
        // only parameter the step can find.
        gParameters.push_back(std::make_unique<TParameter>(TParameter{"CO", 76, "Cash Account", kCashAccount}));
        // Far below the 15000 and 60000 put back by the destructor, so that a test with a silent
        // server does not wait long.
        seod_EOD027_ConnectTimeoutMs = 3000;
        seod_EOD027_TimeoutMs = 1500;
        net::forgetPeerFailures();
    }
    // The body runs before the members are destroyed, so the globals are cleared while the stub
    // still exists. The constructor does not set seod_EOD027_Password; it is cleared here so that
    // no later test finds a value left in it.
    ~LoyaltyFixture() {
        gEODLogs.clear();
        for (int i = 211; i <= 215; ++i) gParam_SYS[i].clear();
        gParameters.clear();
        seod_EOD027_Password.clear();
        seod_EOD027_ConnectTimeoutMs = 15000;
        seod_EOD027_TimeoutMs = 60000;
        net::forgetPeerFailures();
        gEXEPath.clear();
        std::error_code ec;
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::filesystem::remove_all(home_, ec);
    }

    void setBaseUrl(const std::string& url) { gParam_SYS[211] = url; }

    // Values are pasted into the SQL text, so none may contain a single quote. The branch fills
    // both Branch and SourceBranch. To give another date, a caller must also pass uField4, account
    // and cash, which come before it.
    void doc(const std::string& txTp, const std::string& docNo, const std::string& time, const std::string& total,
             const std::string& uField4 = "", const std::string& account = kCashAccount, const std::string& cash = "0",
             const std::string& date = "2024/03/05", const std::string& branch = "001") {
        company().execute("INSERT INTO DOCHeader ([CO], [Branch], [SourceBranch], [TxTp], [TillNo], [DocNo], [Account], "
                          "[TranDate], [TranTime], [TotalIncl], [Cash], [UField4]) VALUES ('01', '" + branch + "', '" +
                          branch + "', '" + txTp + "', 'T02', '" + docNo + "', '" + account + "', '" + date + "', '" +
                          time + "', '" + total + "', '" + cash + "', '" + uField4 + "') ;");
    }
    // Branch 001 and date 2024/03/05 are fixed, so a payment lines up with a doc() of the same
    // txTp and docNo that kept its default branch and date.
    void payment(const std::string& txTp, const std::string& docNo, const std::string& payCode,
                 const std::string& voucherType, const std::string& idNo, const std::string& amount) {
        company().execute("INSERT INTO DOCPayments ([CO], [Branch], [SourceBranch], [TxTp], [DocNo], [TranDate], "
                          "[PayCode], [VoucherType], [IDNo], [Amount]) VALUES ('01', '001', '001', '" + txTp + "', '" +
                          docNo + "', '2024/03/05', '" + payCode + "', '" + voucherType + "', '" + idNo + "', '" +
                          amount + "') ;");
    }
    void trigger(const std::string& txTp, const std::string& status, const std::string& date = "2024/03/05") {
        company().execute("INSERT INTO SVRVIPTrig ([CO], [Branch], [TxTp], [Status], [CreateDate]) VALUES ('01', '001', '" +
                          txTp + "', '" + status + "', '" + date + "') ;");
    }

    // One text per row, the columns joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        Dataset q = company().query(sql);
        for (q.first(); !q.eof(); q.next()) {
            std::string r;
            // The bar goes before every column but the first, so a query of one column gives the
            // bare value, as auditStatuses relies on.
            for (int i = 0; i < q.fieldCount(); ++i) r += (i ? "|" : "") + q.field(i).asString();
            out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> auditStatuses() {
        return rows("SELECT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027' ORDER BY [RecID]");
    }
    std::vector<std::string> requestPaths() {
        std::vector<std::string> out;
        for (const auto& r : stub.requests()) out.push_back(r.path);
        return out;
    }

    // Every byte written during the test (databases, what the stand-in
    // recorded, the program home with its failure files) and every text the
    // step left in memory, searched for the password.
    bool passwordAnywhere() {
        // All texts are gathered first, those in memory and then whole files, and searched in one
        // pass at the end. The match is on the exact characters.
        std::vector<std::string> texts{gErrorMsg, seod_ReturnMsg, gEODLogs.text(), window->logText()};
        for (const auto& d : window->dialogs) texts.push_back(d.text);
        std::vector<std::filesystem::path> files{stub.logFile()};
        // Walks both folders with their subfolders, so a file that the step adds under a new name
        // is searched too. The stub's log is listed separately above.
        for (const std::string& dir : {suite.folder(), home_})
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
                if (e.is_regular_file()) files.push_back(e.path());
        for (const auto& p : files) {
            // Binary mode keeps the bytes as they are, which matters for database files. An empty
            // file puts ss into a failed state, but ss is new for each file and str() still gives
            // an empty text.
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            texts.push_back(ss.str());
        }
        for (const auto& t : texts)
            if (t.find(kPassword) != std::string::npos) return true;
        return false;
    }

    std::string home_;
    // Built before ca and destroyed after it, as members go in reverse order of declaration.
    HttpsStub stub;
    ScopedCaFile ca;
};

} // namespace qnl::test
