/*
 * Builds the insert for one document header or one document line and sends it to the table that
 * DocTable selects. Build checks the required fields one at a time and returns at the first that
 * fails, so the reported error is the first one met. Just the DOC header reads the database, to
 * refuse a number that is already stored. Both writers leave their SQL in zReturnSQL.
 */
#include "writers/docwriters.h"

namespace qnl {

// ---- TDocHeader ----------------------------------------------------------------

std::string TDocHeader::tableFor(const std::string& docTable) {
    // Codes are matched exactly, case included. "PLB" falls through to blank, as that family has
    // lines but no header.
    if (docTable == "DOC") return "DOCHeader";
    if (docTable == "ORD") return "ORDHeader";
    if (docTable == "TMP") return "TempHeader";
    if (docTable == "PRK") return "POSParkHeader";
    return "";
}

const std::vector<Column<TDocHeader>>& TDocHeader::columns() {
    using Self = TDocHeader;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_DOCHEADER_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

std::vector<TableSpec> TDocHeader::tableSpecs() {
    std::vector<TableSpec> out;
    // DOC has to stay first, because the extra index below goes to out[0].
    for (const char* f : {"DOC", "ORD", "TMP", "PRK"})
        out.push_back({tableFor(f), columnSpecs(columns()), {}, {{"CO", "Branch", "TxTp", "DocNo"}}});
    // The sales reports find a line's header by its number, not by a range of dates.
    out[0].indexes.push_back({"CO", "SourceBranch", "TxTp", "DocNo"});
    return out;
}

void TDocHeader::InitVars() {
    // The reset comes first and the defaults after it: Version and ExportDoc are columns, and a
    // later reset would overwrite them.
    QNL_DOCHEADER_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    DocTable = "DOC";
    CheckDuplicate = "Y";
    Version = "0.0.0.0";
    ExportDoc = "N";
}

bool TDocHeader::Build() {
    if (wr_Blank(CO)) { setError("1", "Company Code is Blank"); return false; }
    if (wr_Blank(Branch)) { setError("2", "Branch Code is Blank"); return false; }
    if (wr_Blank(DocTable)) { setError("3", "Document Table Code is Blank"); return false; }
    const std::string table = tableFor(DocTable);
    if (table.empty()) { setError("4", "Document Table Code is Invalid"); return false; }

    // The other families skip this lookup, and so does a DOC header whose CheckDuplicate is not
    // "Y".
    if (CheckDuplicate == "Y" && DocTable == "DOC") {
        const std::string sql = "SELECT [RecID] FROM DOCHeader WITH (NOLOCK) WHERE [CO] = " + wr_Quote(CO) +
                                "   AND [Branch] = " + wr_Quote(Branch) + "   AND [TxTp] = " + wr_Quote(TxTp) +
                                "   AND [DocNo] = " + wr_Quote(DocNo);
        Dataset ds;
        std::string err;
        if (!lookup(sql, ds, err)) {
            // A failed read gets 99 and a duplicate 98, so a caller can tell a database problem
            // from a number already in use. Neither builds an insert.
            setError("99", "SQL Error Reading DOCHEADER. - " + err);
            return false;
        }
        if (!ds.isEmpty()) {
            setError("98", "Duplicate Document Found. Doc.No : " + DocNo + "  [" + TxTp + "]");
            return false;
        }
    }
    zReturnSQL = wr_InsertSQL(table, columns(), *this);
    return true;
}

// ---- TDocDetails ---------------------------------------------------------------

std::string TDocDetails::tableFor(const std::string& docTable) {
    if (docTable == "DOC") return "DOCDetails";
    if (docTable == "ORD") return "ORDDetails";
    if (docTable == "TMP") return "TempDetails";
    if (docTable == "PRK") return "POSParkDetails";
    if (docTable == "PLB") return "POSLBDetail";
    return "";
}

const std::vector<Column<TDocDetails>>& TDocDetails::columns() {
    using Self = TDocDetails;
    using Col = Column<Self>;
    static const std::vector<Col> cols = {QNL_DOCDETAILS_COLUMNS(QNL_WR_COL, QNL_WR_KCOL)};
    return cols;
}

std::vector<TableSpec> TDocDetails::tableSpecs() {
    std::vector<TableSpec> out;
    for (const char* f : {"DOC", "ORD", "TMP", "PRK", "PLB"})
        out.push_back({tableFor(f), columnSpecs(columns()), {}, {{"CO", "Branch", "TxTp", "DocNo"}}});
    return out;
}

void TDocDetails::InitVars() {
    QNL_DOCDETAILS_COLUMNS(QNL_WR_RESET, QNL_WR_NONE)
    DocTable = "DOC";
    // DispatchItem is a column, so this has to follow the reset.
    DispatchItem = "N";
}

bool TDocDetails::Build() {
    if (wr_Blank(DocTable)) { setError("3", "[vtDocDetails]-Document Table Code is Blank"); return false; }
    if (wr_Blank(CO)) { setError("1", "[vtDocDetails]-Company Code is Blank"); return false; }
    if (wr_Blank(Branch)) { setError("2", "[vtDocDetails]-Branch Code is Blank"); return false; }
    if (wr_Blank(TxTp)) { setError("3", "[vtDocDetails]-TxTp is Blank"); return false; }
    if (wr_Blank(DocNo)) { setError("4", "[vtDocDetails]-Document Number is Blank"); return false; }
    if (wr_Blank(Account)) { setError("5", "[vtDocDetails]-Account is Blank"); return false; }
    // "ORD" gives ORDDetails here, while an unknown code gives blank and would leave the insert
    // without a table name.
    const std::string table = tableFor(DocTable);
    // No table belongs to an unknown family: refuse it as the header does.
    if (table.empty()) { setError("4", "[vtDocDetails]-Document Table Code is Invalid"); return false; }
    // Quantities and amounts are not checked above, so a line of zeros is accepted.
    zReturnSQL = wr_InsertSQL(table, columns(), *this);
    return true;
}

} // namespace qnl
