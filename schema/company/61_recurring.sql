-- The debtors' recurring invoice templates and the kits that recurring
-- invoices sell, with the item columns the invoice lines copy (the debtor
-- columns they read are added in 6b_recurring_debtors.sql, after DEBMaster).

-- A recurring invoice template: Frequency "W" (DayNo 1 = Monday .. 7), "M"
-- (DayNo = day of the month), anything else every day.
CREATE TABLE DEBRecureHdr (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Account] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Name] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DocNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [VATIndicator] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Frequency] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DayNo] INTEGER NOT NULL DEFAULT 0,
  [AutoGenerate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Status] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTODate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOTime] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOUser] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOMacID] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_DEBRecureHdr_CO_Branch_Account_DocNo ON DEBRecureHdr ([CO], [Branch], [Account], [DocNo]);

CREATE TABLE DEBRecureDetl (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Account] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DocNo] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [LineNo] INTEGER NOT NULL DEFAULT 0,
  [StockCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [LinkCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [StockType] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Quantity] NUMERIC NOT NULL DEFAULT 0,
  [LinkQty] NUMERIC NOT NULL DEFAULT 0,
  [Price] NUMERIC NOT NULL DEFAULT 0,
  [PriceExcl] NUMERIC NOT NULL DEFAULT 0,
  [PriceIncl] NUMERIC NOT NULL DEFAULT 0,
  [LineVAT] NUMERIC NOT NULL DEFAULT 0,
  [LineTotal] NUMERIC NOT NULL DEFAULT 0,
  [LineTotalExcl] NUMERIC NOT NULL DEFAULT 0,
  [LineTotalIncl] NUMERIC NOT NULL DEFAULT 0,
  [VATCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [VATRate] NUMERIC NOT NULL DEFAULT 0,
  [Description1] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Description2] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE INDEX IX_DEBRecureDetl_Template ON DEBRecureDetl ([CO], [Branch], [Account], [DocNo], [LineNo]);

-- The components of a branch's kit items.
CREATE TABLE STKKitMaster (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [StockCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [KitStockCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [KitLinkCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [KitQty] NUMERIC NOT NULL DEFAULT 0,
  [KitUnits] INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_STKKitMaster_CO_Branch_StockCode ON STKKitMaster ([CO], [Branch], [StockCode], [KitStockCode]);

-- A kit's sales per day (the upsert of the recurring invoices assumes the key).
CREATE TABLE STKKitSales (
  RecID INTEGER PRIMARY KEY,
  [CO] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Branch] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [StockCode] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [Period] INTEGER NOT NULL DEFAULT 0,
  [DayNo] INTEGER NOT NULL DEFAULT 0,
  [SaleQty] NUMERIC NOT NULL DEFAULT 0,
  [SaleCostEx] NUMERIC NOT NULL DEFAULT 0,
  [SaleExcl] NUMERIC NOT NULL DEFAULT 0,
  [RebateExcl] NUMERIC NOT NULL DEFAULT 0,
  [ReturnQty] NUMERIC NOT NULL DEFAULT 0,
  [ReturnCostEx] NUMERIC NOT NULL DEFAULT 0,
  [ReturnExcl] NUMERIC NOT NULL DEFAULT 0,
  [ReturnRebate] NUMERIC NOT NULL DEFAULT 0,
  [DTODate] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOTime] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOUser] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  [DTOMacID] TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX UX_STKKitSales_Key ON STKKitSales ([CO], [Branch], [StockCode], [Period], [DayNo]);

-- The mark of a recurring invoice: its template (Account and BaseRef, BaseType
-- "DEBRIN") and the day it fell due (EODDate). The step looks it up before it
-- invoices a template, so no template is invoiced twice for one due day.
CREATE INDEX IX_DOCHeader_Recurring ON DOCHeader ([CO], [Branch], [Account], [BaseType], [BaseRef], [EODDate]);
