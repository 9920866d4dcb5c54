#pragma once
// The point-of-sale day summary: one POSDailySummary row per company, branch
// and run date, rebuilt from the day's documents, goods, adjustments, payments
// and the cash office's close.
#include <string>

namespace qnl {

// The row being built.
inline std::string seos_CO, seos_Branch, seos_TranDate;
// The branches whose stock and creditor figures belong to the row's branch.
inline std::string seos_StkBranch, seos_CrdBranch;
inline int seos_SlipLines = 0, seos_SlipItemCnt = 0;

// Reset and every figure of the row in one batch, so one transaction: false
// with the reason in gErrorMsg when a read or the batch failed (the row then
// keeps what it held).
bool seos_DailyStats();
// Queues the create-or-reset of the row.
bool seos_Insert_StatsRecord();
// Reads, each leaving its one-row result in gData.vQuery1; false with the
// reason in gErrorMsg when the read failed.
bool seos_SumDocuments(const std::string& xTxTp);
bool seos_DocDetails();
bool seos_SumGRV(const std::string& xTxTp);
bool seos_SumAdustments();
bool seos_SumCRDPayments();
bool seos_SumCOFCashOnHand();
// Queues the update of the row's columns of xTxTp from gData.vQuery1.
bool seos_Update_Record(const std::string& xTxTp);

} // namespace qnl
