-- An item's rows across the branches: the supplier procedures look up each
-- statistics row's item, and the global costs read each item of every branch.
-- Without it both scan the company's items once per row.
CREATE INDEX IF NOT EXISTS IX_STKMaster_CO_StockCode_LinkCode_Branch ON STKMaster (CO, StockCode, LinkCode, Branch);
-- A branch's statistics of one period: the supplier procedures sum them per
-- supplier for every creditor and date, and would otherwise read every period.
CREATE INDEX IF NOT EXISTS IX_STKDailyStats_CO_Branch_Period ON STKDailyStats (CO, Branch, Period, StockCode);
