-- Every query the checker found wrong, replayed before the generated ones.
-- A block is "-- key: value" lines and the statement; "known" names the
-- filed fault (issue.item) a case shows, and such a case is skipped until the
-- mark is removed. See README.md.

-- rows differ from SQLite
-- family: empty
-- check: sqlite
-- sqlite: SELECT T1.INVOICE_GROSS FROM SALES_ORDER T1 WHERE (T1.PRINTED IS '')
SELECT T1.INVOICE_GROSS FROM SALES_ORDER T1 WHERE T1.PRINTED = '';

-- rows differ from SQLite
-- family: empty
-- check: sqlite
-- params: [""]
-- sqlite: SELECT T1.INVOICE_NUMBER FROM SALES_ORDER T1 WHERE coalesce(T1.PRINTED > ?1, 0)
-- sqlite_params: [""]
SELECT T1.INVOICE_NUMBER FROM SALES_ORDER T1 WHERE T1.PRINTED > ?;

-- rows differ from SQLite
-- family: ledger
-- check: sqlite
-- sqlite: SELECT T2.ADDRESS_1 FROM AUDIT_HEADER T1, SALES_LEDGER T2 WHERE ((T1.ACCOUNT_REF IS T2.ACCOUNT_REF) AND T1.TYPE IN ('SI', 'SC', 'SR', 'SA', 'SD'))
SELECT T2.ADDRESS_1 FROM AUDIT_HEADER T1, SALES_LEDGER T2 WHERE T1.ACCOUNT_REF = T2.ACCOUNT_REF;

-- rows differ from SQLite
-- family: ledger
-- check: sqlite
-- sqlite: SELECT T1.BANK_FLAG FROM AUDIT_HEADER T1, PURCHASE_LEDGER T2 WHERE ((T1.ACCOUNT_REF IS T2.ACCOUNT_REF) AND T1.TYPE IN ('PI', 'PC', 'PP', 'PA', 'PD'))
SELECT T1.BANK_FLAG FROM AUDIT_HEADER T1, PURCHASE_LEDGER T2 WHERE T1.ACCOUNT_REF = T2.ACCOUNT_REF;

-- rows differ from SQLite
-- family: category
-- check: sqlite
-- sqlite: SELECT T2.NAME FROM CATEGORY T1, CATEGORY T2 WHERE (T1.CHART IS T2.CHART)
SELECT T2.NAME FROM CATEGORY T1, CATEGORY T2 WHERE T1.CHART = T2.CHART;

-- rows differ from SQLite
-- family: category
-- check: sqlite
-- sqlite: SELECT T2.HIGH FROM CATEGORY T1, CATEGORY T2 WHERE (T1.CHART IS T2.CHART)
SELECT T2.HIGH FROM CATEGORY T1, CATEGORY T2 WHERE T1.CHART = T2.CHART;

-- rows differ from SQLite
-- family: outer
-- check: sqlite
-- sqlite: SELECT T2.DELIVERY_DATE FROM INVOICE T1 LEFT OUTER JOIN INVOICE_ITEM T2 ON (T1.INVOICE_NUMBER IS T2.INVOICE_NUMBER) WHERE T2.JOB_NUMBER IS NULL
SELECT T2.DELIVERY_DATE FROM INVOICE T1 LEFT OUTER JOIN INVOICE_ITEM T2 ON T1.INVOICE_NUMBER = T2.INVOICE_NUMBER WHERE T2.JOB_NUMBER IS NULL;

-- rows differ from SQLite
-- family: outer
-- check: sqlite
-- sqlite: SELECT T3.NUMBER FROM SALES_ORDER T1 LEFT OUTER JOIN INVOICE T2 ON (T1.COURIER_NUMBER IS T2.COURIER_NUMBER) LEFT OUTER JOIN STOCK_CAT T3 ON (T1.NAME IS T3.NAME) WHERE coalesce((T1.INVOICE_GROSS) - (16179.26) <= -5e-09, 0)
SELECT T3.NUMBER FROM (SALES_ORDER T1 LEFT OUTER JOIN INVOICE T2 ON T1.COURIER_NUMBER = T2.COURIER_NUMBER) LEFT OUTER JOIN STOCK_CAT T3 ON T1.NAME = T3.NAME WHERE T1.INVOICE_GROSS < 16179.26;

-- driver error 42S22: [42S22] Column not found (0) (SQLExecDirectW)
-- family: distinct
-- check: sqlite
-- sqlite: SELECT DISTINCT T1.DISC_B_LEVEL_8_QTY FROM STOCK T1
SELECT DISTINCT T1.DISC_B_LEVEL_8_QTY FROM STOCK T1;

-- driver error 42S22: [42S22] Column not found (0) (SQLExecDirectW)
-- family: distinct
-- check: sqlite
-- sqlite: SELECT DISTINCT T1.DEP_TO_DATE FROM FIXED_ASSET T1
SELECT DISTINCT T1.DEP_TO_DATE FROM FIXED_ASSET T1;

-- rows differ from SQLite
-- family: numeric
-- check: sqlite
-- sqlite: SELECT T1.QTY_REORDER FROM STOCK T1 WHERE coalesce((T1.ASSEMBLY_LEVEL) - (1.7) > -5e-09, 0)
SELECT T1.QTY_REORDER FROM STOCK T1 WHERE T1.ASSEMBLY_LEVEL >= 1.7;

-- rows differ from SQLite
-- family: numeric
-- check: sqlite
-- sqlite: SELECT T1.CODE FROM DISPUTE_REASON T1 WHERE (coalesce((T1.CODE) - (0.0) > -5e-09, 0) AND coalesce((T1.CODE) - (2.5) < 5e-09, 0))
SELECT T1.CODE FROM DISPUTE_REASON T1 WHERE T1.CODE BETWEEN 0.0 AND 2.5;

-- rows 3 and 4 are out of ORDER BY order
-- family: alias
-- check: sqlite
-- sqlite: SELECT T1.AMOUNT AS C0 FROM AUDIT_HISTORY_USAGE T1 ORDER BY C0 DESC
-- order: 0 desc
SELECT T1.AMOUNT AS C0 FROM AUDIT_HISTORY_USAGE T1 ORDER BY C0 DESC;

-- rows differ from SQLite
-- family: empty
-- check: sqlite
-- sqlite: SELECT T1.INVOICE_NET FROM PURCHASE_ORDER T1 WHERE coalesce(T1.POSTED LIKE '_', 0)
SELECT T1.INVOICE_NET FROM PURCHASE_ORDER T1 WHERE T1.POSTED LIKE '_';

-- rows differ from SQLite: the headers named first in JOIN ... ON notation
-- give every header of the account, not the ledger's own transactions
-- family: ledger
-- check: sqlite
-- sqlite: SELECT COUNT(*) FROM AUDIT_HEADER T1 INNER JOIN SALES_LEDGER T2 ON ((T1.ACCOUNT_REF = T2.ACCOUNT_REF) AND T1.TYPE IN ('SI', 'SC', 'SR', 'SA', 'SD'))
SELECT COUNT(*) FROM AUDIT_HEADER T1 INNER JOIN SALES_LEDGER T2 ON T1.ACCOUNT_REF = T2.ACCOUNT_REF;

-- rows differ from SQLite: headers joined to a supplier and to a customer
-- kept the customer's types only
-- family: ledger
-- check: sqlite
-- sqlite: SELECT T3.ADDRESS_1 FROM PURCHASE_LEDGER T1, AUDIT_HEADER T2, SALES_LEDGER T3 WHERE (((((T1.ACCOUNT_REF = T2.ACCOUNT_REF AND T2.TYPE IN ('PI', 'PC', 'PP', 'PA', 'PD'))))) AND ((((T2.ACCOUNT_REF = T3.ACCOUNT_REF AND T2.TYPE IN ('SI', 'SC', 'SR', 'SA', 'SD'))))))
SELECT T3.ADDRESS_1 FROM PURCHASE_LEDGER T1, AUDIT_HEADER T2, SALES_LEDGER T3 WHERE (T1.ACCOUNT_REF = T2.ACCOUNT_REF) AND (T2.ACCOUNT_REF = T3.ACCOUNT_REF);
