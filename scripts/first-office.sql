-- The first departments, posts, employees and rights of an office on a database
-- whose tables were just made by "finance-desk --create-schema" (on the suite's
-- own SQL Server database the suite's administration keeps these tables), and
-- the rows it needs before its first day: receipt types, the upload's settings
-- and mappings, the voucher layout (at the end, each row to change marked EDIT).
-- Change the codes, names and passwords to the office's own before running it,
-- in one transaction, as the tables' owner:
--   psql -h 10.0.0.5 -p 5432 -U finance_owner -d suite -v ON_ERROR_STOP=1 -1 -f scripts/first-office.sql
--   sqlite3 finance.db < scripts/first-office.sql
-- Each employee's password is stored as typed (the suite's tables keep log-in
-- passwords in plain text): give each one a password of its own.

-- Department categories and departments (职能部门new), with the department tree
-- (上级部门new: each department's parent from a day on; the top has none).
-- EDIT: the office's departments, codes and first day.
INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('01', '职能部门');
INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('02', '管理处');
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('01', '公司本部', '01', 1, '2026-01-01', 0);
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('02', '财务部', '01', 2, '2026-01-01', 0);
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 序号, 起始日期, 发票领用) VALUES ('11', '第一管理处', '02', 11, '2026-01-01', 1);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('01', NULL, '2026-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('02', '01', '2026-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('11', '01', '2026-01-01');

-- Post categories and posts (岗位信息new: the post's department and category,
-- and the employee recorded as its holder). Receipt books are issued only to
-- an employee holding a post of the department that takes them: each
-- management office that requisitions books needs a post and its holder.
-- EDIT: the office's posts.
INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('01', '管理岗');
INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('02', '财务岗');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 工号) VALUES ('CW01', '财务经理', '02', '02', '2001');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 工号) VALUES ('CW02', '出纳', '02', '02', '2002');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 工号) VALUES ('GL11', '管理处主任', '11', '01', '2003');

-- Employees (员工档案: 工号 is what they type at the log-in, 帐号密码 their
-- password) and who holds which post (岗位员工new: 主要岗位 1 for the main post;
-- a post is held while 离岗日期 is empty, an employee employed while 离职日期 is).
-- EDIT: the office's staff, each with a password of their own.
INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('2001', '王经理', 'Change-me-2001');
INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('2002', '李出纳', 'Change-me-2002');
INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('2003', '张主任', 'Change-me-2003');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期) VALUES ('2001', 'CW01', 1, '2026-01-01');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期) VALUES ('2002', 'CW02', 1, '2026-01-01');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期) VALUES ('2003', 'GL11', 1, '2026-01-01');

-- Rights: a permission group (GroupPrivilege) enables the menu entries it names
-- (FormName; Popedom 1 enables, 0 disables), the menu group's own name included
-- (票据管理, 财务处理C, 统计报表CW, 设置): an entry whose group is not enabled
-- cannot be reached. 岗位权限设置 grants groups to posts (授权 1). EDIT: who may
-- use what.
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
-- EDIT: the posts that pay salaries.
INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('工资支付', '02', 'CW02');

-- ---------------------------------------------------------------------------
-- What the office needs before its first day. Each row marked EDIT holds the
-- demo company's value: change it to the office's own (or delete the row)
-- before running the script. The desk has no window for these tables.

-- Receipt types (票据类型): the kinds of receipt and invoice book the office
-- keeps in stock (票据入库 offers them). 类别: 发票 or 收据; 税控 1: issued through
-- a tax-control machine; 定额 1: a fixed-value book whose receipts are worth
-- 面值 each; 份数: receipts per book; the flags 品名 … 金额: the columns its
-- receipts fill. EDIT: the types, codes and names the tax office issues.
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('01', '增值税普通发票', '发票', 0, 1, 0, 0, 50, 1, 1, 0, 0, 1, 1, 1, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('02', '增值税专用发票', '发票', 0, 1, 0, 0, 25, 1, 1, 0, 0, 1, 1, 1, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('03', '定额发票(10元)', '发票', 0, 0, 1, 10, 100, 0, 0, 0, 0, 0, 0, 0, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('04', '收款收据', '收据', 0, 0, 0, 0, 50, 0, 0, 1, 1, 0, 0, 0, 1);

-- The upload to the accounting package (SystemSetup, 财务凭证上传 refuses to
-- list anything without the two start months):
-- EDIT 财务凭证起始年月: the first month (YYYYMM) whose collection vouchers are
--   handed over; 报销单报批起始年月: the same for reimbursement forms.
-- EDIT 财务凭证接口IP: the address of the package's interface program (本地:
--   the machine the desk runs on).
INSERT INTO SystemSetup (Code, Value) VALUES ('财务凭证起始年月', '202601');
INSERT INTO SystemSetup (Code, Value) VALUES ('报销单报批起始年月', '202601');
INSERT INTO SystemSetup (Code, Value) VALUES ('财务凭证接口IP', '本地');

-- The package's view of the office (an office is listed for upload only with
-- both rows) and of each collection method. EDIT: the package's department,
-- company and account codes for office 11, one pair of rows for every office;
-- the package's voucher type and debit account of each collection method.
INSERT INTO 财务部门第三方软件对照表 (MIS部门代号, 对应部门代号, 对应部门名称, 对应公司, 对应公司代码, 银行科目代号, 银行科目名称, 现金科目代号, 现金科目名称) VALUES ('11', 'D011', '第一管理处', '本公司', 'C01', '1002001', '银行存款', '1001001', '库存现金');
INSERT INTO 设置管理处 (对应部门代号, gyd_dh) VALUES ('11', 'G11');
INSERT INTO 财务部门对应第三方收款类型 (收款方式, 对应凭证类型, 借方科目) VALUES ('现金', '收', '1001');
INSERT INTO 财务部门对应第三方收款类型 (收款方式, 对应凭证类型, 借方科目) VALUES ('银行转账', '银收', '1002');
INSERT INTO 财务部门对应第三方收款类型 (收款方式, 对应凭证类型, 借方科目) VALUES ('刷卡', '银收', '1002.02');

-- The voucher layout (凭证自定义格式 with its …线, …文字 and …内容 rows): the
-- demo's layout, 200 × 140 mm on A4 portrait, in millimetres from the paper's
-- corner. Vouchers print on the layout with the lowest ID. EDIT only when the
-- office's voucher paper differs (the suite's layout designer edits it too).
INSERT INTO 凭证自定义格式 (格式代号, 格式名称, 高, 宽) VALUES ('PZ01', '通用凭证', 140, 200);
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 30, 10, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 40, 30, 40, 94, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 60, 30, 60, 94, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 92, 30, 92, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 118, 30, 118, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 144, 30, 144, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 164, 30, 164, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 184, 30, 184, 102, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 30, 184, 30, 2 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 38, 184, 38, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 46, 184, 46, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 54, 184, 54, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 62, 184, 62, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 70, 184, 70, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 78, 184, 78, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 86, 184, 86, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 94, 184, 94, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 102, 184, 102, 2 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式文字 (格式ID, 内容, L, T, 字体, 字号, 粗体) SELECT ID, '凭   证', 82, 5, '宋体', 18, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '凭证类型', 10, 17, 30, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '凭证日期', 78, 17, 40, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '凭证编号', 140, 17, 40, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '核算单位', 10, 23, 60, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '收/付款方式', 78, 23, 40, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '附件张数', 140, 23, 30, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '摘要', 20, 32, 15, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '科目代码', 42, 32, 17, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '科目名称', 68, 32, 17, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '借方金额', 97, 32, 20, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '贷方金额', 123, 32, 20, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '税额', 150, 32, 10, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '合计', 170, 32, 10, 1, '宋体', 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '合计(大写)', 11, 96, 80, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '单位(个人)', 10, 108, 25, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '报销人', 110, 105, 30, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '制单人', 150, 105, 30, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '审批', 10, 116, 30, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
