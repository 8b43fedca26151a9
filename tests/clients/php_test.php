<?php
// PHP against a generated company, through both of its ODBC interfaces: the
// odbc_* functions and PDO_ODBC. Each runs a join, a prepared statement with
// an integer, a text and a date parameter executed twice, and reads the table
// and column lists (odbc_*: also the keys), and reads and finds a text
// holding £é€ both in the company's code page and with Charset=UTF-8 (odbc_*
// and PDO); results are compared with what the client computes from
// plain reads and with the generator's report. Run by run_client.sh, which
// sets up the data source.
//
// Exits with 77 (skipped) when PHP lacks the odbc or PDO_ODBC extension.

if (!function_exists('odbc_connect') || !class_exists('PDO') ||
    !in_array('odbc', PDO::getAvailableDrivers(), true)) {
    echo "skipped: php-odbc is not installed (scripts/install-deps.sh installs it)\n";
    exit(77);
}

$dsn = getenv('VANTOR_DSN');
$uid = getenv('VANTOR_UID');
$pwd = getenv('VANTOR_PWD');
$failures = 0;

function check($ok, $what)
{
    global $failures;
    echo ($ok ? "ok" : "FAILED") . " - $what\n";
    if (!$ok) $failures++;
}

function equal($got, $want, $what)
{
    check($got === $want, $what . ($got === $want ? "" : ": got " . var_export($got, true) .
                                   ", expected " . var_export($want, true)));
}

// The generator's report: company name and audit header count.
$report = file_get_contents(getenv('VANTOR_WORK') . '/mkcompany.log');
check(preg_match('/^Company "(.*)" written/m', $report, $m) === 1, 'generator report read');
$company = $m[1] ?? '';
preg_match('/(\d+) audit headers, (\d+) splits/', $report, $m);
$headers = (int)($m[1] ?? -1);

// ---- expected values from plain reads (odbc_exec) ------------------------
$c = odbc_connect($dsn, $uid, $pwd);
check($c !== false, 'odbc_connect');
if ($c === false) exit(1);

function all_rows($c, $sql)
{
    $r = odbc_exec($c, $sql);
    $rows = [];
    while ($r !== false && ($row = odbc_fetch_array($r)) !== false) $rows[] = $row;
    return $rows;
}

$name = all_rows($c, 'SELECT NAME FROM COMPANY');
equal($name[0]['NAME'] ?? null, $company, 'company name');
$audit = all_rows($c, 'SELECT HEADER_NUMBER, ACCOUNT_REF, DATE, TYPE FROM AUDIT_HEADER');
equal(count($audit), $headers, 'audit headers');
$accounts = [];
foreach (all_rows($c, 'SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER') as $r)
    $accounts[$r['ACCOUNT_REF']] = $r['NAME'];
check(count($accounts) > 0, 'sales accounts');

// The join as the client makes it from the two tables: an account's own
// transactions, those of the sales types.
$salesTypes = ['SI', 'SC', 'SR', 'SA', 'SD'];
$joined = [];
foreach ($audit as $h)
    if (isset($accounts[$h['ACCOUNT_REF']]) && in_array($h['TYPE'], $salesTypes, true))
        $joined[] = $h['HEADER_NUMBER'] . ' ' . $accounts[$h['ACCOUNT_REF']];
sort($joined);

// The parameter sets: a header number bound, an account to leave out, a date.
$dates = array_values(array_filter(array_column($audit, 'DATE')));
sort($dates);
$runs = [
    [intdiv($headers, 2), $audit[0]['ACCOUNT_REF'], $dates[intdiv(count($dates), 3)]],
    [$headers, $audit[1]['ACCOUNT_REF'], $dates[0]],
];
function expected_count($audit, $run)
{
    [$max, $ref, $date] = $run;
    $n = 0;
    foreach ($audit as $h)
        if ((int)$h['HEADER_NUMBER'] <= $max && strcasecmp($h['ACCOUNT_REF'], $ref) != 0 &&
            $h['DATE'] !== null && $h['DATE'] >= $date)
            $n++;
    return $n;
}
$paramSql = 'SELECT HEADER_NUMBER FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ? AND ' .
            'ACCOUNT_REF <> ? AND DATE >= ?';
$joinSql = 'SELECT H.HEADER_NUMBER, S.NAME FROM AUDIT_HEADER H, SALES_LEDGER S ' .
           'WHERE H.ACCOUNT_REF = S.ACCOUNT_REF';

// ---- the odbc_* functions ------------------------------------------------
$got = [];
foreach (all_rows($c, $joinSql) as $r) $got[] = $r['HEADER_NUMBER'] . ' ' . $r['NAME'];
sort($got);
equal($got, $joined, 'odbc: join');

$st = odbc_prepare($c, $paramSql);
check($st !== false, 'odbc: prepare with parameters');
foreach ($runs as $i => $run) {
    $ok = $st !== false && odbc_execute($st, $run);
    check($ok, "odbc: execute $i");
    $n = 0;
    while ($ok && odbc_fetch_row($st)) $n++;
    equal($n, expected_count($audit, $run), "odbc: rows of execution $i");
}

$tables = [];
$r = odbc_tables($c);
while ($r !== false && ($row = odbc_fetch_array($r)) !== false) $tables[] = $row['TABLE_NAME'];
equal(count($tables), 61, 'odbc: tables');
check(in_array('TAX_CODE', $tables, true), 'odbc: TAX_CODE listed');
$columns = [];
$r = odbc_columns($c, null, null, 'SALES_CONTACT');
while ($r !== false && ($row = odbc_fetch_array($r)) !== false) $columns[] = $row['COLUMN_NAME'];
$contactColumns = ['ACCOUNT_REF', 'TELEPHONE', 'CONTACT_NAME', 'DELEGATED', 'CALL_DATE',
                   'FOLLOW_UP_DATE', 'START', 'END', 'DURATION', 'DETAILS'];
equal($columns, $contactColumns, 'odbc: columns of SALES_CONTACT');

// Keys: the ledger's key index, and the relationships as foreign keys.
$keys = [];
$r = odbc_primarykeys($c, null, null, 'SALES_LEDGER');
while ($r !== false && ($row = odbc_fetch_array($r)) !== false)
    $keys[] = [$row['TABLE_NAME'], $row['COLUMN_NAME'], (int)$row['KEY_SEQ']];
equal($keys, [['SALES_LEDGER', 'ACCOUNT_REF', 1]], 'odbc: primary key of SALES_LEDGER');
$refs = [];
$r = odbc_foreignkeys($c, null, null, '', null, null, 'INVOICE_ITEM');
while ($r !== false && ($row = odbc_fetch_array($r)) !== false)
    $refs[] = [$row['PKTABLE_NAME'], $row['PKCOLUMN_NAME'], $row['FKCOLUMN_NAME']];
equal($refs, [['INVOICE', 'INVOICE_NUMBER', 'INVOICE_NUMBER']], 'odbc: foreign keys of INVOICE_ITEM');

// Text outside ASCII: PHP's ODBC functions are narrow, so texts arrive and
// leave in the company's code page (Windows-1252) as bytes.
$bytes = "Caf\xE9 \xA35 \x809";  // the generator's fourth delivery address line
$row = all_rows($c, 'SELECT DEL_ADDRESS_4 FROM COMPANY');
equal($row[0]['DEL_ADDRESS_4'] ?? null, $bytes, 'odbc: text read in the code page');
$st = odbc_prepare($c, 'SELECT COUNT(*) AS N FROM COMPANY WHERE DEL_ADDRESS_4 = ?');
$n = ($st !== false && odbc_execute($st, [$bytes])) ? odbc_fetch_array($st)['N'] ?? null : null;
equal((int)$n, 1, 'odbc: row found by a parameter holding £é€');
odbc_close($c);

// With Charset=UTF-8 the same narrow functions exchange UTF-8, PHP's own
// encoding: the text reads as its characters and a parameter holding them
// finds it.
$text = "Caf\u{e9} \u{a3}5 \u{20ac}9";
$utf8Dsn = "DSN=$dsn;UID=$uid;PWD=$pwd;Charset=UTF-8";
$u = odbc_connect($utf8Dsn, $uid, $pwd);
check($u !== false, 'odbc_connect with Charset=UTF-8');
if ($u !== false) {
    $row = all_rows($u, 'SELECT DEL_ADDRESS_4 FROM COMPANY');
    equal($row[0]['DEL_ADDRESS_4'] ?? null, $text, 'odbc: text read in UTF-8');
    $st = odbc_prepare($u, 'SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = ?');
    $found = ($st !== false && odbc_execute($st, [$text])) ? odbc_fetch_array($st) : false;
    equal($found === false ? null : $found['DEL_ADDRESS_4'], $text,
          'odbc: row found by a UTF-8 parameter holding £é€');
    odbc_close($u);
}

// ---- PDO_ODBC ------------------------------------------------------------
$pdo = new PDO("odbc:DSN=$dsn", $uid, $pwd, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$got = [];
foreach ($pdo->query($joinSql, PDO::FETCH_NUM) as $r) $got[] = $r[0] . ' ' . $r[1];
sort($got);
equal($got, $joined, 'PDO: join');

$st = $pdo->prepare($paramSql);
foreach ($runs as $i => $run) {
    $st->bindValue(1, $run[0], PDO::PARAM_INT);
    $st->bindValue(2, $run[1], PDO::PARAM_STR);
    $st->bindValue(3, $run[2], PDO::PARAM_STR);
    $st->execute();
    equal(count($st->fetchAll(PDO::FETCH_NUM)), expected_count($audit, $run),
          "PDO: rows of execution $i");
}
// A text parameter that is also the value sought comes back as sent.
$ref = $audit[0]['ACCOUNT_REF'];
$st = $pdo->prepare('SELECT ACCOUNT_REF FROM SALES_LEDGER WHERE ACCOUNT_REF = ?');
$st->execute([$ref]);
$found = $st->fetchAll(PDO::FETCH_COLUMN);
equal($found, isset($accounts[$ref]) ? [$ref] : [], 'PDO: account by parameter');

$names = $pdo->query('SELECT * FROM SALES_CONTACT WHERE ACCOUNT_REF = \'\'');
$cols = [];
for ($i = 0; $i < $names->columnCount(); $i++) $cols[] = $names->getColumnMeta($i)['name'];
equal($cols, $contactColumns, 'PDO: columns of SALES_CONTACT');

// PDO_ODBC with Charset=UTF-8: "£é€" in a result and as a parameter.
$pdo8 = new PDO("odbc:$utf8Dsn", $uid, $pwd, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
equal($pdo8->query('SELECT DEL_ADDRESS_4 FROM COMPANY')->fetchColumn(), $text,
      'PDO: text read in UTF-8');
$st = $pdo8->prepare('SELECT DEL_ADDRESS_4 FROM COMPANY WHERE DEL_ADDRESS_4 = ?');
$st->execute([$text]);
equal($st->fetchAll(PDO::FETCH_COLUMN), [$text], 'PDO: row found by a UTF-8 parameter holding £é€');

echo $failures === 0 ? "all passed\n" : "$failures failed\n";
exit($failures === 0 ? 0 : 1);
