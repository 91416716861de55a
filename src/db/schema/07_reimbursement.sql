-- Reimbursement forms (filled and approved by the suite), their payment
-- confirmation slips and the attachments of their lines.
CREATE TABLE 财务科目 (
    科目代号 VARCHAR(40) PRIMARY KEY,
    科目名称 TEXT
);

CREATE TABLE 报销单表 (
    报销单ID ID_KEY,
    报销单编号 VARCHAR(40),
    报销单类型 TEXT,
    部门代号 VARCHAR(40),
    部门类别编号 TEXT,
    付款方式 VARCHAR(40),
    报销日期 DATETIME,
    报批日期 DATETIME,
    审批日期 DATETIME,
    审批通过 INTEGER DEFAULT 0,
    作废日期 DATETIME,
    流水号 INTEGER,
    报销费用类别 TEXT,
    报销类型 TEXT,
    制单人 TEXT,
    报销人 TEXT,
    发卡银行 TEXT,
    银行卡种类 TEXT,
    银行卡号 TEXT,
    对方单位名称 TEXT,
    对方帐号 TEXT,
    对方银行 TEXT,
    外部对应科目 TEXT,
    凭证编号 VARCHAR(40),
    凭证流水号 INTEGER,
    凭证打印日期 DATETIME,
    财务支付确认日期 DATETIME,
    报销支付单编号 VARCHAR(40),
    出纳退回 INTEGER DEFAULT 0 NOT NULL,
    出纳退回原因 TEXT,
    出纳 TEXT,
    出纳退回日期 DATETIME,
    上传日期 DATETIME,
    上传人 TEXT
);
-- Unique among the numbered forms; forms without a number are many.
CREATE UNIQUE INDEX ux_报销单_凭证编号 ON 报销单表 (凭证编号) WHERE 凭证编号 IS NOT NULL;
CREATE INDEX ix_报销单_编号 ON 报销单表 (报销单编号);
-- The pending lists: holds every column their filter reads, so the pending keys
-- are found from the index alone, however large the table, and in key order
-- (a method's unpaid forms), so that their rows and lines are read in the
-- order they are stored.
CREATE INDEX ix_报销单_待付 ON 报销单表 (付款方式, 财务支付确认日期, 报销单ID, 报销日期, 审批日期,
    审批通过, 出纳退回, 报销单类型, 部门代号);
CREATE INDEX ix_报销单_部门 ON 报销单表 (部门代号);
CREATE INDEX ix_报销单_支付单 ON 报销单表 (报销支付单编号);
CREATE INDEX ix_报销单_凭证流水号 ON 报销单表 (凭证流水号);

CREATE TABLE 报销单明细 (
    ID ID_KEY,
    报销单ID INTEGER NOT NULL,
    科目代号 VARCHAR(40),
    应税科目 TEXT,
    摘要 TEXT,
    金额 MONEY,
    税额 MONEY
);
-- Holds the amounts, so a form's sums are read from the index alone.
CREATE INDEX ix_报销单明细_报销单 ON 报销单明细 (报销单ID, ID, 金额, 税额);

CREATE TABLE 合同付款记录 (
    ID ID_KEY,
    合同编号 TEXT,
    付款金额 MONEY,
    凭证编号 VARCHAR(40),
    支付确认单编号 VARCHAR(40)
);
CREATE INDEX ix_合同付款_凭证 ON 合同付款记录 (凭证编号);

CREATE TABLE 分摊单表 (
    分摊单编号 VARCHAR(40) PRIMARY KEY,
    报销单ID INTEGER NOT NULL
);
CREATE INDEX ix_分摊单_报销单 ON 分摊单表 (报销单ID);

CREATE TABLE 分摊单明细表 (
    ID ID_KEY,
    分摊单编号 VARCHAR(40) NOT NULL,
    报销单编号 VARCHAR(40),
    部门代号 VARCHAR(40),
    金额 MONEY
);
CREATE INDEX ix_分摊单明细_分摊单 ON 分摊单明细表 (分摊单编号);

CREATE TABLE 报销支付确认单 (
    ID ID_KEY,
    报销支付单编号 VARCHAR(60) NOT NULL,
    流水号 INTEGER NOT NULL,
    支付日期 DATETIME,
    确认人 TEXT,
    支付方式 VARCHAR(20),
    金额 MONEY
);
CREATE UNIQUE INDEX ux_报销支付确认单_编号 ON 报销支付确认单 (报销支付单编号);
CREATE INDEX ix_报销支付确认单_方式 ON 报销支付确认单 (支付方式, 支付日期);

CREATE TABLE 报销支付确认清单 (
    ID ID_KEY,
    报销支付单编号 VARCHAR(60) NOT NULL,
    凭证编号 VARCHAR(40),
    银行 TEXT,
    卡号 TEXT,
    姓名 TEXT,
    单位 TEXT,
    金额 MONEY,
    支票号码 TEXT,
    用途 TEXT
);
CREATE INDEX ix_报销支付确认清单_单 ON 报销支付确认清单 (报销支付单编号);
CREATE INDEX ix_报销支付确认清单_凭证 ON 报销支付确认清单 (凭证编号);

CREATE TABLE 报销附件 (
    ID ID_KEY,
    报销单明细ID INTEGER NOT NULL,
    附件类型 TEXT,
    项目 TEXT,
    品名 TEXT,
    型号 TEXT,
    签报号 TEXT,
    数量 NUMERIC(19,4),
    单价 MONEY,
    金额 MONEY,
    附件数量 INTEGER DEFAULT 0,
    票据编号 TEXT,
    合同编号 TEXT,
    备注 TEXT,
    出票单位 TEXT,
    采购单编号 TEXT,
    采购清单ID TEXT,
    CzyDH TEXT,
    updatedate DATETIME
);
CREATE INDEX ix_报销附件_明细 ON 报销附件 (报销单明细ID);

CREATE TABLE 报销附件图片 (
    ID ID_KEY,
    附件ID INTEGER NOT NULL,
    J图片 BLOB,
    J图标 BLOB,
    后缀 VARCHAR(20)
);
CREATE INDEX ix_报销附件图片_附件 ON 报销附件图片 (附件ID);
