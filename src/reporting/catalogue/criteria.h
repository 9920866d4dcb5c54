#pragma once
// The criteria globals of every catalogue member and its routine. The
// scheduled-report step fills the globals from the schedule row before it
// calls the routine; they keep their values between runs. Dates arrive as
// "yyyy/mm/dd" (the step has resolved the date tokens); codes may be "*ALL*".
#include <string>

namespace qnl {

// RPS001 Daily Summary (its names are its own).
inline std::string rep_RPS_SourceBranch, rep_RPS_FromDate, rep_RPS_ToDate, rep_RPS_TillNo, rep_RPS_CashUpNo,
    rep_PrintProfits, repInclCOFDisb, rep_RPS_ReportType, rep_RPS_RepName;
// Its working values, set by the routine on each run.
inline std::string rep_RPS_DefCashAccount, rep_RPS_LayByeAccount, rep_TempTable;
inline int rep_RPS_DEBRFNCnt = 0;
inline double rep_RPS_DEBRFN = 0, rep_RPS_COFDisbursements = 0, rep_RPS_COFReplenishments = 0;
bool rep_RPS001_Process();

// RPS003 Point Of Sale Transaction.
inline std::string rep_RPS003_SourceBranch, rep_RPS003_FromDate, rep_RPS003_ToDate, rep_RPS003_TillNo,
    rep_RPS003_TxTp, rep_RPS003_RepType, rep_RPS003_ExclIncl, rep_RPS003_PrtProfit, rep_RPS003_RepName;
bool rep_RPS003_Process();

// RPS004 Daily Sales Summary.
inline std::string rep_RPS004_Sourcebranch, rep_RPS004_Fromdate, rep_RPS004_ToDate, rep_RPS004_BelowCost,
    rep_RPS004_NettCost, rep_RPS004_MiscItem, rep_RPS004_RepName;
bool rep_RPS004_Process();

// RPS005 Daily Sales Detail.
inline std::string rep_RPS005_Sourcebranch, rep_RPS005_Fromdate, rep_RPS005_ToDate, rep_RPS005_TillNo,
    rep_RPS005_MiscItem, rep_RPS005_RepName;
bool rep_RPS005_Process();

// RPS006 Sales Representative Summary.
inline std::string rep_RPS006_Sourcebranch, rep_RPS006_ReportType, rep_RPS006_Fromdate, rep_RPS006_Todate,
    rep_RPS006_RepsForComm, rep_RPS006_MiscItem, rep_RPS006_RepName;
bool rep_RPS006_Process();

// RPS008 Department Sales Detail.
inline std::string rep_RPS008_Sourcebranch, rep_RPS008_FromDate, rep_RPS008_ToDate, rep_RPS008_Dept,
    rep_RPS008_PrtProfits, rep_RPS008_PrtDetls, rep_RPS008_SalesRep, rep_RPS008_MiscItem, rep_RPS008_RepName;
bool rep_RPS008_Process();

// RPS014 Sales on Items with Line Discount.
inline std::string rep_RPS014_Sourcebranch, rep_RPS014_FromDate, rep_RPS014_ToDate, rep_RPS014_TillNo,
    rep_RPS014_Account, rep_RPS014_RepName;
bool rep_RPS014_Process();

// RPS033 Till Balance Archive.
inline std::string rep_RPS033_Sourcebranch, rep_RPS033_TillNo, rep_RPS033_Fromdate, rep_RPS033_Todate,
    rep_RPS033_AdminTills, rep_RPS033_RepName;
bool rep_RPS033_Process();

// RPS038 Till Disbursements/Replenishments.
inline std::string rep_RPS038_Sourcebranch, rep_RPS038_Fromdate, rep_RPS038_Todate, rep_RPS038_TillNo,
    rep_RPS038_PayoutCode, rep_RPS038_IgnoreDEBRFN, rep_RPS038_RepName;
bool rep_RPS038_Process();

// RPS039 Price Changes at Tills.
inline std::string rep_RPS039_Sourcebranch, rep_RPS039_Fromdate, rep_RPS039_Todate, rep_RPS039_TillNo,
    rep_RPS039_IgnoreService, rep_RPS039_IgnorePromos, rep_RPS039_RepName;
bool rep_RPS039_Process();

// RPS042 Laybye Summary.
inline std::string rep_RPS042_Fromdate, rep_RPS042_Todate, rep_RPS042_Status, rep_RPS042_RepName;
bool rep_RPS042_Process();

// RPS056 Over/Under By Till.
inline std::string rep_RPS056_SourceBranch, rep_RPS056_FromDate, rep_RPS056_ToDate, rep_RPS056_TillNo,
    rep_RPS056_RepName;
bool rep_RPS056_Process();

// RPS059 Store Sales Summary.
inline std::string rep_RPS059_Sourcebranch, rep_RPS059_Trandate, rep_RPS059_RepName;
bool rep_RPS059_Process();

// RPS060 Sales Analysis By GP (the fifth criterion is a whole number).
inline std::string rep_RPS060_SourceBranch, rep_RPS060_FromDate, rep_RPS060_ToDate, rep_RPS060_NetGPFilter,
    rep_RPS060_RepName;
inline int rep_RPS060_GP = 0;
inline std::string rep_RPS060_GPCaption;   // set by its validation from the filter letter
bool rep_RPS060_Process();

// RPS062 Credit Note.
inline std::string rep_RPS062_SourceBranch, rep_RPS062_FromDate, rep_RPS062_ToDate, rep_RPS062_RepName;
bool rep_RPS062_Process();

// RST033 GRV/Supplier Return Summary.
inline std::string rep_RST033_SourceBranch, rep_RST033_RepSeq, rep_RST033_DocType, rep_RST033_DocStatus,
    rep_RST033_FromDate, rep_RST033_ToDate, rep_RST033_RepName;
bool rep_RST033_Process();

// RST037 IBT Status.
inline std::string rep_RST037_Branch, rep_RST037_DocType, rep_RST037_DocStatus, rep_RST037_FromDate,
    rep_RST037_ToDate, rep_RST037_RepName;
bool rep_RST037_Process();

// RST052 Stock Adjustment.
inline std::string rep_RST052_SourceBranch, rep_RST052_Details, rep_RST052_DRCR, rep_RST052_StockTake,
    rep_RST052_FromDate, rep_RST052_ToDate, rep_RST052_RepName;
bool rep_RST052_Process();

// RST053 Stock Adjustment Detail.
inline std::string rep_RST053_SourceBranch, rep_RST053_RepSeq, rep_RST053_Buyer, rep_RST053_Details,
    rep_RST053_BuyGrp, rep_RST053_DRCR, rep_RST053_FromDate, rep_RST053_ToDate, rep_RST053_RepName;
bool rep_RST053_Process();

// RST057 Item Movement Summary.
inline std::string rep_RST057_Sourcebranch, rep_RST057_RepSeq, rep_RST057_Fromdate, rep_RST057_Todate,
    rep_RST057_Account, rep_RST057_RepName;
bool rep_RST057_Process();

// RST062 Dispatch Notes Generated By Date (the status comes from FieldValue07;
// blank selects every status).
inline std::string rep_RST062_SourceBranch, rep_RST062_FromDate, rep_RST062_ToDate, rep_RST062_WH,
    rep_RST062_ReportType, rep_RST062_PrintCosts, rep_RST062_Status, rep_RST062_RepName;
bool rep_RST062_Process();

// RCR013 Creditor Journal Transactions.
inline std::string rep_RCR013_SourceBranch, rep_RCR013_FromDate, rep_RCR013_ToDate, rep_RCR013_DrCr,
    rep_RCR013_PrtSeq, rep_RCR013_UnAllocated, rep_RCR013_Consolidate, rep_RCR013_RepName;
bool rep_RCR013_Process();

// RDR008 Document Summary By Salesrep.
inline std::string rep_RDR008_Sourcebranch, rep_RDR008_Fromdate, rep_RDR008_Todate, rep_RDR008_FromAccount,
    rep_RDR008_ToAccount, rep_RDR008_DocType, rep_RDR008_Salesrep, rep_RDR008_Details, rep_RDR008_PrtPrfts,
    rep_RDR008_RepName;
bool rep_RDR008_Process();

// RDR009 Debtors Payments.
inline std::string rep_RDR009_Sourcebranch, rep_RDR009_Fromdate, rep_RDR009_Todate, rep_RDR009_FromAccount,
    rep_RDR009_ToAccount, rep_RDR009_UsePostDate, rep_RDR009_BankTransfersOnly, rep_RDR009_PrtDetls,
    rep_RDR009_RepName;
bool rep_RDR009_Process();

// RDR010 Debtor Journal Transactions.
inline std::string rep_RDR010_SourceBranch, rep_RDR010_FromDate, rep_RDR010_ToDate, rep_RDR010_RepName;
bool rep_RDR010_Process();

// COF400 Cash Office: Till Disbursments.
inline std::string rep_COF400_SourceBranch, rep_COF400_FromDate, rep_COF400_ToDate, rep_COF400_COFTillNo,
    rep_COF400_PayoutCode, rep_COF400_RepName;
bool rep_COF400_Process();

// GLG412 General Ledger: GL Journals.
inline std::string rep_GLG412_SourceBranch, rep_GLG412_FromDate, rep_GLG412_ToDate, rep_GLG412_Account,
    rep_GLG412_RepName;
bool rep_GLG412_Process();

// Clears every criteria global (tests).
void rep_ResetCriteria();

} // namespace qnl
