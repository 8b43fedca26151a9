// Node.js's ODBC binding (the npm package "odbc") through the driver manager
// on a generated company: a join, the table and column lists, primary and
// foreign keys, and a prepared statement with parameters. Run by
// run_client.sh, which sets up the data source.
//
// The package is looked for as Node finds modules (NODE_PATH; scripts/
// install-deps.sh installs it globally). The binding reads text through the
// narrow interface and decodes it as UTF-8, while the company's texts are
// Windows-1252: a connection with Charset=UTF-8 makes the driver exchange
// UTF-8, so that "£", "é" and "€" arrive, and leave as parameters.
'use strict';

let odbc;
try {
  odbc = require('odbc');
} catch (e) {
  console.log(`skipped: the npm package odbc is not installed (${e.code})`);
  process.exit(77);
}
const fs = require('fs');
const path = require('path');

const env = process.env;
const connectionString = `DSN=${env.VANTOR_DSN};UID=${env.VANTOR_UID};PWD=${env.VANTOR_PWD}`;

let passed = 0;
let failed = 0;

async function check(name, fn) {
  try {
    await fn();
    passed += 1;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed += 1;
    console.log(`FAIL ${name}: ${e.stack || e}`);
    if (e.odbcErrors) console.log(JSON.stringify(e.odbcErrors));
  }
}

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: got ${a}, expected ${b}`);
}

function expect(cond, what) {
  if (!cond) throw new Error(what);
}

async function scalar(conn, sql) {
  const rows = await conn.query(sql);
  expect(rows.length > 0, `a row from ${sql}`);
  return Object.values(rows[0])[0];
}

async function main() {
  const conn = await odbc.connect(connectionString);

  await check('a join along a relationship and the same join written with JOIN ... ON', async () => {
    const pairs = await conn.query(
      'SELECT I.INVOICE_NUMBER AS A, T.INVOICE_NUMBER AS B FROM INVOICE I, INVOICE_ITEM T ' +
        'WHERE I.INVOICE_NUMBER = T.INVOICE_NUMBER');
    expect(pairs.length > 0, 'invoices with items');
    for (const p of pairs) equal(p.A, p.B, 'joined invoice numbers');
    const count = await scalar(conn, 'SELECT COUNT(*) FROM INVOICE_ITEM T JOIN INVOICE I ' +
                                     'ON T.INVOICE_NUMBER = I.INVOICE_NUMBER');
    equal(Number(count), pairs.length, 'rows of the JOIN ... ON form');
  });

  await check('the table list and the columns of a table', async () => {
    const tables = await conn.tables(null, null, null, null);
    equal(tables.length, 61, 'tables');
    const names = tables.map((t) => t.TABLE_NAME);
    expect(names.includes('SALES_LEDGER') && names.includes('REMITTANCE'), `names ${names}`);
    for (const t of tables) equal(t.TABLE_TYPE, 'TABLE', `type of ${t.TABLE_NAME}`);
    equal((await conn.tables(null, null, 'SALES%', null)).map((t) => t.TABLE_NAME),
      ['SALES_LEDGER', 'SALES_ORDER', 'SALES_CONTACT', 'SALES_DEL_ADDR'], 'tables by pattern');
    equal((await conn.tables(null, null, null, 'VIEW')).length, 0, 'views');
    const columns = await conn.columns(null, null, 'BANK', null);
    equal(columns.length, 24, 'BANK columns');
    equal(columns[0].COLUMN_NAME, 'ACCOUNT_REF', 'first BANK column');
    equal(columns[0].TYPE_NAME, 'VARCHAR', 'its type name');
    const bank = await conn.query('SELECT * FROM BANK');
    equal(bank.columns.length, columns.length, 'columns of SELECT * FROM BANK');
  });

  await check('primary and foreign keys', async () => {
    const keys = await conn.primaryKeys(null, null, 'SALES_LEDGER');
    equal(keys.map((k) => [k.TABLE_NAME, k.COLUMN_NAME, Number(k.KEY_SEQ)]),
      [['SALES_LEDGER', 'ACCOUNT_REF', 1]], 'primary key');
    equal((await conn.primaryKeys(null, null, 'AUDIT_HEADER')).length, 0,
      'a table without a key index');
    const refs = await conn.foreignKeys(null, null, 'SALES_LEDGER', null, null, null);
    equal(refs.map((k) => [k.FKTABLE_NAME, k.FKCOLUMN_NAME, k.PKCOLUMN_NAME]),
      [['AUDIT_HEADER', 'ACCOUNT_REF', 'ACCOUNT_REF']], 'keys referring to SALES_LEDGER');
    const items = await conn.foreignKeys(null, null, null, null, null, 'INVOICE_ITEM');
    equal(items.map((k) => [k.PKTABLE_NAME, k.PKCOLUMN_NAME, k.FKCOLUMN_NAME]),
      [['INVOICE', 'INVOICE_NUMBER', 'INVOICE_NUMBER']], 'keys of INVOICE_ITEM');
    const joined = await conn.query(
      'SELECT L.ACCOUNT_REF AS A, H.ACCOUNT_REF AS B FROM SALES_LEDGER L, AUDIT_HEADER H ' +
        'WHERE H.ACCOUNT_REF = L.ACCOUNT_REF');
    expect(joined.length > 0, 'customers with transactions');
    for (const j of joined) equal(j.A, j.B, 'joined account references');
  });

  await check('text outside ASCII with Charset=UTF-8 (Windows-1252 in the data)', async () => {
    const text = 'Caf\u00e9 \u00a35 \u20ac';
    const bytes = Buffer.alloc(61);
    Buffer.from([0x43, 0x61, 0x66, 0xe9, 0x20, 0xa3, 0x35, 0x20, 0x80]).copy(bytes);
    const fd = fs.openSync(path.join(env.VANTOR_DATA, 'SETUP.DTA'), 'r+');
    fs.writeSync(fd, bytes, 0, bytes.length, 308);
    fs.closeSync(fd);
    const utf8 = await odbc.connect(`${connectionString};Charset=UTF-8`);
    try {
      equal(await scalar(utf8, 'SELECT ADDRESS_5 FROM COMPANY'), text, 'address line read');
      const found = await utf8.query('SELECT ADDRESS_5 FROM COMPANY WHERE ADDRESS_5 = ?', [text]);
      equal(found.map((r) => r.ADDRESS_5), [text], 'address line found by a parameter');
    } finally {
      await utf8.close();
    }
  });

  {
    await check('a prepared statement with int, text and date parameters executed twice',
      async () => {
        const stmt = await conn.createStatement();
        await stmt.prepare('SELECT COUNT(*) AS N FROM AUDIT_HEADER ' +
                           'WHERE TRAN_NUMBER > ? AND TYPE = ? AND DATE >= ?');
        for (const [number, type, date] of [[0, 'SI', '1990-01-01'], [10, 'PI', '2000-01-01']]) {
          await stmt.bind([number, type, date]);
          const got = (await stmt.execute())[0].N;
          const want = await scalar(conn, `SELECT COUNT(*) FROM AUDIT_HEADER WHERE TRAN_NUMBER > ${number} ` +
                                          `AND TYPE = '${type}' AND DATE >= {d '${date}'}`);
          equal(Number(got), Number(want), `count for ${number}, ${type}, ${date}`);
        }
        await stmt.close();
      });
  }

  await conn.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack || e}`);
  if (e.odbcErrors) console.log(JSON.stringify(e.odbcErrors));
  process.exit(1);
});
