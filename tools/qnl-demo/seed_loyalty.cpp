// The demo shop's loyalty side: the platform settings (system parameters 211
// to 215), cardholders on some of the point-of-sale documents with their
// voucher redeems and wallet top-ups, and failed loyalty triggers of the first
// open day for the reconciliation to re-queue. The platform's address and
// password are set apart (pointLoyaltyAt), once the stand-in of scripts/demo
// listens, so the suite itself stays the same from one make to the next.
#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {



std::string cents(long long c) {
    return std::to_string(c / 100) + "." + (c % 100 < 10 ? "0" : "") + std::to_string(c % 100);
}

} // namespace

void seedLoyalty(Context& x) {
    struct Def {
        int no;
        const char* name;
        const char* value;
    };
    const Def defs[] = {
        {211, "Loyalty platform address", ""},
        {212, "Loyalty platform user name", "demo-shop"},
        {213, "Loyalty platform password", ""},
        {214, "Loyalty platform type", "POS"},
        {215, "Loyalty partner number", "DEMO-PARTNER-01"},
    };
    std::string common;
    for (const auto& d : defs)
        common += "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
                  "VALUES ( " + values({"QUENLAR", "M", "SYS", std::to_string(d.no), d.name, d.value}) + ") ;\r\n";
    x.common->execute(common);

    // Every third sale or return carries a card; every second card sale is
    // partly paid with a voucher redeem, every fourth also tops up the wallet.
    Dataset docs = x.company->query(
        "SELECT [RecID], [Branch], [TxTp], [DocNo], [TranDate], [TotalIncl] FROM DOCHeader WITH (NOLOCK) "
        "WHERE [CO] = " + sqlQuoted(kCompany) + " AND [TxTp] IN ( 'POSCSH', 'POSASL', 'POSCSR', 'POSART' ) "
        "ORDER BY [RecID]");
    std::string b;
    int n = 0, cardSales = 0;
    for (docs.first(); !docs.eof(); docs.next(), ++n) {
        if (n % 3 != 0) continue;
        const std::string card = "6009" + std::to_string(100000 + (n / 3) % 40);
        const std::string branch = docs.fieldByName("Branch").asString();
        const std::string type = docs.fieldByName("TxTp").asString();
        const std::string docNo = docs.fieldByName("DocNo").asString();
        b += "UPDATE DOCHeader SET [UField4] = " + sqlQuoted(card + "-Infinity") +
             " WHERE [RecID] = " + sqlQuoted(docs.fieldByName("RecID").asString()) + " ;\r\n";
        if (type != "POSCSH" && type != "POSASL") continue;
        ++cardSales;
        auto payment = [&](const char* voucherType, long long amount, const std::string& idNo) {
            b += "INSERT INTO DOCPayments ( [CO], [Branch], [SourceBranch], [TxTp], [DocNo], [TranDate], [PayCode], "
                 "[VoucherType], [IDNo], [Amount] ) VALUES ( " +
                 values({kCompany, branch, branch, type, docNo, docs.fieldByName("TranDate").asString(), "VC",
                         voucherType, idNo, cents(amount)}) + ") ;\r\n";
        };
        const long long total = static_cast<long long>(docs.fieldByName("TotalIncl").asFloat() * 100 + 0.5);
        if (cardSales % 2 == 0) payment("I", std::min(2000LL, total / 4), card);
        if (cardSales % 4 == 0) payment("J", 1000, card);
    }

    int y, m, d;
    os::parseDate(x.lastClosed, y, m, d);
    os::addDays(y, m, d, 1);
    const std::string firstOpen = os::formatDate(y, m, d);
    for (const auto& br : branchCodes(x.options.branches)) {
        if (br == kHeadOffice) continue;
        for (const char* status : {"5", "5", "9"})
            b += "INSERT INTO SVRVIPTrig ( [CO], [Branch], [TxTp], [Status], [CreateDate] ) VALUES ( " +
                 values({kCompany, br, "POSINF", status, firstOpen}) + ") ;\r\n";
    }
    x.company->execute(b);
}

bool pointLoyaltyAt(const std::string& folder, const std::string& url) {
    const Layout L = Layout::of(folder);
    // A fresh password each time: it lives only in the suite's parameters.
    std::random_device rd;
    const char* alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string password = "loy-";
    for (int i = 0; i < 24; ++i) password += alphabet[rd() % 56];
    try {
        Connection common("demo-loyalty-common");
        common.open(connectionString(L, kCommonDB));
        auto set = [&](int no, const std::string& value) {
            return "UPDATE vcSysParmControl SET [DefaultValue] = " + sqlQuoted(value) +
                   " WHERE [Suite] = 'QUENLAR' AND [ModCode] = 'SYS' AND [ParmNo] = " + sqlQuoted(std::to_string(no)) +
                   " ;\r\n";
        };
        common.execute(set(211, url) + set(213, password));
        common.close();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "qnl-demo: cannot set the loyalty platform of " << L.folder << ": " << e.what() << "\n";
        return false;
    }
}

} // namespace qnl::demo
