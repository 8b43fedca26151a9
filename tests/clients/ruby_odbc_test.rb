# Ruby's ODBC binding (Debian's ruby-odbc) through the driver manager on a
# generated company: a join, the table and column lists, primary and foreign
# keys, text outside ASCII and a prepared statement with parameters. Run by
# run_client.sh, which sets up the data source.
#
# Debian 12's ruby-odbc is not linked with the driver manager and does not
# find it by itself ("Cannot allocate SQLHENV"): it needs
# LD_PRELOAD=libodbc.so.2 (tests/clients/CMakeLists.txt sets it; see
# docs/troubleshooting.md).
#
# The binding forgets a statement's parameter count when the statement is
# closed (Statement#close) without asking the driver again, so a prepared
# statement executed again after close fails with "Too much parameters" in
# the binding itself: execute it again without close (execute ends the
# previous cursor).

begin
  require 'odbc'
rescue LoadError
  puts 'skipped: ruby-odbc is not installed (scripts/install-deps.sh installs it)'
  exit 77
end
require 'date'

DSN = ENV.fetch('VANTOR_DSN')
UID = ENV.fetch('VANTOR_UID')
PWD = ENV.fetch('VANTOR_PWD')
DATA = ENV.fetch('VANTOR_DATA')

$passed = 0
$failed = 0

def check(name)
  yield
  $passed += 1
  puts "ok   #{name}"
rescue StandardError, ODBC::Error => e
  $failed += 1
  puts "FAIL #{name}: #{e.class}: #{e.message}"
  puts e.backtrace.first(5).map { |l| "    #{l}" }
ensure
  $stdout.flush
end

def equal(actual, expected, what)
  raise "#{what}: got #{actual.inspect}, expected #{expected.inspect}" unless actual == expected
end

def expect(cond, what)
  raise what unless cond
end

def rows(db, sql, *params)
  stmt = params.empty? ? db.run(sql) : db.run(sql, *params)
  all = stmt.fetch_all || []
  stmt.drop
  all
end

def catalog(stmt)
  all = stmt.fetch_all || []
  stmt.drop
  all
end

def scalar(db, sql)
  rows(db, sql).first.first
end

db = ODBC.connect(DSN, UID, PWD)

check('a join along a relationship and the same join written with JOIN ... ON') do
  pairs = rows(db, 'SELECT I.INVOICE_NUMBER, T.INVOICE_NUMBER FROM INVOICE I, INVOICE_ITEM T ' \
                   'WHERE I.INVOICE_NUMBER = T.INVOICE_NUMBER')
  expect(!pairs.empty?, 'invoices with items')
  pairs.each { |a, b| equal(a, b, 'joined invoice numbers') }
  count = scalar(db, 'SELECT COUNT(*) FROM INVOICE_ITEM T JOIN INVOICE I ' \
                     'ON T.INVOICE_NUMBER = I.INVOICE_NUMBER')
  equal(count, pairs.size, 'rows of the JOIN ... ON form')
end

check('the table list and the columns of a table') do
  tables = catalog(db.tables)
  equal(tables.size, 61, 'tables')
  names = tables.map { |t| t[2] }
  expect(names.include?('SALES_LEDGER') && names.include?('REMITTANCE'), "table names: #{names.first(5)}")
  tables.each { |t| equal(t[3], 'TABLE', "type of #{t[2]}") }
  equal(catalog(db.tables('SALES%')).map { |t| t[2] },
        %w[SALES_LEDGER SALES_ORDER SALES_CONTACT SALES_DEL_ADDR], 'tables by pattern')
  columns = catalog(db.columns('BANK'))
  equal(columns.size, 24, 'BANK columns')
  equal(columns.first[3], 'ACCOUNT_REF', 'first BANK column')
  equal(columns.first[5], 'VARCHAR', 'its type name')
  count = rows(db, 'SELECT * FROM BANK').first.size
  equal(count, columns.size, 'columns of SELECT * FROM BANK')
end

check('primary and foreign keys') do
  keys = catalog(db.primary_keys('SALES_LEDGER'))
  equal(keys.map { |k| [k[2], k[3], k[4]] }, [['SALES_LEDGER', 'ACCOUNT_REF', 1]], 'primary key')
  equal(catalog(db.primary_keys('AUDIT_HEADER')), [], 'a table without a key index')
  # Which tables refer to the customers, and what the invoice items refer to.
  refs = catalog(db.foreign_keys('SALES_LEDGER')).map { |k| [k[6], k[7], k[3], k[8]] }
  equal(refs, [['AUDIT_HEADER', 'ACCOUNT_REF', 'ACCOUNT_REF', 1]], 'keys referring to SALES_LEDGER')
  items = catalog(db.foreign_keys(nil, 'INVOICE_ITEM')).map { |k| [k[2], k[3], k[7]] }
  equal(items, [%w[INVOICE INVOICE_NUMBER INVOICE_NUMBER]], 'keys of INVOICE_ITEM')
  # The join the foreign key proposes gives the customers' own transactions.
  joined = rows(db, 'SELECT L.ACCOUNT_REF, H.ACCOUNT_REF FROM SALES_LEDGER L, AUDIT_HEADER H ' \
                    'WHERE H.ACCOUNT_REF = L.ACCOUNT_REF')
  expect(!joined.empty?, 'customers with transactions')
  joined.each { |a, b| equal(a, b, 'joined account references') }
end

check('text outside ASCII (Windows-1252 in the data)') do
  text = 'Café £5 €'
  File.open(File.join(DATA, 'SETUP.DTA'), 'r+b') do |f|
    f.seek(308)
    f.write(text.encode('Windows-1252').b.ljust(61, "\0"))
  end
  value = scalar(db, 'SELECT ADDRESS_5 FROM COMPANY')
  equal(value.dup.force_encoding('Windows-1252').encode('UTF-8'), text, 'address line read')
  expect(value.b.include?("\xA35".b), 'the pound sign is the one byte 0xA3')
end

check('a prepared statement with int, text and date parameters executed twice') do
  sql = 'SELECT COUNT(*) FROM AUDIT_HEADER WHERE TRAN_NUMBER > ? AND TYPE = ? AND DATE >= ?'
  want = lambda do |number, type, date|
    scalar(db, "SELECT COUNT(*) FROM AUDIT_HEADER WHERE TRAN_NUMBER > #{number} " \
               "AND TYPE = '#{type}' AND DATE >= {d '#{date.strftime('%Y-%m-%d')}'}")
  end
  stmt = db.prepare(sql)
  [[0, 'SI', Date.new(1990, 1, 1)], [10, 'PI', Date.new(2000, 1, 1)]].each do |number, type, date|
    stmt.execute(number, type, ODBC::Date.new(date))
    got = stmt.fetch_all.first.first
    equal(got, want.call(number, type, date), "count for #{[number, type, date]}")
  end
  stmt.drop
end

db.disconnect
puts "#{$passed} passed, #{$failed} failed"
exit($failed.zero? && $passed.positive? ? 0 : 1)
