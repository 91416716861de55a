-- Write-offs: one record per posting (a department's books closed under one
-- receipt-manager group), one line per book with its counts at that moment.
CREATE TABLE 票据核销记录 (
    ID ID_KEY,
    管理人ID INTEGER,
    核销记录编号 TEXT NOT NULL,
    核销部门代号 TEXT,
    核销日期 DATETIME,
    核销数量 INTEGER,
    已开数量 INTEGER,
    作废数量 INTEGER,
    未用数 INTEGER,
    预开数量 INTEGER,
    开票金额 MONEY,
    预开金额 MONEY,
    空白作废 FLAG DEFAULT 0,
    预开作废 FLAG DEFAULT 0,
    核销人 TEXT,
    流水号 INTEGER,
    字 TEXT,
    核销说明 TEXT
);
CREATE UNIQUE INDEX ux_票据核销记录_编号 ON 票据核销记录 (核销记录编号);
CREATE INDEX ix_票据核销记录_组 ON 票据核销记录 (管理人ID, 核销日期);
CREATE INDEX ix_票据核销记录_部门 ON 票据核销记录 (核销部门代号);
CREATE INDEX ix_票据核销记录_字 ON 票据核销记录 (字, 流水号);

CREATE TABLE 票据核销 (
    ID ID_KEY,
    核销记录编号 TEXT NOT NULL,
    入库单编号 TEXT NOT NULL,
    核销份数 INTEGER,
    开票份数 INTEGER,
    作废份数 INTEGER,
    未用份数 INTEGER,
    开票金额合计 MONEY,
    预开份数 INTEGER,
    预开金额合计 MONEY
);
CREATE INDEX ix_票据核销_记录 ON 票据核销 (核销记录编号);
CREATE INDEX ix_票据核销_票据本 ON 票据核销 (入库单编号);

-- Tax deregistration of returned, written-off books: one record per posting and
-- one line per book; the book keeps 状态 '核销' and gets 税务注销日期.
CREATE TABLE 票据税务注销记录 (
    ID ID_KEY,
    注销记录编号 TEXT NOT NULL,
    注销日期 DATETIME,
    注销数量 INTEGER,
    注销人 TEXT,
    流水号 INTEGER,
    注销说明 TEXT,
    CzyDH TEXT,
    updatedate DATETIME,
    字 TEXT
);
CREATE UNIQUE INDEX ux_票据税务注销记录_编号 ON 票据税务注销记录 (注销记录编号);
CREATE INDEX ix_票据税务注销记录_日期 ON 票据税务注销记录 (注销日期);
CREATE INDEX ix_票据税务注销记录_字 ON 票据税务注销记录 (字, 流水号);

CREATE TABLE 票据税务注销清单 (
    ID ID_KEY,
    注销记录编号 TEXT NOT NULL,
    入库单编号 TEXT NOT NULL,
    注销份数 INTEGER
);
CREATE INDEX ix_票据税务注销清单_记录 ON 票据税务注销清单 (注销记录编号);
CREATE INDEX ix_票据税务注销清单_票据本 ON 票据税务注销清单 (入库单编号);
