#pragma once
// Loyalty reconciliation: the day's totals and its transaction control batch
// sent to the loyalty platform, once per company, branch and run date.
// First the day's totals, then a control batch with one entry per reward,
// voucher redeem and wallet load of the day's point-of-sale documents. A
// document is a cardholder's when UField4 holds "Infinity" (the card number
// before the first "-"); the others go with cardholder "0". The day's failed
// loyalty triggers (SVRVIPTrig "POSINF" at "5") are re-queued first.
// Every attempt at a request is its own SysInfinityLogs row, its body as
// built, committed at "1" before it goes out and completed after it: "9"
// accepted (never sent again), "0" not taken (never sent, or refused with a
// 4xx or 503: a later run sends that body again byte for byte), "2" it may
// have arrived (no answer, an unreadable one, any other 5xx: held, with "1",
// until an operator releases it). The latest row of a kind and date is where
// that request stands. A date whose audit row is "9" is refused with "Infinity
// Recon Has Already Been Processed" and the step still succeeds. A day without
// documents sends its daily totals and no control batch. Everything is read
// before anything is sent, so a failed read sends nothing.
#include <string>

namespace qnl {

// The platform settings, copied from system parameters 211 to 215 when the
// step runs. The password goes only into the request's header.
inline std::string seod_EOD027_BaseURL, seod_EOD027_Username, seod_EOD027_Password, seod_EOD027_PlatformType,
    seod_EOD027_PartnerNo;

// Time-outs of each upload, so a silent platform cannot hold up the day end.
inline long seod_EOD027_ConnectTimeoutMs = 15000;
inline long seod_EOD027_TimeoutMs = 60000;

// Log-row types of the two uploads.
inline const char* const kInfinityDailyTotalsTxTp = "POSIDT";
inline const char* const kInfinityControlBatchTxTp = "POSICB";

bool seod_EOD027();

// Re-queues the run date's failed loyalty triggers; false with the reason in gErrorMsg.
bool seod_EOD027_HouseKeeping();

// How far back a later run looks for dates whose reconciliation failed.
inline int seod_EOD027_LookBackDays = 62;

// Reconciles again, in date order, the earlier dates of gCO and gBranch (up
// to xLastClosed) whose EOD027 this program left failed and not completed:
// those of the look-back, and those of any age that hold a request for an
// operator. What is accepted is not sent again; a date is completed ("9") on
// its own audit rows once all its requests are accepted. Dates another
// program left "0", or set to "5" before this program's first night (its
// first request of the company), are named, never sent. A stop is honoured
// between two dates as between a date's two requests. True when nothing is
// left; false with the first reason in gErrorMsg.
bool seod_EOD027_DeliverEarlier(const std::string& xLastClosed);

} // namespace qnl
