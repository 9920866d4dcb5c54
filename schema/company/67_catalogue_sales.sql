-- What the sales, till and store reports read besides the trading tables:
-- the item categories 1 to 4, transaction-type names and selling prices, and
-- the till figures that the cash-up archive keeps. (Departments come with the
-- stock reports' tables, sales reps, codes and category 0 with the ledger
-- reports' tables; the reps' commission terms are in 6b_catalogue_sales.sql.)

-- Item categories 1 to 4 (category 0, the item's Food column, comes with the ledger reports' tables).
CREATE TABLE STKCategory1 (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Category1 TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX STKCategory1_Key ON STKCategory1 (CO, Category1);
CREATE TABLE STKCategory2 (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Category2 TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX STKCategory2_Key ON STKCategory2 (CO, Category2);
CREATE TABLE STKCategory3 (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Category3 TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX STKCategory3_Key ON STKCategory3 (CO, Category3);
CREATE TABLE STKCategory4 (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Category4 TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX STKCategory4_Key ON STKCategory4 (CO, Category4);

-- Names of the transaction types, as the company database keeps them.
CREATE TABLE SYSTxTp (
  RecID INTEGER PRIMARY KEY,
  TxTp TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  TxTpDesc TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX SYSTxTp_Key ON SYSTxTp (TxTp);
