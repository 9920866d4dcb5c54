-- The commission terms of a sales rep, for the sales-rep summary: whether the
-- rep earns commission, the profit above which it is earned and its rate.
ALTER TABLE SysSalesReps ADD COLUMN EarnComm TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT;
ALTER TABLE SysSalesReps ADD COLUMN BaseLimit NUMERIC NOT NULL DEFAULT 0;
ALTER TABLE SysSalesReps ADD COLUMN TargetPerc NUMERIC NOT NULL DEFAULT 0;
