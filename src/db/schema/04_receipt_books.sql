-- Receipt books in stock: one row per book (a numbered range of receipts of one
-- receipt type) owned by a receipt-manager group.
CREATE TABLE 票据入库单 (
    ID ID_KEY,
    管理人ID INTEGER,
    入库单编号 TEXT NOT NULL,
    票据类型编号 TEXT,
    份数 INTEGER,
    起始编号 TEXT,
    终止编号 TEXT,
    入库时间 DATETIME,
    状态 TEXT,
    税控机编号 TEXT,
    税控 INTEGER DEFAULT 0,
    流水号 INTEGER,
    备注 TEXT,
    使用 INTEGER DEFAULT 0,
    税务注销日期 DATETIME
);
CREATE UNIQUE INDEX ux_票据入库单_编号 ON 票据入库单 (入库单编号);
CREATE INDEX ix_票据入库单_组 ON 票据入库单 (管理人ID, 状态);
CREATE INDEX ix_票据入库单_类型 ON 票据入库单 (票据类型编号);
CREATE INDEX ix_票据入库单_状态 ON 票据入库单 (状态);
CREATE INDEX ix_票据入库单_税控机 ON 票据入库单 (税控机编号);
CREATE INDEX ix_票据入库单_流水号 ON 票据入库单 (流水号);
CREATE INDEX ix_票据入库单_入库时间 ON 票据入库单 (入库时间);

-- One row per receipt number of a book. Stock-in writes the number and the face
-- value; the charging side of the suite fills the issue, collection, exchange and
-- refund columns; requisition and write-off set the issue, void and write-off ones.
CREATE TABLE 票据 (
    ID ID_KEY,
    入库单编号 TEXT NOT NULL,
    票据编号 TEXT NOT NULL,
    金额 MONEY,
    开票日期 DATETIME,
    开票部门编号 TEXT,
    开票人 TEXT,
    付款人 TEXT,
    收款日期 DATETIME,
    收款人 TEXT,
    预开 FLAG DEFAULT 0,
    收款凭证编号 TEXT,
    内换日期 DATETIME,
    内换凭证编号 TEXT,
    退票日期 DATETIME,
    退票凭证编号 TEXT,
    税额凭证编号 TEXT,
    作废日期 DATETIME,
    作废原因 TEXT,
    核销日期 DATETIME,
    核销人 TEXT
);
CREATE UNIQUE INDEX ux_票据_编号 ON 票据 (入库单编号, 票据编号);
CREATE INDEX ix_票据_收款凭证 ON 票据 (收款凭证编号);
CREATE INDEX ix_票据_内换凭证 ON 票据 (内换凭证编号);
CREATE INDEX ix_票据_退票凭证 ON 票据 (退票凭证编号);
CREATE INDEX ix_票据_税额凭证 ON 票据 (税额凭证编号);
CREATE INDEX ix_票据_票据编号 ON 票据 (票据编号);

-- A requisition: books handed from a group's stock to a department and recipient.
CREATE TABLE 票据领用记录 (
    ID ID_KEY,
    票据领用记录编号 TEXT NOT NULL,
    流水号 INTEGER,
    管理人ID INTEGER,
    领用日期 DATETIME,
    领用部门代号 TEXT,
    领用人代号 TEXT,
    领用数量 INTEGER,
    领用票面金额合计 MONEY,
    领用时核销 FLAG DEFAULT 0
);
CREATE UNIQUE INDEX ux_票据领用记录_编号 ON 票据领用记录 (票据领用记录编号);
CREATE INDEX ix_票据领用记录_组 ON 票据领用记录 (管理人ID, 领用日期);
CREATE INDEX ix_票据领用记录_部门 ON 票据领用记录 (领用部门代号);
CREATE INDEX ix_票据领用记录_流水号 ON 票据领用记录 (流水号);

-- One line per book of a requisition; open while 归还日期 is empty.
CREATE TABLE 票据领用清单 (
    ID ID_KEY,
    领用记录编号 TEXT NOT NULL,
    入库单编号 TEXT NOT NULL,
    领用份数 INTEGER,
    起始编号 TEXT,
    金额 MONEY,
    核销日期 DATETIME,
    归还日期 DATETIME,
    开票份数 INTEGER,
    作废份数 INTEGER,
    未用份数 INTEGER
);
CREATE INDEX ix_票据领用清单_记录 ON 票据领用清单 (领用记录编号);
CREATE INDEX ix_票据领用清单_票据本 ON 票据领用清单 (入库单编号);

-- The suite's income vouchers: a collecting department books the money of its
-- receipts under one voucher and submits it to finance for audit.
CREATE TABLE 收入凭证 (
    ID ID_KEY,
    凭证编号 TEXT NOT NULL,
    收款部门编号 TEXT,
    凭证日期 DATETIME,
    收款方式 TEXT,
    制单人 TEXT,
    金额 MONEY,
    转帐 FLAG DEFAULT 0,
    预算转账 FLAG DEFAULT 0,
    交审日期 DATETIME,
    审批日期 DATETIME,
    审批同意 FLAG,
    作废日期 DATETIME,
    上传日期 DATETIME,
    上传人 TEXT,
    外部对应科目 TEXT
);
CREATE UNIQUE INDEX ux_收入凭证_编号 ON 收入凭证 (凭证编号);
CREATE INDEX ix_收入凭证_部门 ON 收入凭证 (收款部门编号, 交审日期);
-- The audit trees read their vouchers from these two alone, newest first: the
-- pending ones (审批日期 empty) and those submitted in a range of days.
CREATE INDEX ix_收入凭证_审批 ON 收入凭证 (审批日期, 交审日期, ID, 收款部门编号, 凭证编号, 金额);
CREATE INDEX ix_收入凭证_交审 ON 收入凭证 (交审日期, ID, 预算转账, 收款部门编号, 凭证编号, 审批日期,
    审批同意);

-- The item lines of an issued receipt, filled by the charging side.
CREATE TABLE 票据开票数据 (
    ID ID_KEY,
    入库单编号 TEXT NOT NULL,
    票据编号 TEXT NOT NULL,
    品名 TEXT,
    规格 TEXT,
    项目 TEXT,
    摘要 TEXT,
    单位 TEXT,
    数量 NUMERIC(19,4),
    单价 NUMERIC(19,4),
    金额 MONEY,
    税额 MONEY,
    科目代号 TEXT
);
CREATE INDEX ix_票据开票数据_票据 ON 票据开票数据 (入库单编号, 票据编号);
