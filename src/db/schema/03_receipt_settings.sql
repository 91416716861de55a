-- Receipt administration: receipt types and custom receipt formats of the suite,
-- dated parent links of departments, receipt-manager groups with their members,
-- departments and receipt types, tax-control machines and book sharing.
CREATE TABLE 票据类型 (
    票据类型代号 TEXT PRIMARY KEY,
    票据类型 TEXT,
    类别 TEXT,
    无票据编号 INTEGER DEFAULT 0,
    税控 INTEGER DEFAULT 0,
    定额 INTEGER DEFAULT 0,
    面值 MONEY,
    份数 INTEGER,
    品名 INTEGER DEFAULT 0,
    规格 INTEGER DEFAULT 0,
    项目 INTEGER DEFAULT 0,
    摘要 INTEGER DEFAULT 0,
    单位 INTEGER DEFAULT 0,
    数量 INTEGER DEFAULT 0,
    单价 INTEGER DEFAULT 0,
    金额 INTEGER DEFAULT 0
);

CREATE TABLE 票据自定义格式 (
    编号字 TEXT PRIMARY KEY,
    格式名称 TEXT,
    份数 INTEGER,
    票据管理 INTEGER DEFAULT 0
);
CREATE INDEX ix_票据自定义格式_管理 ON 票据自定义格式 (票据管理);

CREATE TABLE 上级部门new (
    ID ID_KEY,
    职能部门编号 TEXT NOT NULL,
    上级部门编号 TEXT,
    起始日期 DATETIME,
    终止日期 DATETIME
);
CREATE INDEX ix_上级部门_部门 ON 上级部门new (职能部门编号, 起始日期);
CREATE INDEX ix_上级部门_上级 ON 上级部门new (上级部门编号);

CREATE TABLE 票据管理人组 (
    管理人ID ID_KEY,
    名称 TEXT NOT NULL
);
CREATE UNIQUE INDEX ux_票据管理人组_名称 ON 票据管理人组 (名称);

CREATE TABLE 票据管理人员 (
    ID ID_KEY,
    管理人ID INTEGER NOT NULL,
    部门 TEXT,
    岗位 TEXT,
    姓名 TEXT,
    开始日期 DATETIME,
    结束日期 DATETIME,
    入库 INTEGER DEFAULT 0,
    领用 INTEGER DEFAULT 0,
    核销 INTEGER DEFAULT 0,
    凭证审核 INTEGER DEFAULT 0
);
CREATE INDEX ix_票据管理人员_组 ON 票据管理人员 (管理人ID);
CREATE INDEX ix_票据管理人员_岗位 ON 票据管理人员 (岗位);

CREATE TABLE 票据管理人管理部门 (
    ID ID_KEY,
    管理人ID INTEGER NOT NULL,
    部门 TEXT
);
CREATE INDEX ix_票据管理人管理部门_组 ON 票据管理人管理部门 (管理人ID);
CREATE INDEX ix_票据管理人管理部门_部门 ON 票据管理人管理部门 (部门);

CREATE TABLE 票据管理人票据类型 (
    ID ID_KEY,
    管理人ID INTEGER NOT NULL,
    票据类型代号 TEXT
);
CREATE INDEX ix_票据管理人票据类型_组 ON 票据管理人票据类型 (管理人ID);
CREATE INDEX ix_票据管理人票据类型_类型 ON 票据管理人票据类型 (票据类型代号);

CREATE TABLE 票据税控机 (
    ID ID_KEY,
    税控机编号 TEXT NOT NULL,
    使用单位 TEXT,
    对应票据类型 TEXT,
    税控码 TEXT,
    税务登记号 TEXT,
    开户银行 TEXT,
    银行帐号 TEXT,
    启用日期 DATETIME,
    终止日期 DATETIME,
    软件名称 TEXT,
    启动后名称 TEXT
);
CREATE UNIQUE INDEX ux_票据税控机_编号 ON 票据税控机 (税控机编号);
CREATE INDEX ix_票据税控机_单位 ON 票据税控机 (使用单位);
CREATE INDEX ix_票据税控机_类型 ON 票据税控机 (对应票据类型);

CREATE TABLE 票据共用设置 (
    ID ID_KEY,
    领用部门编号 TEXT NOT NULL,
    共用部门编号 TEXT NOT NULL
);
CREATE UNIQUE INDEX ux_票据共用设置_部门 ON 票据共用设置 (领用部门编号, 共用部门编号);
CREATE INDEX ix_票据共用设置_共用 ON 票据共用设置 (共用部门编号);
