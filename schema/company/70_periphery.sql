-- Saved grid layouts, one per company, user and screen; the layout is the
-- grid's own JSON text.
CREATE TABLE SYSSaveGrids (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  UserCode TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  ScreenID TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  GridSettings TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX SYSSaveGrids_Key ON SYSSaveGrids (CO, UserCode, ScreenID);

-- Saved grid filters; GridID comes from the document-number series UTL/UTLGRD.
-- FilterText holds the filter's criteria as JSON text.
CREATE TABLE SysGridFilter (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  GridID INTEGER NOT NULL DEFAULT 0,
  UserCode TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  FormCode TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  SubKey TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  FilterDesc TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  FilterText BLOB
);
CREATE INDEX SysGridFilter_Form ON SysGridFilter (CO, FormCode, UserCode);

-- Contact people of a debtor account; those with WhatsAppTxans "Y" are
-- offered when a report is sent over the messaging gateway.
CREATE TABLE DEBContacts (
  RecID INTEGER PRIMARY KEY,
  CO TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Branch TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Account TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Name TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Surname TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  CellPhone TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  WhatsAppTxans TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX DEBContacts_Account ON DEBContacts (CO, Branch, Account);
