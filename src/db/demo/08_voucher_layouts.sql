-- Demo voucher layout 1 (200 x 140 mm, fits A4 portrait) serves both voucher
-- kinds: the collection voucher leaves 税额 empty, the payment voucher 贷方金额.
-- Only the table's rules are ruled lines, since every ruled line is a table edge;
-- the lines at 40 and 60 mm stop above the totals row, where 合计(大写) reads.
-- Layout 2 has a higher ID and never shows.
INSERT INTO 凭证自定义格式 (格式代号, 格式名称, 高, 宽) VALUES ('PZ01', '通用凭证', 140, 200);
INSERT INTO 凭证自定义格式 (格式代号, 格式名称, 高, 宽) VALUES ('PZ02', '旧凭证(不用)', 150, 210);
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
INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) SELECT ID, 10, 10, 200, 10, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ02';
INSERT INTO 凭证自定义格式文字 (格式ID, 内容, L, T, 字体, 字号, 粗体) SELECT ID, '凭   证', 82, 5, '宋体', 18, 1 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ01';
INSERT INTO 凭证自定义格式文字 (格式ID, 内容, L, T, 字体, 字号, 粗体) SELECT ID, '旧凭证', 20, 20, '宋体', 12, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ02';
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
INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) SELECT ID, '凭证编号', 20, 30, 40, 1, '宋体', 10, 0 FROM 凭证自定义格式 WHERE 格式代号 = 'PZ02';
-- One income voucher of 翠湖花园管理处 with nine lines: two collection pages.
INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 收款方式, 制单人, 金额, 转帐, 预算转账, 交审日期) VALUES ('2401-0087', '11', '@DAY(-3)', '现金', '赵磊', 4830, 0, 0, '@DAY(-2)');
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '收物业管理费', '1002', '银行存款', 4830, NULL FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '1栋物业管理费', '6001', '主营业务收入', NULL, 600 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '2栋物业管理费', '6001', '主营业务收入', NULL, 720 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '3栋物业管理费', '6001', '主营业务收入', NULL, 480 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '4栋物业管理费', '6001', '主营业务收入', NULL, 900 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '5栋物业管理费', '6001', '主营业务收入', NULL, 650 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '6栋物业管理费', '6001', '主营业务收入', NULL, 780 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '7栋物业管理费', '6001', '主营业务收入', NULL, 500 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, 贷方金额) SELECT ID, '代收水电费', '2241', '其他应付款', NULL, 200 FROM 收入凭证 WHERE 凭证编号 = '2401-0087';
-- Approval chains on the demo reimbursement forms (one to four steps; one step
-- of BX-0305 not approved yet). 工程主管 (GC01) changed holder seven days ago:
-- 马骏 approved BX-0201, 黄蕾 approved BX-0305. Neither can log in.
INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期, 员工类别, 身份证号码) VALUES ('1031', '马骏', NULL, '@DAY(-7)', '正式', NULL);
INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期, 员工类别, 身份证号码) VALUES ('1032', '黄蕾', NULL, NULL, '正式', NULL);
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期, 离岗日期) VALUES ('1031', 'GC01', 1, '2019-03-01', '@DAY(-7)');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 入岗日期, 离岗日期) VALUES ('1032', 'GC01', 1, '@DAY(-6)', NULL);
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-9)', '11', 'CH11' FROM 报销单表 WHERE 报销单编号 = 'BX-0101';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 2, '@DAY(-8)', '02', 'CW03' FROM 报销单表 WHERE 报销单编号 = 'BX-0101';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 3, '@DAY(-7)', '02', 'CW01' FROM 报销单表 WHERE 报销单编号 = 'BX-0101';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-5)', '11', 'CH11' FROM 报销单表 WHERE 报销单编号 = 'BX-0102';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-5)', '12', 'CH12' FROM 报销单表 WHERE 报销单编号 = 'BX-0103';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 2, '@DAY(-4)', '02', 'CW01' FROM 报销单表 WHERE 报销单编号 = 'BX-0103';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-10)', '03', 'GC01' FROM 报销单表 WHERE 报销单编号 = 'BX-0201';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 2, '@DAY(-9)', '02', 'CW03' FROM 报销单表 WHERE 报销单编号 = 'BX-0201';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 3, '@DAY(-9)', '02', 'CW01' FROM 报销单表 WHERE 报销单编号 = 'BX-0201';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 4, '@DAY(-8)', '01', 'GL01' FROM 报销单表 WHERE 报销单编号 = 'BX-0201';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-10)', '11', 'CH11' FROM 报销单表 WHERE 报销单编号 = 'BX-0301';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 2, '@DAY(-9)', '02', 'CW01' FROM 报销单表 WHERE 报销单编号 = 'BX-0301';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 1, '@DAY(-4)', '03', 'GC01' FROM 报销单表 WHERE 报销单编号 = 'BX-0305';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 2, '@DAY(-3)', '02', 'CW01' FROM 报销单表 WHERE 报销单编号 = 'BX-0305';
INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) SELECT 报销单ID, 3, NULL, '01', 'GL01' FROM 报销单表 WHERE 报销单编号 = 'BX-0305';
-- Attachments on the second line of BX-0101 too: the form counts 2 + 1 + 1 sheets.
INSERT INTO 报销附件 (报销单明细ID, 附件类型, 金额, 附件数量, 备注, CzyDH, updatedate) SELECT m.ID, '发票', 228.43, 1, '电话费发票', '1001', '@DAY(-6 16:00:00)' FROM 报销单明细 m INNER JOIN 报销单表 f ON f.报销单ID = m.报销单ID WHERE f.报销单编号 = 'BX-0101' AND m.摘要 = '管理处电话费';
