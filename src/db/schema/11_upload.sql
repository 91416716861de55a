-- The accounting package's mapping tables, kept by the suite's settings and only
-- read by the desk. The keys are indexed but not unique: the suite's database may
-- hold a key twice, which the line builders refuse by name.

-- A department of the suite mapped to the package's company and department.
CREATE TABLE 财务部门第三方软件对照表 (
    ID ID_KEY,
    MIS部门代号 VARCHAR(40),
    对应部门代号 TEXT,
    对应部门名称 TEXT,
    对应公司 TEXT,
    对应公司代码 TEXT,
    银行科目代号 TEXT,
    银行科目名称 TEXT,
    现金科目代号 TEXT,
    现金科目名称 TEXT
);
CREATE INDEX ix_财务部门第三方软件对照表_部门 ON 财务部门第三方软件对照表 (MIS部门代号);

-- A collection method mapped to the package's voucher type and debit account.
CREATE TABLE 财务部门对应第三方收款类型 (
    ID ID_KEY,
    收款方式 VARCHAR(40),
    对应凭证类型 TEXT,
    借方科目 TEXT
);
CREATE INDEX ix_财务部门对应第三方收款类型_方式 ON 财务部门对应第三方收款类型 (收款方式);

-- The departments set up as management offices for the upload.
CREATE TABLE 设置管理处 (
    ID ID_KEY,
    对应部门代号 VARCHAR(40),
    gyd_dh TEXT
);
CREATE INDEX ix_设置管理处_部门 ON 设置管理处 (对应部门代号);

-- A ledger account of one department mapped to the package's account.
CREATE TABLE 财务科目第三方软件对照表 (
    ID ID_KEY,
    科目代号 VARCHAR(40),
    MIS部门代号 VARCHAR(40),
    第三方科目代号 TEXT,
    第三方科目名称 TEXT,
    itemid TEXT,
    dealerid TEXT
);
CREATE INDEX ix_财务科目第三方软件对照表_科目 ON 财务科目第三方软件对照表 (科目代号, MIS部门代号);

-- The package's dimension classes that can stand as second dimension.
CREATE TABLE 财务部门对应第三方核算项目 (
    ID ID_KEY,
    核算项目2 TEXT
);

-- The values of the second-dimension classes, per company of the package.
CREATE TABLE 财务部门对应第三方核算项目2详细 (
    ID ID_KEY,
    核算项目2 TEXT,
    编码2 TEXT,
    名称2 TEXT,
    对应公司代码 VARCHAR(40),
    方向 TEXT
);
CREATE INDEX ix_财务部门对应第三方核算项目2详细_公司 ON 财务部门对应第三方核算项目2详细 (对应公司代码);
