-- Voucher layouts, designed by the suite's layout designer and read by the
-- voucher windows: the paper (mm), its ruled lines, fixed texts and keyed field
-- slots. The layout with the lowest ID is the one printed.
CREATE TABLE 凭证自定义格式 (
    ID ID_KEY,
    格式代号 TEXT,
    格式名称 TEXT,
    高 NUMERIC(19,4),
    宽 NUMERIC(19,4)
);

CREATE TABLE 凭证自定义格式线 (
    ID ID_KEY,
    格式ID INTEGER NOT NULL,
    X1 NUMERIC(19,4),
    Y1 NUMERIC(19,4),
    X2 NUMERIC(19,4),
    Y2 NUMERIC(19,4),
    W INTEGER
);
CREATE INDEX ix_凭证自定义格式线_格式 ON 凭证自定义格式线 (格式ID);

CREATE TABLE 凭证自定义格式文字 (
    ID ID_KEY,
    格式ID INTEGER NOT NULL,
    内容 TEXT,
    L NUMERIC(19,4),
    T NUMERIC(19,4),
    字体 TEXT,
    字号 NUMERIC(19,4),
    粗体 FLAG DEFAULT 0
);
CREATE INDEX ix_凭证自定义格式文字_格式 ON 凭证自定义格式文字 (格式ID);

CREATE TABLE 凭证自定义格式内容 (
    ID ID_KEY,
    格式ID INTEGER NOT NULL,
    内容 TEXT,
    L NUMERIC(19,4),
    T NUMERIC(19,4),
    W NUMERIC(19,4),
    行 INTEGER,
    字体 TEXT,
    字号 NUMERIC(19,4),
    粗体 FLAG DEFAULT 0
);
CREATE INDEX ix_凭证自定义格式内容_格式 ON 凭证自定义格式内容 (格式ID);

-- One approval step of a reimbursement form, written by the approval program;
-- a step without 审批日期 is not approved yet.
CREATE TABLE 报销单审批 (
    ID ID_KEY,
    报销单ID INTEGER NOT NULL,
    审批环节序号 INTEGER,
    审批日期 DATETIME,
    部门代号 TEXT,
    岗位代号 TEXT
);
CREATE INDEX ix_报销单审批_报销单 ON 报销单审批 (报销单ID);

-- The debit and credit lines of an income voucher, written by the billing side.
CREATE TABLE 收入凭证明细 (
    ID ID_KEY,
    凭证ID INTEGER NOT NULL,
    摘要 TEXT,
    科目代号 TEXT,
    科目名称 TEXT,
    借方金额 MONEY,
    贷方金额 MONEY
);
CREATE INDEX ix_收入凭证明细_凭证 ON 收入凭证明细 (凭证ID);
