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
