-- Demo receipt administration: receipt types, the department tree, two
-- receipt-manager groups with their members, departments and receipt types,
-- three tax-control machines and one sharing setting.
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('01', '增值税普通发票', '发票', 0, 1, 0, 0, 50, 1, 1, 0, 0, 1, 1, 1, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('02', '增值税专用发票', '发票', 0, 1, 0, 0, 25, 1, 1, 0, 0, 1, 1, 1, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('03', '定额发票(10元)', '发票', 0, 0, 1, 10, 100, 0, 0, 0, 0, 0, 0, 0, 1);
INSERT INTO 票据类型 (票据类型代号, 票据类型, 类别, 无票据编号, 税控, 定额, 面值, 份数, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额) VALUES ('04', '收款收据', '收据', 0, 0, 0, 0, 50, 0, 0, 1, 1, 0, 0, 0, 1);
INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES ('ZS01', '停车费收据', 50, 1);
INSERT INTO 票据自定义格式 (编号字, 格式名称, 份数, 票据管理) VALUES ('ZS02', '装修押金收据(停用)', 50, 0);
-- Parent links: the offices stand under the general manager's office; 阳光新城
-- moved there from the engineering department at the start of 2022.
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('01', NULL, '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('02', '01', '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('03', '01', '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('11', '01', '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('12', '01', '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('13', '01', '2015-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('14', '03', '2015-01-01', '2021-12-31');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('14', '01', '2022-01-01', NULL);
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES ('15', '01', '2015-01-01', '2024-06-30');
-- Receipt-manager groups.
INSERT INTO 票据管理人组 (名称) VALUES ('财务部票据组');
INSERT INTO 票据管理人组 (名称) VALUES ('管理处票据组');
INSERT INTO 票据管理人员 (管理人ID, 部门, 岗位, 姓名, 入库, 领用, 核销, 凭证审核) SELECT 管理人ID, '02 财务部', 'CW04', '李丽', 1, 1, 1, 0 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人员 (管理人ID, 部门, 岗位, 姓名, 入库, 领用, 核销, 凭证审核) SELECT 管理人ID, '02 财务部', 'CW01', '王建国', 1, 1, 1, 1 FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人员 (管理人ID, 部门, 岗位, 姓名, 入库, 领用, 核销, 凭证审核) SELECT 管理人ID, '11 翠湖花园管理处', 'CH11', '陈志强', 0, 1, 1, 1 FROM 票据管理人组 WHERE 名称 = '管理处票据组';
INSERT INTO 票据管理人员 (管理人ID, 部门, 岗位, 姓名, 入库, 领用, 核销, 凭证审核) SELECT 管理人ID, '12 金桥大厦管理处', 'CH12', '孙晓燕', 0, 1, 1, 0 FROM 票据管理人组 WHERE 名称 = '管理处票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '11' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '12' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '13' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '14' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '11' FROM 票据管理人组 WHERE 名称 = '管理处票据组';
INSERT INTO 票据管理人管理部门 (管理人ID, 部门) SELECT 管理人ID, '12' FROM 票据管理人组 WHERE 名称 = '管理处票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, '01' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, '03' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, '04' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, 'ZS01' FROM 票据管理人组 WHERE 名称 = '财务部票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, '03' FROM 票据管理人组 WHERE 名称 = '管理处票据组';
INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号) SELECT 管理人ID, '04' FROM 票据管理人组 WHERE 名称 = '管理处票据组';
-- Tax-control machines: two in service, one stopped.
INSERT INTO 票据税控机 (税控机编号, 使用单位, 对应票据类型, 税控码, 税务登记号, 开户银行, 银行帐号, 启用日期, 终止日期, 软件名称, 启动后名称) VALUES ('1', '11', '01', 'SK4403001', '91440300MA5F8KXX1A', '工商银行翠湖支行', '4000 0210 0900 1101', '2024-01-01', NULL, '税控开票系统', '开票系统');
INSERT INTO 票据税控机 (税控机编号, 使用单位, 对应票据类型, 税控码, 税务登记号, 开户银行, 银行帐号, 启用日期, 终止日期, 软件名称, 启动后名称) VALUES ('2', '12', '01', 'SK4403002', '91440300MA5F8KXX1A', '建设银行金桥支行', '4420 1560 0040 1202', '2024-03-01', NULL, '税控开票系统', '开票系统');
INSERT INTO 票据税控机 (税控机编号, 使用单位, 对应票据类型, 税控码, 税务登记号, 开户银行, 银行帐号, 启用日期, 终止日期, 软件名称, 启动后名称) VALUES ('10', '13', '02', 'SK4403010', '91440300MA5F8KXX1A', '招商银行滨江支行', '7559 0123 4510 1303', '2022-01-01', '2025-06-30', '税控开票系统', '开票系统');
-- 翠湖花园 shares its receipt books with 金桥大厦 and 滨江苑.
INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('11', '12');
INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('11', '13');
