-- The first departments, posts, employees and rights of an office on a database
-- whose tables were just made by "finance-desk --create-schema" (on the suite's
-- own SQL Server database the suite's administration keeps these tables).
-- Change the codes, names and passwords to the office's own before running it:
--   psql "host=... dbname=... user=..." -v ON_ERROR_STOP=1 -1 -f scripts/first-office.sql
--   sqlite3 finance.db < scripts/first-office.sql
-- Each employee's password is stored as typed (the suite's tables keep log-in
-- passwords in plain text): give each one a password of its own.

-- Department categories and departments (职能部门new), with the department tree
-- (上级部门new: each department's parent from a day on; the top has none).
INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('01', '职能部门');
INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('02', '管理处');
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('01', '公司本部', '01', 1, '2026-01-01', 0);
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('02', '财务部', '01', 2, '2026-01-01', 0);
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('11', '第一管理处', '02', 11, '2026-01-01', 1);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('01', NULL, '2026-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('02', '01', '2026-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('11', '01', '2026-01-01');

-- Post categories and posts (岗位信息new: the post's department and category,
-- and the employee recorded as its holder).
INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('01', '管理岗');
INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('02', '财务岗');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 工号) VALUES ('CW01', '财务经理', '02', '02', '2001');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 工号) VALUES ('CW02', '出纳', '02', '02', '2002');

-- Employees (员工档案: 工号 is what they type at the log-in, 帐号密码 their
-- password) and who holds which post (岗位员工new: 主要岗位 1 for the main post;
-- a post is held while 离岗日期 is empty, an employee employed while 离职日期 is).
INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('2001', '王经理', 'Change-me-2001');
INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('2002', '李出纳', 'Change-me-2002');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期) VALUES ('2001', 'CW01', 1, '2026-01-01');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期) VALUES ('2002', 'CW02', 1, '2026-01-01');

-- Rights: a permission group (GroupPrivilege) enables the menu entries it names
-- (FormName; Popedom 1 enables, 0 disables), the menu group's own name included
-- (票据管理, 财务处理C, 统计报表CW, 设置): an entry whose group is not enabled
-- cannot be reached. 岗位权限设置 grants groups to posts (授权 1).
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据管理', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据入库', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据领用', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据簿共用设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据核销', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '税务注销', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '财务处理C', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '报销支付确认', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '报销支付清单', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '收入凭证审核', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '封帐及解封', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '薪资支付确认', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '奖金财务处理', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '财务凭证上传', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '统计报表CW', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据使用情况', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '管理处现有票据查询', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据库存情况统计', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '部门票据领用汇总', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '支付确认清单查询和打印', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '税控机设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('FULL', '票据管理人员设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '财务处理C', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '报销支付确认', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '报销支付清单', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '薪资支付确认', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '奖金财务处理', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '统计报表CW', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('CASH', '支付确认清单查询和打印', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('FULL', 'CW01', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('CASH', 'CW02', 1);

-- The special right to pay salaries (薪资支付确认 opens only for such a post).
INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('工资支付', '02', 'CW02');
