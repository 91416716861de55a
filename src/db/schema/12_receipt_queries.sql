-- Indexes of the receipt statistics: the open requisition lines of each book
-- and requisition, and the books not deregistered by state and type.
-- 票据领用记录 (领用部门代号) and 票据 (入库单编号, 票据编号) are indexed already.
CREATE INDEX ix_票据领用清单_未结 ON 票据领用清单 (入库单编号, 领用记录编号) WHERE 核销日期 IS NULL AND 归还日期 IS NULL;
CREATE INDEX ix_票据入库单_库存 ON 票据入库单 (状态, 票据类型编号) WHERE 税务注销日期 IS NULL;
