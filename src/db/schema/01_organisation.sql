-- Staff, posts, departments, rights and business settings of the suite.
CREATE TABLE 职能部门类别 (
    部门类别代号 TEXT PRIMARY KEY,
    部门类别名称 TEXT
);

CREATE TABLE 职能部门new (
    职能部门编号 TEXT PRIMARY KEY,
    职能部门名称 TEXT,
    职能部门类别代号 TEXT,
    序号 INTEGER,
    显示协调位置 INTEGER,
    起始日期 DATETIME,
    终止日期 DATETIME,
    发票领用 INTEGER DEFAULT 0,
    帐号 TEXT
);
CREATE INDEX ix_部门_类别 ON 职能部门new (职能部门类别代号);

CREATE TABLE 岗位类别 (
    岗位类别编号 TEXT PRIMARY KEY,
    岗位类别名称 TEXT
);

CREATE TABLE 员工档案 (
    工号 TEXT PRIMARY KEY,
    姓名 TEXT,
    帐号密码 TEXT,
    离职日期 DATETIME,
    员工类别 TEXT,
    身份证号码 TEXT
);

CREATE TABLE 岗位信息new (
    岗位代号 TEXT PRIMARY KEY,
    岗位名称 TEXT,
    职能部门代号 TEXT,
    岗位类别代号 TEXT,
    工号 TEXT,
    终止日期 DATETIME
);
CREATE INDEX ix_岗位_部门 ON 岗位信息new (职能部门代号);

CREATE TABLE 岗位员工new (
    ID ID_KEY,
    员工代号 TEXT NOT NULL,
    岗位代号 TEXT NOT NULL,
    主要岗位 INTEGER DEFAULT 0,
    入岗日期 DATETIME,
    离岗日期 DATETIME
);
CREATE INDEX ix_岗位员工_员工 ON 岗位员工new (员工代号);
CREATE INDEX ix_岗位员工_岗位 ON 岗位员工new (岗位代号);

CREATE TABLE 岗位权限设置 (
    ID ID_KEY,
    组代号 TEXT NOT NULL,
    岗位代号 TEXT NOT NULL,
    授权 INTEGER DEFAULT 1
);
CREATE INDEX ix_岗位权限_岗位 ON 岗位权限设置 (岗位代号);

CREATE TABLE GroupPrivilege (
    ID ID_KEY,
    GroupID TEXT NOT NULL,
    FormName TEXT,
    Popedom INTEGER
);
CREATE INDEX ix_GroupPrivilege_Group ON GroupPrivilege (GroupID);

CREATE TABLE SystemSetup (
    Code TEXT PRIMARY KEY,
    Value TEXT
);
