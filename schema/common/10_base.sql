-- Base tables of the common database: stored error messages.

CREATE TABLE vcErrorMessages (
  RecID INTEGER PRIMARY KEY,
  Suite TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  ErrorNo TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Message TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT,
  Comment TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
CREATE UNIQUE INDEX vcErrorMessages_Key ON vcErrorMessages (Suite, ErrorNo);
