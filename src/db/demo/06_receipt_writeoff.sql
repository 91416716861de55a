-- Demo write-offs and tax deregistration of 财务部票据组's books.
--   HX01, HX02: used up, written off with return, deregistered under 00001.
--   HX03 (blanks voided at the write-off), HX04 (定额): written off with
--     return, waiting for deregistration.
--   HX05: written off without return (an audit) and back in stock.
--   Still requisitioned, to be counted: HX06 used up, HX07 with unpaid
--     pre-issued receipts, HX08 (tax-controlled, issued directly) with
--     receipts on an approved voucher, HX09 at 金桥大厦 partly used.
-- Book and requisition numbers are typed ones (no 流水号), so they take no
-- serial from the automatic numbering.
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX01', '04', 50, '10350001', '10350050', '@DAY(-70)', '核销', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX02', '04', 50, '10350051', '10350100', '@DAY(-70)', '核销', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX03', '04', 50, '10350101', '10350150', '@DAY(-70)', '核销', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX04', '03', 100, '20350001', '20350100', '@DAY(-70)', '核销', NULL, 0, '定额发票' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX05', '04', 50, '10350151', '10350200', '@DAY(-70)', '在库', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX06', '04', 50, '10350201', '10350250', '@DAY(-70)', '领用', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX07', '04', 50, '10350251', '10350300', '@DAY(-70)', '领用', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX08', '01', 50, '30350001', '30350050', '@DAY(-70)', '领用', '1', 1, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, 入库时间, 状态, 税控机编号, 税控, 备注) SELECT 管理人ID, '@YEAR(0)-HX09', '04', 50, '10350301', '10350350', '@DAY(-70)', '领用', NULL, 0, NULL FROM 票据管理人组 WHERE 名称 = '财务部票据组';
UPDATE 票据入库单 SET 税务注销日期 = '@DAY(-3)' WHERE 入库单编号 IN ('@YEAR(0)-HX01', '@YEAR(0)-HX02');

-- One receipt per number of each book.
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350001 UNION ALL SELECT k + 1 FROM n WHERE k < 10350050) SELECT '@YEAR(0)-HX01', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350051 UNION ALL SELECT k + 1 FROM n WHERE k < 10350100) SELECT '@YEAR(0)-HX02', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350101 UNION ALL SELECT k + 1 FROM n WHERE k < 10350150) SELECT '@YEAR(0)-HX03', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 20350001 UNION ALL SELECT k + 1 FROM n WHERE k < 20350100) SELECT '@YEAR(0)-HX04', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350151 UNION ALL SELECT k + 1 FROM n WHERE k < 10350200) SELECT '@YEAR(0)-HX05', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350201 UNION ALL SELECT k + 1 FROM n WHERE k < 10350250) SELECT '@YEAR(0)-HX06', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350251 UNION ALL SELECT k + 1 FROM n WHERE k < 10350300) SELECT '@YEAR(0)-HX07', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 30350001 UNION ALL SELECT k + 1 FROM n WHERE k < 30350050) SELECT '@YEAR(0)-HX08', CAST(k AS TEXT) FROM n;
INSERT INTO 票据 (入库单编号, 票据编号) WITH RECURSIVE n(k) AS (SELECT 10350301 UNION ALL SELECT k + 1 FROM n WHERE k < 10350350) SELECT '@YEAR(0)-HX09', CAST(k AS TEXT) FROM n;
UPDATE 票据 SET 金额 = 10 WHERE 入库单编号 = '@YEAR(0)-HX04';

-- Requisitions: typed numbers; HX08 was issued to its machine's office directly.
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-601', 0, 管理人ID, '@DAY(-60 09:30)', '11', '1006', 2, 0, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-602', 0, 管理人ID, '@DAY(-58 10:00)', '12', '1007', 2, 0, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-603', 0, 管理人ID, '@DAY(-50 14:20)', '13', '1021', 1, 1000, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-604', 0, 管理人ID, '@DAY(-30 09:00)', '11', '1006', 2, 0, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-605', 0, 管理人ID, '@DAY(-28)', '11', '电脑自动', 1, 0, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID, 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计, 领用时核销) SELECT 'LY@YEAR(0)-606', 0, 管理人ID, '@DAY(-20 15:45)', '12', '1007', 1, 0, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-601', '@YEAR(0)-HX01', 50, '10350001', 0, '@DAY(-12)', '@DAY(-12)');
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-601', '@YEAR(0)-HX03', 50, '10350101', 0, '@DAY(-8)', '@DAY(-8)');
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-602', '@YEAR(0)-HX02', 50, '10350051', 0, '@DAY(-11)', '@DAY(-11)');
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-602', '@YEAR(0)-HX05', 50, '10350151', 0, '@DAY(-10)', NULL);
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-603', '@YEAR(0)-HX04', 100, '20350001', 1000, '@DAY(-6)', '@DAY(-6)');
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-604', '@YEAR(0)-HX06', 50, '10350201', 0, NULL, NULL);
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-604', '@YEAR(0)-HX07', 50, '10350251', 0, NULL, NULL);
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-605', '@YEAR(0)-HX08', 50, '30350001', 0, NULL, NULL);
INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 领用份数, 起始编号, 金额, 核销日期, 归还日期) VALUES ('LY@YEAR(0)-606', '@YEAR(0)-HX09', 50, '10350301', 0, NULL, NULL);

-- Income vouchers of 翠湖花园: one approved, one rejected, one waiting for audit.
INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 收款方式, 制单人, 金额, 转帐, 交审日期, 审批日期, 审批同意) VALUES ('SKHX-@YEAR(0)-01', '11', '@DAY(-16)', '现金', '1006', 0, 0, '@DAY(-15 16:30)', '@DAY(-14 10:05)', 1);
INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 收款方式, 制单人, 金额, 转帐, 交审日期, 审批日期, 审批同意) VALUES ('SKHX-@YEAR(0)-02', '11', '@DAY(-13)', '现金', '1006', 0, 0, '@DAY(-13 17:00)', '@DAY(-12 09:40)', 0);
INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 收款方式, 制单人, 金额, 转帐, 交审日期, 审批日期, 审批同意) VALUES ('SKHX-@YEAR(0)-03', '11', '@DAY(-2)', '转账', '1006', 0, 0, '@DAY(-2 11:20)', NULL, NULL);

-- Issued and collected receipts (amounts vary with the number), voided ones.
UPDATE 票据 SET 开票日期 = '@DAY(-40)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园业主', 收款日期 = '@DAY(-40)', 收款人 = '赵磊', 金额 = 100 + (CAST(票据编号 AS INTEGER) % 7) * 25 WHERE 入库单编号 = '@YEAR(0)-HX01' AND CAST(票据编号 AS INTEGER) <= 10350045;
UPDATE 票据 SET 作废日期 = '@DAY(-38)', 作废原因 = '填写错误' WHERE 入库单编号 = '@YEAR(0)-HX01' AND CAST(票据编号 AS INTEGER) > 10350045;
UPDATE 票据 SET 开票日期 = '@DAY(-35)', 开票部门编号 = '12', 开票人 = '孙晓燕', 付款人 = '金桥大厦租户', 收款日期 = '@DAY(-35)', 收款人 = '孙晓燕', 金额 = 200 + (CAST(票据编号 AS INTEGER) % 5) * 50 WHERE 入库单编号 = '@YEAR(0)-HX02' AND CAST(票据编号 AS INTEGER) <= 10350098;
UPDATE 票据 SET 作废日期 = '@DAY(-34)', 作废原因 = '客户退回' WHERE 入库单编号 = '@YEAR(0)-HX02' AND CAST(票据编号 AS INTEGER) > 10350098;
UPDATE 票据 SET 开票日期 = '@DAY(-25)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园业主', 收款日期 = '@DAY(-25)', 收款人 = '赵磊', 金额 = 80 + (CAST(票据编号 AS INTEGER) % 4) * 20 WHERE 入库单编号 = '@YEAR(0)-HX03' AND CAST(票据编号 AS INTEGER) <= 10350120;
UPDATE 票据 SET 作废日期 = '@DAY(-8)', 作废原因 = '核销时作废' WHERE 入库单编号 = '@YEAR(0)-HX03' AND CAST(票据编号 AS INTEGER) > 10350120;
UPDATE 票据 SET 开票日期 = '@DAY(-20)', 开票部门编号 = '13', 开票人 = '吴思远', 付款人 = '停车', 收款日期 = '@DAY(-20)', 收款人 = '吴思远' WHERE 入库单编号 = '@YEAR(0)-HX04';
UPDATE 票据 SET 开票日期 = '@DAY(-22)', 开票部门编号 = '12', 开票人 = '孙晓燕', 付款人 = '金桥大厦租户', 收款日期 = '@DAY(-22)', 收款人 = '孙晓燕', 金额 = 300 + (CAST(票据编号 AS INTEGER) % 3) * 100 WHERE 入库单编号 = '@YEAR(0)-HX05' AND CAST(票据编号 AS INTEGER) <= 10350165;
UPDATE 票据 SET 开票日期 = '@DAY(-18)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园业主', 收款日期 = '@DAY(-18)', 收款人 = '赵磊', 金额 = 120 + (CAST(票据编号 AS INTEGER) % 6) * 15 WHERE 入库单编号 = '@YEAR(0)-HX06' AND CAST(票据编号 AS INTEGER) <= 10350248;
UPDATE 票据 SET 作废日期 = '@DAY(-17)', 作废原因 = '填写错误' WHERE 入库单编号 = '@YEAR(0)-HX06' AND CAST(票据编号 AS INTEGER) > 10350248;
UPDATE 票据 SET 开票日期 = '@DAY(-16)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园业主', 收款日期 = '@DAY(-16)', 收款人 = '赵磊', 金额 = 150 + (CAST(票据编号 AS INTEGER) % 4) * 30 WHERE 入库单编号 = '@YEAR(0)-HX07' AND CAST(票据编号 AS INTEGER) <= 10350275;
UPDATE 票据 SET 收款凭证编号 = 'SKHX-@YEAR(0)-02' WHERE 入库单编号 = '@YEAR(0)-HX07' AND CAST(票据编号 AS INTEGER) <= 10350260;
UPDATE 票据 SET 开票日期 = '@DAY(-5)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园业主', 预开 = 1, 金额 = 680 WHERE 入库单编号 = '@YEAR(0)-HX07' AND CAST(票据编号 AS INTEGER) BETWEEN 10350276 AND 10350278;
UPDATE 票据 SET 开票日期 = '@DAY(-15)', 开票部门编号 = '11', 开票人 = '赵磊', 付款人 = '翠湖花园商户', 收款日期 = '@DAY(-15)', 收款人 = '赵磊', 金额 = 1000 + (CAST(票据编号 AS INTEGER) % 5) * 260 WHERE 入库单编号 = '@YEAR(0)-HX08' AND CAST(票据编号 AS INTEGER) <= 30350030;
UPDATE 票据 SET 收款凭证编号 = 'SKHX-@YEAR(0)-01' WHERE 入库单编号 = '@YEAR(0)-HX08' AND CAST(票据编号 AS INTEGER) <= 30350020;
UPDATE 票据 SET 收款凭证编号 = 'SKHX-@YEAR(0)-03' WHERE 入库单编号 = '@YEAR(0)-HX08' AND CAST(票据编号 AS INTEGER) BETWEEN 30350021 AND 30350030;
UPDATE 票据 SET 开票日期 = '@DAY(-9)', 开票部门编号 = '12', 开票人 = '孙晓燕', 付款人 = '金桥大厦租户', 收款日期 = '@DAY(-9)', 收款人 = '孙晓燕', 金额 = 260 WHERE 入库单编号 = '@YEAR(0)-HX09' AND CAST(票据编号 AS INTEGER) <= 10350310;

-- The stamps of the write-offs: issued receipts, and the blanks of HX03 voided with it.
UPDATE 票据 SET 核销日期 = '@DAY(-12)', 核销人 = '1002' WHERE 入库单编号 = '@YEAR(0)-HX01' AND 开票日期 IS NOT NULL;
UPDATE 票据 SET 核销日期 = '@DAY(-11)', 核销人 = '1002' WHERE 入库单编号 = '@YEAR(0)-HX02' AND 开票日期 IS NOT NULL;
UPDATE 票据 SET 核销日期 = '@DAY(-10)', 核销人 = '1001' WHERE 入库单编号 = '@YEAR(0)-HX05' AND 开票日期 IS NOT NULL;
UPDATE 票据 SET 核销日期 = '@DAY(-8)', 核销人 = '1002' WHERE 入库单编号 = '@YEAR(0)-HX03';
UPDATE 票据 SET 核销日期 = '@DAY(-6)', 核销人 = '1002' WHERE 入库单编号 = '@YEAR(0)-HX04';

-- Write-off records and their lines; the totals are the lines' sums.
INSERT INTO 票据核销 (核销记录编号, 入库单编号, 核销份数, 开票份数, 作废份数, 未用份数, 开票金额合计, 预开份数, 预开金额合计) SELECT '00001', 入库单编号, COUNT(CASE WHEN 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL THEN 1 END), COUNT(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 1 END), COUNT(作废日期), COUNT(CASE WHEN 开票日期 IS NULL AND 作废日期 IS NULL THEN 1 END), SUM(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 金额 END), 0, 0 FROM 票据 WHERE 入库单编号 = '@YEAR(0)-HX01' GROUP BY 入库单编号;
INSERT INTO 票据核销 (核销记录编号, 入库单编号, 核销份数, 开票份数, 作废份数, 未用份数, 开票金额合计, 预开份数, 预开金额合计) SELECT '00002', 入库单编号, COUNT(CASE WHEN 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL THEN 1 END), COUNT(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 1 END), COUNT(作废日期), COUNT(CASE WHEN 开票日期 IS NULL AND 作废日期 IS NULL THEN 1 END), SUM(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 金额 END), 0, 0 FROM 票据 WHERE 入库单编号 = '@YEAR(0)-HX02' GROUP BY 入库单编号;
INSERT INTO 票据核销 (核销记录编号, 入库单编号, 核销份数, 开票份数, 作废份数, 未用份数, 开票金额合计, 预开份数, 预开金额合计) SELECT '00003', 入库单编号, COUNT(CASE WHEN 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL THEN 1 END), COUNT(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 1 END), COUNT(作废日期), COUNT(CASE WHEN 开票日期 IS NULL AND 作废日期 IS NULL THEN 1 END), SUM(CASE WHEN 开票日期 IS NOT NULL AND 作废日期 IS NULL THEN 金额 END), 0, 0 FROM 票据 WHERE 入库单编号 = '@YEAR(0)-HX05' GROUP BY 入库单编号;
INSERT INTO 票据核销 (核销记录编号, 入库单编号, 核销份数, 开票份数, 作废份数, 未用份数, 开票金额合计, 预开份数, 预开金额合计) SELECT '00004', 入库单编号, 50, 20, 0, 30, SUM(CASE WHEN 开票日期 IS NOT NULL THEN 金额 END), 0, 0 FROM 票据 WHERE 入库单编号 = '@YEAR(0)-HX03' GROUP BY 入库单编号;
INSERT INTO 票据核销 (核销记录编号, 入库单编号, 核销份数, 开票份数, 作废份数, 未用份数, 开票金额合计, 预开份数, 预开金额合计) SELECT '00005', 入库单编号, 100, 100, 0, 0, SUM(金额), 0, 0 FROM 票据 WHERE 入库单编号 = '@YEAR(0)-HX04' GROUP BY 入库单编号;
INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期, 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额, 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明) SELECT 管理人ID, '00001', '11', '@DAY(-12)', 1, 45, 5, 0, 0, (SELECT SUM(开票金额合计) FROM 票据核销 WHERE 核销记录编号 = '00001'), 0, 0, 0, '1002', 1, NULL, '已用完' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期, 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额, 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明) SELECT 管理人ID, '00002', '12', '@DAY(-11)', 1, 48, 2, 0, 0, (SELECT SUM(开票金额合计) FROM 票据核销 WHERE 核销记录编号 = '00002'), 0, 0, 0, '1002', 2, NULL, '已用完' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期, 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额, 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明) SELECT 管理人ID, '00003', '12', '@DAY(-10)', 1, 15, 0, 35, 0, (SELECT SUM(开票金额合计) FROM 票据核销 WHERE 核销记录编号 = '00003'), 0, 0, 0, '1001', 3, NULL, '审计' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期, 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额, 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明) SELECT 管理人ID, '00004', '11', '@DAY(-8)', 1, 20, 0, 30, 0, (SELECT SUM(开票金额合计) FROM 票据核销 WHERE 核销记录编号 = '00004'), 0, 1, 0, '1002', 4, NULL, '不再使用归还' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期, 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额, 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明) SELECT 管理人ID, '00005', '13', '@DAY(-6)', 1, 100, 0, 0, 0, 1000, 0, 0, 0, '1002', 5, NULL, '已用完' FROM 票据管理人组 WHERE 名称 = '财务部票据组';

-- The tax deregistration of HX01 and HX02.
INSERT INTO 票据税务注销记录 (注销记录编号, 注销日期, 注销数量, 注销人, 流水号, 注销说明, CzyDH, updatedate, 字) VALUES ('00001', '@DAY(-3)', 2, '1002', 1, '已向税务局申报注销', '1002', '@DAY(-3)', NULL);
INSERT INTO 票据税务注销清单 (注销记录编号, 入库单编号, 注销份数) VALUES ('00001', '@YEAR(0)-HX01', 50);
INSERT INTO 票据税务注销清单 (注销记录编号, 入库单编号, 注销份数) VALUES ('00001', '@YEAR(0)-HX02', 50);
