// The demo shop's recurring invoices: its account customers (DEBMaster) at
// every branch, the templates they are invoiced by (a monthly rent due on
// the day the demo runs, a weekly order due on that weekday, daily deliveries
// with a kit and a fee line, a monthly template due another day), the kit the
// daily deliveries sell, the ledger accounts linked to account sales and the
// number series of the invoices and of the ledger's trace numbers.
#include <chrono>
#include <string>
#include <vector>

#include "common/datamodules.h"
#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {


// An insert that leaves a row another part of the demo made alone.
std::string insertOnce(const std::string& table, const std::string& key, const std::string& cols,
                       const std::vector<std::string>& vals) {
    return "IF NOT EXISTS ( SELECT * FROM " + table + " WHERE " + key + " ) INSERT INTO " + table + " ( " + cols +
           " ) VALUES ( " + values(vals) + ") ;\r\n";
}

std::string money(long long cents) {
    const long long a = cents < 0 ? -cents : cents;
    return std::string(cents < 0 ? "-" : "") + std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") +
           std::to_string(a % 100);
}

struct Line {
    const char* code;    // blank for a line without an item
    const char* link;
    const char* type;    // "S" stock, "H" no item, "K" kit
    int qty, units;
    long long priceExcl; // cents
    bool exempt;
    const char* desc;
};

struct Template {
    const char* account;
    const char* docNo;
    const char* frequency;
    int dayNo;           // 0: filled from today (see below)
    std::vector<Line> lines;
};

} // namespace

void seedRecurring(Context& x) {
    int y = 0, m = 0, d = 0;
    os::parseDate(x.today, y, m, d);
    const std::chrono::year_month_day today{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                            std::chrono::day{static_cast<unsigned>(d)}};
    const int weekDay = static_cast<int>(std::chrono::weekday{std::chrono::sys_days{today}}.iso_encoding());
    const int otherDay = d % 28 + 1;   // a day of the month that is not today

    std::string common;
    struct Def { const char* type; const char* no; const char* name; const char* def; };
    const Def defs[] = {{"C", "3", "Cost method (L last, A average)", "A"},
                        {"C", "20", "Post account sales to the ledger", "N"},
                        {"C", "66", "Post account sales by group posting", "N"},
                        {"B", "1", "Default warehouse", ""}};
    for (const auto& p : defs)
        common += insertOnce("vcSysParmControl",
                             "[Suite] = 'QUENLAR' AND [ParmType] = " + sqlQuoted(p.type) + " AND [ParmNo] = " +
                                 sqlQuoted(p.no) + " AND [ModCode] = ''",
                             "[Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue]",
                             {"QUENLAR", p.type, "", p.no, p.name, p.def});
    x.common->execute(common);

    const std::string co = kCompany;
    std::string b;
    // Average costs, ledger posting on, warehouse "01" at every branch.
    b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES ( " +
         values({co, "", "", "", "3", "A"}) + ") ;\r\n";
    b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES ( " +
         values({co, "", "", "", "20", "Y"}) + ") ;\r\n";
    const auto branches = branchCodes(x.options.branches);
    for (const auto& br : branches)
        b += "INSERT INTO SYSParameter ( [CO], [Branch], [ModCode], [UserCode], [ParamNo], [ParamValue] ) VALUES ( " +
             values({co, br, "", "", "1", "01"}) + ") ;\r\n";

    b += insertOnce("SYSNUMBERS", "CO = " + sqlQuoted(co) + " AND MODCODE = 'POS' AND TXTP = 'POSASL'",
                    "CO, MODCODE, TXTP, NUMBER", {co, "POS", "POSASL", "700000"});
    b += insertOnce("SYSNUMBERS", "CO = " + sqlQuoted(co) + " AND MODCODE = 'GLG' AND TXTP = 'GLGTRC'",
                    "CO, MODCODE, TXTP, NUMBER", {co, "GLG", "GLGTRC", "0"});
    struct Account { const char* no; const char* name; const char* amount; const char* side; };
    const Account accounts[] = {{"1100", "Debtors control", "I", "D"}, {"1400", "Stock on hand", "C", "C"},
                                {"2200", "VAT output", "T", "C"},      {"4000", "Sales", "E", "C"},
                                {"4100", "Exempt sales", "X", "C"},    {"5000", "Cost of sales", "C", "D"}};
    for (const auto& a : accounts) {
        b += insertOnce("GLGAccMaster", "CO = " + sqlQuoted(co) + " AND GLAccNo = " + sqlQuoted(a.no),
                        "CO, GLAccNo, Description", {co, a.no, a.name});
        b += insertOnce("GLGTxTpLinks",
                        "CO = " + sqlQuoted(co) + " AND TxTp = 'POSASL' AND GLAccNo = " + sqlQuoted(a.no),
                        "CO, TxTp, GLAccNo, AmountType, DrCr", {co, "POSASL", a.no, a.amount, a.side});
    }

    // The customers of the trade (DEB001 to DEB005), at every branch.
    const char* towns[] = {"Riverside", "Hilltop", "Old Mill", "Seaview", "Parkhurst"};
    for (const auto& br : branches)
        for (int i = 1; i <= 5; ++i) {
            const std::string acc = "DEB00" + std::to_string(i);
            b += insertOnce("DEBMaster",
                            "CO = " + sqlQuoted(co) + " AND Branch = " + sqlQuoted(br) + " AND Account = " +
                                sqlQuoted(acc),
                            "CO, Branch, Account, Name, MainAccount, DebtorType, PostAddress1, PostAddress2, "
                            "BusAddress1, Contact, Telephone2, CellPhone, VATNumber, TermFromValue, TermFromType",
                            {co, br, acc, "Demo Customer 00" + std::to_string(i), "", "A",
                             std::to_string(10 * i) + " Main Road", towns[i - 1], std::to_string(i) + " Shop Lane",
                             "Buyer " + std::to_string(i), "011 200 000" + std::to_string(i),
                             "082 000 000" + std::to_string(i), "41000000" + std::to_string(i),
                             i % 2 ? "30" : "7", i == 1 ? "S" : ""});
        }

    // Whether the trade made an item pack; a suite of few items lacks some.
    auto stocked = [&](const std::string& code, const std::string& link) {
        return !x.company->query("SELECT 1 FROM STKMaster WHERE CO = " + sqlQuoted(co) + " AND StockCode = " +
                                 sqlQuoted(code) + " AND LinkCode = " + sqlQuoted(link) + " AND Status = 'A'")
                    .isEmpty();
    };
    const bool kit = stocked("ITM0001", "") && stocked("ITM0002", "");
    std::vector<Template> templates = {
        {"DEB001", "RIN001", "M", d,
         {{"", "", "H", 1, 1, 250000, false, "Shelf rental <CURRMMYY>"},
          {"ITM0001", "", "S", 6, 1, 4500, false, "Monthly tea order"}}},
        {"DEB002", "RIN002", "W", weekDay,
         {{"ITM0002", "", "S", 12, 1, 3900, false, "Weekly coffee"},
          {"ITM0004", "P6", "S", 2, 6, 21000, false, "Rice, six-pack"}}},
        {"DEB003", "RIN003", "D", 0,
         {{"ITM0003", "", "S", 4, 1, 2500, false, "Daily flour"},
          {"", "", "H", 1, 1, 1500, true, "Delivery fee <PREVMM>"}}},
        {"DEB004", "RIN004", "M", otherDay, {{"ITM0001", "", "S", 1, 1, 4500, false, "Not due today"}}},
        {"DEB005", "RIN005", "", 0, {{"ITM0002", "", "S", 2, 1, 3900, false, "Coffee for the office"}}},
    };
    if (kit) templates[2].lines.push_back({"KIT001", "", "K", 1, 1, 12000, false, "Breakfast hamper"});
    // A suite of few items invoices what it stocks: a line of a pack the trade
    // did not make becomes single units of the first item, or goes when there
    // is none; a template left without lines goes too.
    const bool first = stocked("ITM0001", "");
    for (auto& t : templates) {
        std::vector<Line> kept;
        for (Line l : t.lines) {
            if (l.type[0] == 'S' && !stocked(l.code, l.link)) {
                if (!first) continue;
                l = {"ITM0001", "", "S", l.qty * l.units, 1, l.priceExcl / l.units, l.exempt, l.desc};
            }
            kept.push_back(l);
        }
        t.lines = kept;
    }
    std::erase_if(templates, [](const Template& t) { return t.lines.empty(); });

    auto addTemplate = [&](const std::string& br, const Template& t) {
        b += "INSERT INTO DEBRecureHdr ( CO, Branch, Account, Name, DocNo, VATIndicator, Frequency, DayNo, "
             "AutoGenerate, Status ) VALUES ( " +
             values({co, br, t.account, std::string("Demo Customer ") + (t.account + 3), t.docNo, "I", t.frequency,
                     std::to_string(t.dayNo), "Y", "O"}) + ") ;\r\n";
        int no = 0;
        for (const auto& l : t.lines) {
            const long long excl = l.priceExcl * l.qty;
            const long long vat = l.exempt ? 0 : (excl * 15 + 50) / 100;
            const long long priceIncl = l.exempt ? l.priceExcl : (l.priceExcl * 115 + 50) / 100;
            b += "INSERT INTO DEBRecureDetl ( CO, Branch, Account, DocNo, [LineNo], StockCode, LinkCode, StockType, "
                 "Quantity, LinkQty, Price, PriceExcl, PriceIncl, LineVAT, LineTotal, LineTotalExcl, LineTotalIncl, "
                 "VATCode, VATRate, Description1 ) VALUES ( " +
                 values({co, br, t.account, t.docNo, std::to_string(++no), l.code, l.link, l.type,
                         std::to_string(l.qty), std::to_string(l.qty * l.units), money(priceIncl),
                         money(l.priceExcl), money(priceIncl), money(vat), money(excl + vat), money(excl),
                         money(excl + vat), l.exempt ? "E" : "S", l.exempt ? "0" : "15", l.desc}) + ") ;\r\n";
        }
    };
    for (const auto& br : branches) {
        if (br == kHeadOffice) {
            // The head office's own customer: invoiced once, by the first trading branch of its fan-out.
            addTemplate(br, {"DEB005", "HQ001", "D", 0, {{"", "", "H", 1, 1, 99000, false, "Head office services"}}});
            continue;
        }
        for (const auto& t : templates) addTemplate(br, t);
        if (!kit) continue;
        // A hamper of one tea and two coffees.
        b += "INSERT INTO STKMaster ( CO, Branch, StockCode, LinkCode, Description1, LastCostExcl, LastCostIncl, "
             "AvgCostExcl, AvgCostIncl, Units, StockType, Status, VATCode ) VALUES ( " +
             values({co, br, "KIT001", "", "Breakfast hamper", "75.00", "86.25", "75.00", "86.25", "1", "K", "A", "S"}) +
             ") ;\r\n";
        b += "INSERT INTO STKKitMaster ( CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits ) VALUES ( " +
             values({co, br, "KIT001", "ITM0001", "", "1", "1"}) + ") ;\r\n";
        b += "INSERT INTO STKKitMaster ( CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits ) VALUES ( " +
             values({co, br, "KIT001", "ITM0002", "", "2", "1"}) + ") ;\r\n";
    }
    x.company->execute(b);
}

} // namespace qnl::demo
