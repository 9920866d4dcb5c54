-- Tables of the record writers, the ledger posting and the kit costs.
-- Generated from the writers' column tables (src/writers); do not edit by hand:
-- QNL_WRITE_SCHEMA=1 test_writers --gtest_filter='WriterSchema.*' rewrites it.

CREATE TABLE TempGLGSplits (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [GLSplitNo] INTEGER NOT NULL DEFAULT 0,
  [GLAccNo] INTEGER NOT NULL DEFAULT 0,
  [Amount] NUMERIC NOT NULL DEFAULT 0,
  [VATAmount] NUMERIC NOT NULL DEFAULT 0,
  [Details] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX IX_TempGLGSplits_CO_GLSplitNo ON TempGLGSplits ([CO], [GLSplitNo]);
