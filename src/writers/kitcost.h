#pragma once
// Kit costs: a kit's last and average costs (excluding and including VAT) and
// rebates recalculated from its components, optionally written to GSMMaster
// with a field-change audit row.
#include <string>

namespace qnl {

inline std::string gskc_StockCode, gskc_Description1, gskc_KITFunction;
inline int gskc_MstRecID = 0;
inline double gskc_OldLastCostExcl = 0, gskc_CostFactor = 0, gskc_KitAdditionalCosts = 0, gskc_WeightedQty = 0;
inline double gskc_LastCostExcl = 0, gskc_LastCostIncl = 0, gskc_AvgCostExcl = 0, gskc_AvgCostIncl = 0,
              gskc_RebateLastExcl = 0, gskc_RebateAvgIncl = 0;   // RebateAvgIncl holds the average rebate excl. VAT
inline std::string gskc_ReturnCode, gskc_ReturnMsg;
// VAT code of the kit row (its rate prices the inclusive costs).
inline std::string gskc_VATCode;

// True when the costs were calculated (and, with xAutoUpdateMst "Y", stored).
bool gskc_CalcKitCost(const std::string& xStockCode, const std::string& xAutoUpdateMst);

} // namespace qnl
