-- Salary and bonus payment. The suite's payroll programs fill the sheets, their
-- types, lines and pay items, and the special rights; the desk writes the
-- payments, payouts and stored bank cards, and stamps the sheets it paid.
CREATE TABLE 专项审核权限表 (
    ID ID_KEY,
    类型 TEXT,
    部门代号 VARCHAR(40),
    岗位代号 VARCHAR(40)
);
CREATE INDEX ix_专项审核_岗位 ON 专项审核权限表 (部门代号, 岗位代号);

CREATE TABLE 工资单类型 (
    类型编号 VARCHAR(40) PRIMARY KEY,
    类型名称 TEXT
);

CREATE TABLE 工资单 (
    工资单编号 VARCHAR(40) PRIMARY KEY,
    工资单类别编号 VARCHAR(40),
    年月 VARCHAR(20),
    发放日期 VARCHAR(20),
    金额 MONEY,
    实发金额 MONEY,
    已报税 FLAG,
    代缴所得税 MONEY,
    提交财务日期 DATETIME,
    审批通过 FLAG DEFAULT 0,
    审批日期 DATETIME,
    财务处理 FLAG DEFAULT 0,
    财务处理日期 DATETIME,
    支付表编号 VARCHAR(40)
);
CREATE INDEX ix_工资单_财务处理 ON 工资单 (财务处理, 审批通过);
CREATE INDEX ix_工资单_类别 ON 工资单 (工资单类别编号);
CREATE INDEX ix_工资单_支付表 ON 工资单 (支付表编号);

CREATE TABLE 工资单明细 (
    ID ID_KEY,
    工资单编号 VARCHAR(40) NOT NULL,
    员工编号 VARCHAR(40),
    应发金额 MONEY,
    实发金额 MONEY,
    入卡金额 MONEY,
    全部入卡 FLAG,
    卡号 TEXT
);
CREATE INDEX ix_工资单明细_工资单 ON 工资单明细 (工资单编号, 员工编号);
CREATE INDEX ix_工资单明细_员工 ON 工资单明细 (员工编号);

CREATE TABLE 工资支付表 (
    ID ID_KEY,
    编号 VARCHAR(40) NOT NULL,
    生成日期 DATETIME,
    支付日期 DATETIME,
    总金额 MONEY,
    支付人 TEXT,
    流水号 INTEGER
);
CREATE UNIQUE INDEX ux_工资支付表_编号 ON 工资支付表 (编号);
CREATE INDEX ix_工资支付表_生成日期 ON 工资支付表 (生成日期);

CREATE TABLE 工资支付入卡表 (
    ID ID_KEY,
    支付表编号 VARCHAR(40) NOT NULL,
    员工编号 VARCHAR(40),
    姓名 TEXT,
    卡号 TEXT,
    入卡金额 MONEY
);
CREATE INDEX ix_工资支付入卡_支付表 ON 工资支付入卡表 (支付表编号, ID);

CREATE TABLE 工资支付现金表 (
    ID ID_KEY,
    支付表编号 VARCHAR(40) NOT NULL,
    员工编号 VARCHAR(40),
    姓名 TEXT,
    金额 MONEY
);
CREATE INDEX ix_工资支付现金_支付表 ON 工资支付现金表 (支付表编号, ID);

CREATE TABLE 工资项目 (
    项目编号 VARCHAR(40) PRIMARY KEY,
    项目名称 TEXT
);

CREATE TABLE 奖金单 (
    编号 VARCHAR(40) PRIMARY KEY,
    标题 TEXT,
    制单部门 VARCHAR(40),
    日期 DATETIME,
    总金额 MONEY,
    总人数 INTEGER,
    奖金项目 VARCHAR(40),
    计税方式 TEXT,
    额度 MONEY,
    基数 MONEY,
    预算 FLAG,
    预算部门 VARCHAR(40),
    所在部门预算 FLAG,
    预算科目 VARCHAR(40),
    审批日期 DATETIME,
    同意 FLAG DEFAULT 0,
    退回 FLAG DEFAULT 0,
    财务发放日期 DATETIME
);
CREATE INDEX ix_奖金单_待付 ON 奖金单 (财务发放日期, 同意, 退回);

CREATE TABLE 奖金单详细 (
    ID ID_KEY,
    奖金单编号 VARCHAR(40) NOT NULL,
    员工编号 VARCHAR(40),
    姓名 TEXT,
    岗位编号 VARCHAR(40),
    岗位名称 TEXT,
    部门编号 VARCHAR(40),
    部门名称 TEXT,
    金额 MONEY
);
CREATE INDEX ix_奖金单详细_奖金单 ON 奖金单详细 (奖金单编号, 员工编号);
CREATE INDEX ix_奖金单详细_员工 ON 奖金单详细 (员工编号);

CREATE TABLE 银行卡设置 (
    ID ID_KEY,
    员工编号 VARCHAR(40),
    银行 TEXT,
    卡号 TEXT
);
CREATE INDEX ix_银行卡设置_员工 ON 银行卡设置 (员工编号, ID);

CREATE TABLE 奖金出纳记录 (
    ID ID_KEY,
    发放编号 VARCHAR(40) NOT NULL,
    发放日期 DATETIME,
    经办人 TEXT,
    支付方式 TEXT,
    流水号 INTEGER
);
CREATE UNIQUE INDEX ux_奖金出纳记录_发放编号 ON 奖金出纳记录 (发放编号);
CREATE INDEX ix_奖金出纳记录_发放日期 ON 奖金出纳记录 (发放日期);

CREATE TABLE 奖金出纳记录详细 (
    ID ID_KEY,
    发放编号 VARCHAR(40) NOT NULL,
    奖金单编号 VARCHAR(40)
);
CREATE INDEX ix_奖金出纳详细_发放编号 ON 奖金出纳记录详细 (发放编号);
CREATE INDEX ix_奖金出纳详细_奖金单 ON 奖金出纳记录详细 (奖金单编号);

CREATE TABLE 奖金出纳记录清单 (
    ID ID_KEY,
    发放编号 VARCHAR(40) NOT NULL,
    员工编号 VARCHAR(40),
    姓名 TEXT,
    金额 MONEY,
    银行 TEXT,
    卡号 TEXT
);
CREATE INDEX ix_奖金出纳清单_发放编号 ON 奖金出纳记录清单 (发放编号);
CREATE INDEX ix_奖金出纳清单_员工 ON 奖金出纳记录清单 (员工编号);
