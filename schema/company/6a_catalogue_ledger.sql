-- What the line-discount, price-change, gross-profit, credit-note, debtor,
-- creditor, cash-office, ledger and lay-bye reports read: the item's
-- category column, the creditor transaction's own columns, the code,
-- sales-rep, debtor and category masters, the cash-office tills and the
-- lay-bye headers.

CREATE INDEX IX_CRDTxans_CO_TranDate ON CRDTxans (CO, TranDate);

-- Coded lists of the company: POSCNR credit-note reasons, POSCPC cash-office payout codes, ...
CREATE TABLE SysCodeMaster (
  RecID       INTEGER PRIMARY KEY,
  CO          TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  CodeType    TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Code        TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTODate     TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOTime     TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOUser     TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOMacID    TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_SysCodeMaster_CO_CodeType_Code ON SysCodeMaster (CO, CodeType, Code);

CREATE TABLE SysSalesReps (
  RecID    INTEGER PRIMARY KEY,
  CO       TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Branch   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  RepCode  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  RepName  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTODate  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOTime  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOUser  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOMacID TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  -- The commission terms of a sales rep, for the sales-rep summary: whether the
  -- rep earns commission, the profit above which it is earned and its rate.
  [EarnComm] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BaseLimit] NUMERIC NOT NULL DEFAULT 0,
  [TargetPerc] NUMERIC NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_SysSalesReps_CO_Branch_RepCode ON SysSalesReps (CO, Branch, RepCode);

CREATE TABLE DEBMaster (
  RecID     INTEGER PRIMARY KEY,
  CO        TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Branch    TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Account   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Name      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Telephone TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTODate   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOTime   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOUser   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOMacID  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  -- The debtor values that a recurring invoice copies: main account and type,
  -- addresses, contact numbers, VAT number and the payment term (TermFromValue
  -- days, counted from the end of the month when TermFromType is "S").
  [MainAccount] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DebtorType] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [PostAddress1] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [PostAddress2] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [PostAddress3] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [PostAddress4] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BusAddress1] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BusAddress2] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BusAddress3] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BusAddress4] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Contact] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Telephone2] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [CellPhone] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Fax] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [VATNumber] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TermFromValue] INTEGER NOT NULL DEFAULT 0,
  [TermFromType] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TermFrom] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [MonthEnd] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_DEBMaster_CO_Branch_Account ON DEBMaster (CO, Branch, Account);

-- Item category 0 ("Food" on the item).
CREATE TABLE STKCategory0 (
  RecID       INTEGER PRIMARY KEY,
  CO          TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Category0   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Description TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_STKCategory0_CO_Category0 ON STKCategory0 (CO, Category0);

-- The cash-office tills of a branch.
CREATE TABLE POSCOFTillMst (
  RecID     INTEGER PRIMARY KEY,
  CO        TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Branch    TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  COFTillNo TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Name      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTODate   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOTime   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOUser   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOMacID  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_POSCOFTillMst_CO_Branch_COFTillNo ON POSCOFTillMst (CO, Branch, COFTillNo);

-- Lay-byes, one row per lay-bye document (its lines are POSLBDetail rows of
-- the same CO, Branch, TxTp and DocNo). Status: "O" open, "C" completed
-- (paid and collected), "X" cancelled, "E" expired. Paid is the deposit and
-- every payment since; Balance = TotalIncl - Paid.
CREATE TABLE POSLBHeader (
  RecID        INTEGER PRIMARY KEY,
  CO           TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Branch       TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  TxTp         TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DocNo        TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  TillNo       TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Account      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Name         TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Telephone    TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  TranDate     TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  ExpiryDate   TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Status       TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  TotalExcl    NUMERIC NOT NULL DEFAULT 0,
  TotalVAT     NUMERIC NOT NULL DEFAULT 0,
  TotalIncl    NUMERIC NOT NULL DEFAULT 0,
  Deposit      NUMERIC NOT NULL DEFAULT 0,
  Paid         NUMERIC NOT NULL DEFAULT 0,
  Balance      NUMERIC NOT NULL DEFAULT 0,
  LastPayDate  TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  SourceBranch TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTODate      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOTime      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOUser      TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  DTOMacID     TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_POSLBHeader_CO_Branch_TxTp_DocNo ON POSLBHeader (CO, Branch, TxTp, DocNo);
CREATE INDEX IX_POSLBHeader_CO_Branch_TranDate ON POSLBHeader (CO, Branch, TranDate);
