// The demo shop's trade: items with packs, their balances, and for every open
// day and trading branch a deterministic day of documents (cash and account
// sales and returns, debtor receipts), goods received and returned, stock
// adjustments, creditor payments and a cash-office close. Amounts are kept in
// cents so that the totals of a document are exactly the sums of its lines.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "demo.h"
#include "platform/os/formats.h"

namespace qnl::demo {

namespace {

using Cents = int64_t;


// The sign is taken off first and printed separately, because dividing alone would lose it on
// amounts under one unit: -5 gives "-0.05", while -5 / 100 is plain 0. The value 123450 gives
// "1234.50".
std::string money(Cents c) {
    char b[40];
    const char* sign = c < 0 ? "-" : "";
    const Cents a = c < 0 ? -c : c;
    std::snprintf(b, sizeof b, "%s%lld.%02lld", sign, static_cast<long long>(a / 100), static_cast<long long>(a % 100));
    return b;
}

// Four decimals at most, with trailing zeros cut: 12.5 becomes "12.5000" and then "12.5".
std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The decimal point stops the loop above, so zeros of the whole part survive: "100.0000"
    // shrinks to "100." and, with the point dropped here, to "100".
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative remainder prints as "-0.0000" and is cut down to "-0", which is written as a
    // plain zero.
    return s.empty() || s == "-0" ? "0" : s;
}

// Zero padding to a fixed width makes the text order of these dates their calendar order; the day
// loop in seedTrade compares them as strings and depends on that.
std::string ymd(int y, int m, int d) {
    char b[40];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", y, m, d);
    return b;
}

std::string nextDay(const std::string& date) {
    int y, m, d;
    os::parseDate(date, y, m, d);
    os::addDays(y, m, d, 1);
    return ymd(y, m, d);
}

// Hours wrap at 24, so 90000 seconds gives "01:00:00". The date is kept elsewhere and does not
// move with it.
std::string hms(int seconds) {
    char b[40];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return b;
}

// The width is a minimum: padded(7, 4) is "0007", but padded(12345, 4) stays "12345".
std::string padded(int n, int width) {
    std::string s = std::to_string(n);
    while (static_cast<int>(s.size()) < width) s = "0" + s;
    return s;
}

// An insert of (column, value) pairs; every value quoted.
std::string insert(const char* table, const std::vector<std::pair<std::string, std::string>>& cols) {
    std::string names, vals;
    for (const auto& [c, v] : cols) {
        if (!names.empty()) { names += ", "; vals += ", "; }
        names += "[" + c + "]";
        vals += q(v);
    }
    return std::string("INSERT INTO ") + table + " ( " + names + " ) VALUES ( " + vals + " ) ;\r\n";
}

// A fixed-seed generator; mt19937's sequence is the same everywhere, and the
// mapping to a range is done here rather than by a library distribution.
class Dice {
public:
    explicit Dice(uint32_t seed) : g_(seed) {}
    // Both ends are included: between(-4, 3) takes the remainder by 8, giving 0 to 7, and shifts
    // it to -4 to 3. hi must not be below lo; with hi = lo - 1 the divisor is zero. Each call uses
    // exactly one number of the sequence, so adding, dropping or reordering calls changes all the
    // data drawn after them.
    int between(int lo, int hi) { return lo + static_cast<int>(g_() % static_cast<uint32_t>(hi - lo + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::mt19937 g_;
};

struct Pack {
    std::string link;  // "" for the single unit
    int units = 1;
    Cents priceIncl = 0;  // selling price of the pack including VAT
};

struct Item {
    std::string code, name, vatCode, type = "S", status = "A";
    // The single unit comes first and the largest pack last. adjust() takes the front and
    // receive() the back, so the order matters.
    std::vector<Pack> packs;
    Cents cost = 0;        // last cost of one unit, excluding VAT
    Cents avgCost = 0;
    Cents rebate = 0;      // supplier rebate per unit
    double onhand = 0;     // base units
};

constexpr int kVatPercent = 15;
const char* kWH = "01";
const char* kUser = "DEMO";
const char* kMac = "QNL-DEMO";

// Takes the VAT out of an inclusive amount, rounded to the nearest cent by adding half the
// divisor: 999 gives (99900 + 57) / 115 = 869. Codes other than "S" carry no VAT and come back
// unchanged.
Cents exclOf(Cents incl, const std::string& vat) {
    if (vat != "S") return incl;
    return (incl * 100 + (100 + kVatPercent) / 2) / (100 + kVatPercent);
}
// The reverse of exclOf, also rounded to the cent: 869 gives (99935 + 50) / 100 = 999.
Cents inclOf(Cents excl, const std::string& vat) { return vat == "S" ? (excl * (100 + kVatPercent) + 50) / 100 : excl; }

// Builds the item list from its own fixed seed. Each item draws four numbers in the same order
// (cost, average, margin, stock), so item 5 has the same figures whether 10 or 500 items are asked
// for.
std::vector<Item> makeItems(int count) {
    Dice dice(4711);
    std::vector<Item> items;
    const char* kinds[] = {"Tea", "Coffee", "Rice", "Flour", "Sugar", "Soap", "Candles", "Matches", "Beans", "Oil"};
    for (int i = 1; i <= count; ++i) {
        Item it;
        it.code = "ITM" + padded(i, 4);
        it.name = std::string("Demo ") + kinds[(i - 1) % 10] + " " + std::to_string(i);
        it.vatCode = i % 7 == 0 ? "E" : "S";
        if (i % 11 == 0) it.type = "C";           // consignment stock: no daily costs
        // Only the last item of a list longer than 12 is archived, which leaves sellable() plenty
        // to choose from.
        if (count > 12 && i == count) it.status = "X";  // archived, kept for history
        it.cost = dice.between(300, 6000);
        // The average starts at or up to 5% below the last cost; receive() moves it from there.
        it.avgCost = it.cost - dice.between(0, it.cost / 20);
        it.rebate = it.cost / 50;
        // The margin of 20 to 45% goes on the cost before VAT. A cost of 1000 with 30% gives 1300,
        // with VAT 1495, and the shelf price below is cut down to whole ten cents: 1490.
        const Cents single = inclOf(it.cost + it.cost * dice.between(20, 45) / 100, it.vatCode);
        it.packs.push_back({"", 1, single / 10 * 10});
        // The pack price starts from the uncut single price and takes 5% off: 1495 * 6 * 95 / 100
        // is 8521, cut to 8520. The multiplications must come before the divisions, or cents are
        // lost early.
        if (i % 4 == 0) it.packs.push_back({"P6", 6, single * 6 * 95 / 100 / 10 * 10});
        // Items divisible by both 4 and 9, such as item 36, carry all three packs, and this one is
        // then the last.
        if (i % 9 == 0) it.packs.push_back({"C12", 12, single * 12 * 90 / 100 / 10 * 10});
        it.onhand = dice.between(40, 400);
        items.push_back(it);
    }
    return items;
}

// A sale line that a later return may take back: its document and what is left of it.
struct Sold {
    std::string type, docNo, debtor;
    // Positions in BranchTrade's items_ and in that item's packs. They stay valid because neither
    // vector changes size while the branch trades.
    size_t item = 0, pack = 0;
    // Counted in packs, not in base units, and lowered by each return until the entry is removed
    // at zero.
    int qty = 0;
};

// What a branch did to one item in one day, for STKDailyStats.
struct DayStats {
    // saleQty, returnQty and grvQty count packs; linkQty and grvLinkQty count base units. Sales
    // and customer returns are kept apart in packs but netted in linkQty: two six-packs sold and
    // one returned give saleQty 2, returnQty 1 and linkQty 6.
    double saleQty = 0, linkQty = 0, returnQty = 0, grvQty = 0, grvLinkQty = 0;
    Cents saleCost = 0, saleExcl = 0, rebate = 0, returnCost = 0, returnExcl = 0, grvExcl = 0, grvRebate = 0;
    int units = 1;
};

// Plays one branch forward through time. Call day() once per date in rising order, then finish()
// once. Stock, costs, cash float, document numbers and returnable sales carry over from day to
// day, while the date, the statement batch and the daily statistics start afresh. The statements
// of a day collect in batch_ and go to the company database together at its end.
class BranchTrade {
public:
    // The items are taken by value, so each branch starts from the same stock and costs and then
    // drifts apart by its own seed.
    BranchTrade(Context& x, const std::string& branch, std::vector<Item> items, uint32_t seed)
        : x_(x), branch_(branch), items_(std::move(items)), dice_(seed) {
        for (size_t i = 0; i < items_.size(); ++i) index_[items_[i].code] = i;
    }

    void day(const std::string& date, int docs) {
        date_ = date;
        int y, m, d;
        os::parseDate(date, y, m, d);
        // Year and month as one number: 2025/03/14 gives 2025 * 100 + 3 = "202503".
        ap_ = std::to_string(y * 100 + m);
        dayNo_ = d;
        batch_.clear();
        stats_.clear();
        // Each day starts at 08:00 in seconds; tick() moves it on from there.
        clock_ = 8 * 3600;

        // Goods arrive in the morning, before the shop opens.
        receive("STKGRV");
        if (dice_.chance(40)) receive("STKRTD");

        Cents cashTaken = 0;
        for (int n = 0; n < docs; ++n) {
            // The roll splits the slips into 55% cash sales, 25% account sales, 10% cash returns
            // and 10% account returns.
            const int roll = dice_.between(1, 100);
            const char* type = roll <= 55 ? "POSCSH" : roll <= 80 ? "POSASL" : roll <= 90 ? "POSCSR" : "POSART";
            // Goods come back only after they were sold: until then the slip is a sale.
            if (roll > 80 && sold_[roll > 90].empty()) type = roll > 90 ? "POSASL" : "POSCSH";
            // The check above guarantees that a return finds at least one earlier sale of its
            // kind; document() draws from that list without testing it again.
            const Cents cash = document(type);
            // A card sale hands back 0, so it adds nothing to the drawer.
            if (std::string(type) == "POSCSH") cashTaken += cash;
            // Refunds come back as a positive amount and are therefore subtracted here.
            if (std::string(type) == "POSCSR") cashTaken -= cash;
        }
        // 20 documents give 1 + 20 / 6 = 4 receipts, of which the third is a DEBPMX and the others
        // DEBPMT. Even a day without documents has one.
        const int receipts = 1 + docs / 6;
        for (int n = 0; n < receipts; ++n) receipt(n % 3 == 2 ? "DEBPMX" : "DEBPMT");
        if (dice_.chance(60)) adjust();
        if (dice_.chance(50)) creditorPayment();
        cashClose(cashTaken);
        // This has to follow all stock movements, since it writes the closing stock, and come
        // before the execute, since its rows join the same batch.
        flushStats();
        x_.company->execute(batch_);
    }

    // The balances and the item rows as the trade left them.
    void finish() {
        std::string b;
        for (const auto& it : items_) {
            for (const auto& p : it.packs)
                b += insert("STKMaster", {{"CO", kCompany}, {"Branch", branch_}, {"StockCode", it.code},
                                          {"LinkCode", p.link}, {"Description1", it.name + (p.link.empty() ? "" : " x" + std::to_string(p.units))},
                                          {"LastCostExcl", money(it.cost * p.units)},
                                          {"LastCostIncl", money(inclOf(it.cost * p.units, it.vatCode))},
                                          {"AvgCostExcl", money(it.avgCost * p.units)},
                                          {"AvgCostIncl", money(inclOf(it.avgCost * p.units, it.vatCode))},
                                          {"Units", std::to_string(p.units)}, {"StockType", it.type},
                                          {"Status", it.status}, {"BuyCostExcl", money(it.cost * p.units)},
                                          {"RebateAvgExcl", money(it.rebate * p.units)},
                                          {"RebateLastExcl", money(it.rebate * p.units)}});
            // The shelf prices under the branch's selling price code.
            for (const auto& p : it.packs)
                b += insert("STKPRICE", {{"CO", kCompany}, {"Branch", branch_}, {"StockCode", it.code},
                                         {"LinkCode", p.link}, {"PriceCode", "RETAIL"}, {"Description", "Shelf price"},
                                         {"Excl", money(exclOf(p.priceIncl, it.vatCode))},
                                         {"Incl", money(p.priceIncl)}});
            // There is one balance row per item, in base units, however many packs the item has;
            // the master and price rows above are one per pack.
            b += insert("STKBalance", {{"CO", kCompany}, {"Branch", branch_}, {"StockCode", it.code}, {"WH", kWH},
                                       {"Onhand", num(it.onhand)}, {"LastCostExcl", money(it.cost)},
                                       {"DTODate", x_.lastClosed}, {"DTOTime", "07:00:00"}, {"DTOUser", kUser},
                                       {"DTOMacID", kMac}});
        }
        x_.company->execute(b);
    }

private:
    // Counts separately for each module and type, starting at 1. The first POSCSH and the first
    // POSASL of a branch therefore get the same number, and only type and number together tell
    // them apart.
    std::string nextNo(const std::string& mod, const std::string& txtp) {
        const int n = ++numbers_[{mod, txtp}];
        return branch_ + padded(n, 6);
    }
    // Moves the clock on by 1 to 15 minutes. It uses a draw, so an extra call also shifts the
    // random data that follows.
    std::string tick() {
        clock_ += dice_.between(60, 900);
        return hms(clock_);
    }
    // Stamps the current clock without moving it, so the rows of one sales slip share its time.
    std::vector<std::pair<std::string, std::string>> dto() const {
        return {{"DTODate", date_}, {"DTOTime", hms(clock_)}, {"DTOUser", kUser}, {"DTOMacID", kMac}};
    }
    static std::vector<std::pair<std::string, std::string>> join(std::vector<std::pair<std::string, std::string>> a,
                                                                 const std::vector<std::pair<std::string, std::string>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Draws again until the item is not archived. It needs at least one such item, or the loop
    // does not end; seedTrade calls day() only when there are items.
    Item& sellable() {
        for (;;) {
            Item& it = items_[static_cast<size_t>(dice_.between(0, static_cast<int>(items_.size()) - 1))];
            if (it.status != "X") return it;
        }
    }
    // The first movement of an item and pack in a day creates a zeroed entry. The returned
    // reference stays good while others are added, because a std::map does not move its elements.
    DayStats& stat(const Item& it, const Pack& p) {
        DayStats& s = stats_[{it.code, p.link}];
        s.units = p.units;
        return s;
    }
    // qty counts packs, and amountExcl is the value of the whole line. The row records the stock
    // after the movement, so callers must change it.onhand before they call.
    void stockTxan(const Item& it, const Pack& p, const std::string& txtp, const std::string& docNo, int line,
                   double qty, Cents amountExcl, bool in) {
        const double linkQty = qty * p.units;
        batch_ += insert("STKTxan", join({{"CO", kCompany}, {"Branch", branch_}, {"StockCode", it.code},
                                          {"LinkCode", p.link}, {"TxTp", txtp}, {"TranDate", date_}, {"AP", ap_},
                                          {"DocNo", docNo}, {"Qty", num(qty)}, {"LinkQty", num(linkQty)},
                                          {"Price", money(qty == 0 ? 0 : static_cast<Cents>(amountExcl / qty))},
                                          {"Amount", money(amountExcl)}, {"DrCr", in ? "D" : "C"},
                                          {"LastCostExcl", money(it.cost)}, {"AvgCostExcl", money(it.avgCost)},
                                          {"Onhand", num(it.onhand)}, {"WH", kWH}, {"Units", std::to_string(p.units)},
                                          {"LineNo", std::to_string(line)}},
                                         dto()));
    }

    // A sale or return slip with its lines; returns the cash it took or paid out.
    Cents document(const std::string& type) {
        const bool sale = type == "POSCSH" || type == "POSASL";
        const bool account = type == "POSASL" || type == "POSART";
        const std::string docNo = nextNo("POS", type);
        const std::string time = tick();
        const std::string till = "T" + padded(dice_.between(1, 2), 2);
        // A return takes back part of a line of an earlier sale of its kind, from the same customer.
        std::deque<Sold>& earlier = sold_[account];
        // The position is kept beside the pointer because the entry may have to be erased by it
        // further down.
        const size_t baseAt = sale ? 0 : static_cast<size_t>(dice_.between(0, static_cast<int>(earlier.size()) - 1));
        Sold* base = sale ? nullptr : &earlier[baseAt];
        const std::string debtor = base ? base->debtor : account ? "DEB" + padded(dice_.between(1, 5), 3) : "";
        const std::string reason = base ? kReturnReasons[dice_.between(0, 2)][0] : "";
        // A return has exactly one line. The handling of base below relies on it, as the entry may
        // be gone once that line is done.
        const int lines = sale ? dice_.between(1, 5) : 1;
        Cents excl = 0, incl = 0, vat = 0, taxable = 0, exempt = 0, costEx = 0, costIn = 0, rebate = 0;
        for (int l = 1; l <= lines; ++l) {
            Item& it = base ? items_[base->item] : sellable();
            const size_t pack = base ? base->pack : static_cast<size_t>(dice_.between(0, static_cast<int>(it.packs.size()) - 1));
            const Pack& p = it.packs[pack];
            // A return takes at most what is left of the sold line. Of a multi-unit pack one is
            // sold at a time, of single units one to four.
            const int qty = base ? dice_.between(1, base->qty) : p.units > 1 ? 1 : dice_.between(1, 4);
            // Trade does not change selling prices, so a return is refunded at the price of the
            // sale. Its cost, however, is the item's present one, which deliveries may have moved
            // since.
            const Cents lineIncl = p.priceIncl * qty;
            // VAT comes out of the line total, not the unit price. Three at 999 make 2997, which
            // gives 2606, while three times the unit's 869 would be 2607; the line's PriceExcl
            // times its quantity can thus differ by a cent.
            const Cents lineExcl = exclOf(lineIncl, it.vatCode);
            const Cents lineCost = it.cost * p.units * qty;
            const Cents lineReb = it.rebate * p.units * qty;
            excl += lineExcl;
            incl += lineIncl;
            // Taking VAT as the difference makes exclusive plus VAT equal inclusive on each line,
            // and so also in the header totals.
            vat += lineIncl - lineExcl;
            (it.vatCode == "S" ? taxable : exempt) += lineExcl;
            costEx += lineCost;
            costIn += inclOf(lineCost, it.vatCode);
            rebate += lineReb;
            it.onhand += (sale ? -1.0 : 1.0) * qty * p.units;
            batch_ += insert("DOCDetails",
                             join({{"CO", kCompany}, {"Branch", branch_}, {"SourceBranch", branch_}, {"TxTp", type},
                                   {"TillNo", till}, {"DocNo", docNo}, {"Account", debtor}, {"TranDate", date_},
                                   {"LineNo", std::to_string(l)}, {"StockCode", it.code}, {"LinkCode", p.link},
                                   {"Description1", it.name}, {"Quantity", std::to_string(qty)},
                                   {"PriceExcl", money(exclOf(p.priceIncl, it.vatCode))},
                                   {"PriceIncl", money(p.priceIncl)}, {"LineVAT", money(lineIncl - lineExcl)},
                                   {"LineTotalExcl", money(lineExcl)}, {"LineTotalIncl", money(lineIncl)},
                                   {"LinkQty", std::to_string(qty * p.units)}, {"VATCode", it.vatCode},
                                   {"VATRate", it.vatCode == "S" ? std::to_string(kVatPercent) : "0"},
                                   {"CostExcl", money(it.cost * p.units)}, {"TotalCostExcl", money(lineCost)},
                                   {"TotalCostIncl", money(inclOf(lineCost, it.vatCode))},
                                   {"Profit", money(lineExcl - lineCost)}, {"RebAmnt", money(lineReb)},
                                   {"Units", std::to_string(p.units)}, {"StockType", it.type}, {"AP", ap_},
                                   {"Wh", kWH}, {"DrCr", sale ? "D" : "C"}, {"VATIndicator", "I"},
                                   {"BaseType", base ? base->type : ""}, {"BaseRef", base ? base->docNo : ""}},
                                  {}));
            if (sale) {
                // Both kinds of sale are remembered in their own list, with the customer, so that
                // a return can name the original slip in BaseType and BaseRef.
                earlier.push_back({type, docNo, debtor, index_.at(it.code), pack, qty});
                // The list holds the latest 64 lines; older ones can no longer be returned.
                if (earlier.size() > 64) earlier.pop_front();
            } else if ((base->qty -= qty) == 0) {
                // From here base points to nothing valid and must not be read again. The debtor
                // and reason were copied before the loop, and it and p refer to items_, not to the
                // erased entry.
                earlier.erase(earlier.begin() + static_cast<std::ptrdiff_t>(baseAt));
            }
            stockTxan(it, p, type, docNo, l, qty, lineExcl, !sale);
            DayStats& s = stat(it, p);
            if (sale) {
                s.saleQty += qty;
                s.linkQty += qty * p.units;
                s.saleCost += lineCost;
                s.saleExcl += lineExcl;
                s.rebate += lineReb;
            } else {
                s.returnQty += qty;
                // Only the base-unit count is netted; cost and value of returns have their own
                // fields.
                s.linkQty -= qty * p.units;
                s.returnCost += lineCost;
                s.returnExcl += lineExcl;
            }
        }
        // Every third cash sale is paid by card, to the cent; cash slips are paid
        // to the ten cents, the difference being the rounding.
        const bool card = type == "POSCSH" && (docNo.back() - '0') % 3 == 0;
        // Both stay zero on account and card slips. The card test looks at the last digit of the
        // number, so numbers ending in 0, 3, 6 or 9 are paid by card.
        Cents roundDown = 0, roundUp = 0;
        if (!account && !card) {
            // A remainder of five or more goes up, less goes down: 1497 would become 1500 with
            // roundUp 3, and 1494 would become 1490 with roundDown 4.
            const Cents r = incl % 10;
            if (r >= 5) roundUp = 10 - r;
            else roundDown = r;
        }
        const Cents paid = incl + roundUp - roundDown;
        batch_ += insert("DOCHeader",
                         join({{"CO", kCompany}, {"Branch", branch_}, {"SourceBranch", branch_}, {"TxTp", type},
                               {"TillNo", till}, {"DocNo", docNo}, {"Account", debtor},
                               {"Name", account ? "Demo Customer " + debtor.substr(3) : "Cash"}, {"TranDate", date_},
                               {"TranTime", time}, {"AP", ap_}, {"VATIndicator", "I"}, {"TotalVAT", money(vat)},
                               {"TotalExcl", money(excl)}, {"TotalIncl", money(incl)},
                               {"TotalTaxable", money(taxable)}, {"TotalExempt", money(exempt)},
                               {"TotalCostExcl", money(costEx)}, {"TotalCostIncl", money(costIn)},
                               {"Profit", money(excl - costEx)}, {"TotalRebAmnt", money(rebate)},
                               {"RoundingDown", money(roundDown)}, {"RoundingUp", money(roundUp)},
                               {"Cash", account || card ? "0" : money(paid)},
                               {"CreditCards", card ? money(paid) : "0"}, {"Tendered", account ? "0" : money(paid)},
                               {"DetailLines", std::to_string(lines)}, {"DrCr", sale ? "D" : "C"},
                               {"DeliveryMethod", reason},
                               {"Status", "9"}, {"WH", kWH}},
                              dto()));
        // For account slips this is the slip's total although no cash moved; day() ignores it for
        // those types.
        return card ? 0 : paid;
    }

    // A receipt is a header row without lines. The type decides whether the amount stands under
    // Cash or Transfers.
    void receipt(const std::string& type) {
        const std::string docNo = nextNo("DEB", type);
        const std::string debtor = "DEB" + padded(dice_.between(1, 5), 3);
        const Cents amount = dice_.between(50, 400) * 100 + dice_.between(0, 99);
        batch_ += insert("DOCHeader",
                         join({{"CO", kCompany}, {"Branch", branch_}, {"SourceBranch", branch_}, {"TxTp", type},
                               {"TillNo", "T01"}, {"DocNo", docNo}, {"Account", debtor},
                               {"Name", "Demo Customer " + debtor.substr(3)}, {"TranDate", date_}, {"TranTime", tick()},
                               {"AP", ap_}, {"TotalIncl", money(amount)}, {"TotalExcl", money(amount)},
                               {"Cash", type == "DEBPMT" ? money(amount) : "0"},
                               {"Transfers", type == "DEBPMX" ? money(amount) : "0"}, {"DrCr", "C"}, {"Status", "9"}},
                              dto()));
    }

    // Goods received from a supplier (STKGRV) or returned to one (STKRTD).
    void receive(const std::string& type) {
        // Both directions share this code: a delivery has two to five lines and changes the costs,
        // while a return to the supplier has one line and leaves them alone.
        const bool in = type == "STKGRV";
        const std::string no = nextNo("STK", type);
        const int lines = in ? dice_.between(2, 5) : 1;
        Cents excl = 0, vat = 0;
        for (int l = 1; l <= lines; ++l) {
            Item& it = sellable();
            const Pack& p = it.packs.back();
            // Items sold only singly arrive by the dozen, 12 to 72 at a time; others arrive as one
            // to six of their largest pack.
            const int qty = in ? dice_.between(1, 6) * (p.units > 1 ? 1 : 12) : dice_.between(1, 3);
            if (in) {
                // Prices move: the new cost lands on the last cost and pulls the average.
                it.cost = it.cost + it.cost * dice_.between(-3, 4) / 100;
                if (it.cost < 50) it.cost = 50;
                // Stock at or below zero has no value to average, so it counts as zero and the
                // average becomes the new cost.
                const double before = it.onhand > 0 ? it.onhand : 0;
                const double added = qty * p.units;
                // The average is weighted by base units and rounded by the added half cent: 100
                // units at 500 plus 24 at 600 give 64400 / 124, or 519. At least one unit is
                // added, so the divisor is never zero.
                it.avgCost = static_cast<Cents>((before * it.avgCost + added * it.cost) / (before + added) + 0.5);
            }
            const Cents lineExcl = it.cost * p.units * qty;
            excl += lineExcl;
            vat += inclOf(lineExcl, it.vatCode) - lineExcl;
            it.onhand += (in ? 1.0 : -1.0) * qty * p.units;
            stockTxan(it, p, type, no, l, qty, lineExcl, in);
            DayStats& s = stat(it, p);
            // Returns to the supplier are subtracted from the day's received figures, which can
            // therefore go below zero.
            const double sign = in ? 1 : -1;
            s.grvQty += sign * qty;
            s.grvLinkQty += sign * qty * p.units;
            s.grvExcl += (in ? 1 : -1) * lineExcl;
        }
        batch_ += insert("STKGRVHead", join({{"CO", kCompany}, {"Branch", branch_}, {"TxTp", type}, {"GRVNo", no},
                                             {"GRVDate", date_}, {"AP", ap_},
                                             {"Supplier", "SUP" + padded(dice_.between(1, 3), 3)},
                                             {"InvoiceNo", "INV" + no}, {"GRVTotalExcl", money(excl)},
                                             {"GRVTotalVAT", money(vat)}, {"GRVTotalIncl", money(excl + vat)}},
                                            dto()));
    }

    // A stock count correction: a few items up or down, valued at cost.
    void adjust() {
        const std::string no = nextNo("STK", "STKADJ");
        Cents excl = 0, vat = 0;
        const int lines = dice_.between(1, 3);
        for (int l = 1; l <= lines; ++l) {
            Item& it = sellable();
            const Pack& p = it.packs.front();
            const int qty = dice_.between(-4, 3);
            // A zero correction is skipped after its line number is used, so the numbers may have
            // gaps. If all lines are zero, the header is still written with zero totals.
            if (qty == 0) continue;
            const Cents lineExcl = it.cost * qty;
            excl += lineExcl;
            vat += inclOf(lineExcl, it.vatCode) - lineExcl;
            it.onhand += qty;
            // Corrections do not go into stats_; the daily statistics show them only through the
            // closing stock.
            stockTxan(it, p, "STKADJ", no, l, qty, lineExcl, qty > 0);
        }
        batch_ += insert("STKDocHdr", join({{"CO", kCompany}, {"Branch", branch_}, {"TxTp", "STKADJ"}, {"DocNo", no},
                                            {"TranDate", date_}, {"AP", ap_}, {"Reference", "Stock count"},
                                            {"TotalExcl", money(excl)}, {"TotalVAT", money(vat)},
                                            {"TotalIncl", money(excl + vat)}},
                                           dto()));
    }

    void creditorPayment() {
        const std::string type = dice_.chance(70) ? "CRDPMT" : "CRDPMC";
        const std::string no = nextNo("CRD", type);
        // Whole amounts from 200.00 to 3000.00.
        const Cents amount = dice_.between(200, 3000) * 100;
        batch_ += insert("CRDTxans", join({{"CO", kCompany}, {"Branch", branch_},
                                           {"Account", "SUP" + padded(dice_.between(1, 3), 3)}, {"TxTp", type},
                                           {"TranDate", date_}, {"AP", ap_}, {"DocNo", no}, {"RefNo", "EFT" + no},
                                           {"Details", "Supplier payment"}, {"Amount", money(amount)}, {"DrCr", "D"}},
                                          dto()));
    }

    // The cash office closes the day; a second count later in the day replaces the first.
    void cashClose(Cents cashTaken) {
        // Read once before the loop, because float_ changes inside it and a second count must
        // start from the same opening float as the first.
        const Cents open = float_;
        const int counts = dice_.chance(25) ? 2 : 1;
        for (int n = 1; n <= counts; ++n) {
            // Whole hundreds are banked: a float of 150000 plus 123450 taken is 273450, so 270000
            // goes to the bank and 3450 stays. A second count banks 5000 less, 265000, and leaves
            // 8450.
            const Cents banked = (open + cashTaken) / 10000 * 10000 - (n == 1 ? 0 : 5000);
            // A negative banking counts as zero, and the drawer then keeps all it holds.
            const Cents close = open + cashTaken - (banked > 0 ? banked : 0);
            batch_ += insert("POSCOFConsolidateHist",
                             join({{"CO", kCompany}, {"Branch", branch_}, {"TranDate", date_},
                                   {"CashUpNo", nextNo("COF", "COFCUP")}, {"OpenFloat", money(open)},
                                   {"CashTaken", money(cashTaken)}, {"Banked", money(banked > 0 ? banked : 0)},
                                   {"CloseFloat", money(close)}},
                                  dto()));
            // The last count wins, and its closing float opens the next day.
            float_ = close;
            // Gives a second count a later time than the first.
            tick();
        }
    }

    void flushStats() {
        for (const auto& [key, s] : stats_) {
            const Item* it = &items_[index_.at(key.first)];
            // There is one row for each item and pack that was sold, received or returned that
            // day. Onhand is the item's total in base units, so the rows of its different packs
            // repeat the same figure.
            batch_ += insert("STKDailyStats",
                             {{"CO", kCompany}, {"Branch", branch_}, {"StockCode", key.first}, {"LinkCode", key.second},
                              {"Period", ap_}, {"Dayno", std::to_string(dayNo_)}, {"SaleQty", num(s.saleQty)},
                              {"SaleCostEx", money(s.saleCost)}, {"SaleExcl", money(s.saleExcl)},
                              {"RebateExcl", money(s.rebate)}, {"LinkQty", num(s.linkQty)},
                              {"Onhand", num(it ? it->onhand : 0)}, {"GRVQty", num(s.grvQty)},
                              {"GRVLinkQty", num(s.grvLinkQty)}, {"GRVTotalExcl", money(s.grvExcl)},
                              {"ReturnQty", num(s.returnQty)}, {"ReturnCostEx", money(s.returnCost)},
                              {"ReturnExcl", money(s.returnExcl)}, {"Units", std::to_string(s.units)}});
        }
    }

    Context& x_;
    std::string branch_;
    std::vector<Item> items_;
    std::map<std::string, size_t> index_;
    Dice dice_;
    // All three are set again at the start of each day.
    std::string date_, ap_, batch_;
    int dayNo_ = 1, clock_ = 0;
    // The first day opens with 1500.00 in the drawer.
    Cents float_ = 150000;
    std::map<std::pair<std::string, std::string>, DayStats> stats_;
    // The latest sale lines that may still come back: cash sales [0], account sales [1].
    std::deque<Sold> sold_[2];
    // Not cleared between days, so numbers run on through the whole period.
    std::map<std::pair<std::string, std::string>, int> numbers_;
};

} // namespace

// Makes one item list and lets each branch trade on its own copy, from the day after the last
// closed one up to yesterday. A trading branch without open days and the head office skip the
// trading and write just their starting stock.
void seedTrade(Context& x) {
    // The average-sales window and horizon (STK 228, 229).
    x.common->execute(
        "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
        "VALUES ( 'QUENLAR', 'M', 'STK', '228', 'Average sales: sale days', '28' ) ;\r\n"
        "INSERT INTO vcSysParmControl ( [Suite], [ParmType], [ModCode], [ParmNo], [ParmName], [DefaultValue] ) "
        "VALUES ( 'QUENLAR', 'M', 'STK', '229', 'Average sales: horizon in days', '7' ) ;\r\n");

    const std::vector<Item> items = makeItems(x.options.items);
    const std::string yesterday = [&] {
        int y, m, d;
        os::parseDate(x.today, y, m, d);
        os::addDays(y, m, d, -1);
        return ymd(y, m, d);
    }();
    // Each branch takes the next seed in the order of branchCodes, the head office included, so a
    // change in that order changes the trade of the branches after it.
    uint32_t seed = 20261;
    for (const auto& branch : branchCodes(x.options.branches)) {
        BranchTrade trade(x, branch, items, seed++);
        // The head office holds stock but does not sell over the counter.
        if (branch != kHeadOffice && !items.empty())
            for (std::string d = nextDay(x.lastClosed); d <= yesterday; d = nextDay(d)) trade.day(d, x.options.docs);
        // Writes the item, price and balance rows from the final state, so it must come after the
        // last day.
        trade.finish();
    }
}

} // namespace qnl::demo
