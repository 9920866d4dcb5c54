-- The supplier procedures sum a branch's statistics of one period per item of
-- a supplier, for every creditor and date: the items of a supplier come
-- straight from the first index, each item's rows and figures from the second,
-- without reading either table. RecID keeps an item's rows in the order the
-- narrower index gave them, so sums are added up exactly as before; it serves
-- that index's readers too.
CREATE INDEX IF NOT EXISTS IX_STKMaster_CO_Supplier_StockCode ON STKMaster (CO, Supplier, StockCode);
CREATE INDEX IF NOT EXISTS IX_STKDailyStats_CO_Branch_Period_Sales ON STKDailyStats (CO, Branch, Period, StockCode, RecID, SaleExcl, SaleCostEx, RebateExcl);
DROP INDEX IF EXISTS IX_STKDailyStats_CO_Branch_Period;
-- The global costs read each item's rows of every branch grouped by branch and
-- costs: in this order the groups need no sorting and the items no table
-- reads. An item has one row per branch, so the rows come as they came before.
CREATE INDEX IF NOT EXISTS IX_STKMaster_CO_StockCode_LinkCode_Branch_Costs ON STKMaster (CO, StockCode, LinkCode, Branch, AvgCostExcl, LastCostExcl, StockType);
DROP INDEX IF EXISTS IX_STKMaster_CO_StockCode_LinkCode_Branch;
-- The case rows of each parent item: found by their stock code, not by reading
-- every case row of the company for each item (RecID order within, as before).
-- Type first, so that a scan in stock-code order keeps to the unique index.
CREATE INDEX IF NOT EXISTS IX_GSMMaster_StockType_StockCode ON GSMMaster (StockType, StockCode);
