-- Loyalty platform: the payments of the point-of-sale documents, the loyalty
-- triggers of the replication service and the log of the platform uploads.

CREATE TABLE DOCPayments (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [SourceBranch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TxTp] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DocNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TranDate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [PayCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [VoucherType] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [IDNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Amount] NUMERIC NOT NULL DEFAULT 0
);
CREATE INDEX IX_DOCPayments_CO_SourceBranch_TranDate ON DOCPayments ([CO], [SourceBranch], [TranDate], [DocNo]);

CREATE TABLE SVRVIPTrig (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TxTp] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DocNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Status] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [CreateDate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX IX_SVRVIPTrig_CO_Branch_CreateDate ON SVRVIPTrig ([CO], [Branch], [CreateDate]);

-- One row per upload, written before it is sent. RunDate is the business day
-- the upload stands for. Status: "1" about to be sent (committed first), "9"
-- accepted, "0" not taken (never reached the platform, or refused by it),
-- "2" sent without an answer. A re-run sends only what has no "9" row, and
-- not what a "1" or "2" row holds until an operator sets that row to "0".
CREATE TABLE SysInfinityLogs (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [LogDate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DocNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [TxTp] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [APIRequestbody] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [APIResponse] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [APIErrorMsg] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [APIEndpoint] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [BaseURL] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [XUsername] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [XPassword] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [XPlatformType] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [CardNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [RunDate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Status] TEXT NOT NULL DEFAULT '9' COLLATE QNLTEXT
);
CREATE INDEX IX_SysInfinityLogs_CO_Branch_RunDate ON SysInfinityLogs ([CO], [Branch], [RunDate], [TxTp]);
