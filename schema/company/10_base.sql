-- Base tables of the company database: the database's own version.

CREATE TABLE SYSDBConfig (
  RecID INTEGER PRIMARY KEY,
  DBVersion TEXT NOT NULL DEFAULT '' COLLATE QNLTEXT
);
