-- The receipts collected on an income voucher, as the billing side lists them:
-- one row per receipt (its number may carry a marker such as "(退票)") or per
-- range of consecutive receipts of one book ("first-last").
CREATE TABLE 收入凭证附件清单 (
    ID ID_KEY,
    凭证ID INTEGER NOT NULL,
    票据本编号 TEXT,
    票据编号 TEXT,
    付款人 TEXT,
    开票日期 DATETIME,
    开票人 TEXT,
    收款人 TEXT,
    收款日期 DATETIME,
    金额 MONEY,
    税额 MONEY
);
CREATE INDEX ix_收入凭证附件清单_凭证 ON 收入凭证附件清单 (凭证ID, 开票日期);

-- Seals of a department's accounts: at most one per department and date.
CREATE TABLE 封帐 (
    ID ID_KEY,
    职能部门代号 TEXT NOT NULL,
    封帐年月 TEXT,
    封帐日期 TEXT NOT NULL,
    封帐人 TEXT
);
CREATE UNIQUE INDEX ux_封帐_部门日期 ON 封帐 (职能部门代号, 封帐日期);
