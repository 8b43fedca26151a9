#!/usr/bin/perl
# Perl DBI with DBD::ODBC against a generated company: connecting by data
# source and by connection string with AutoCommit on and off, table and
# column discovery, queries with and without parameters, values of every SQL
# type (text, integers, doubles, dates, times, long text) as Perl scalars,
# and errors with their SQLSTATE and message. Run by run_client.sh, which
# sets up the data source.
use strict;
use warnings;
use DBI qw(:sql_types);
use Test::More;

my %env = map { $_ => $ENV{"VANTOR_$_"} }
  qw(DSN DRIVER_NAME DATA UID PWD CLERK_UID CLERK_PWD WORK);

# The generator's report: company name, financial year, counts.
open(my $log, '<', "$env{WORK}/mkcompany.log") or die "no generator report: $!";
my $report = do { local $/; <$log> };
close $log;
my ($company) = $report =~ /^Company "(.*)" written/m;
my ($year, $headers, $splits) =
  $report =~ /Financial year (\d+) starting in \w+; (\d+) audit headers, (\d+) splits/;
ok(defined $company && defined $splits, "generator report read") or BAIL_OUT("no report");
my $sales_records = (-s "$env{DATA}SALES.DTA") / 2987;

my %attr = (RaiseError => 1, PrintError => 0);
my $dsn = "dbi:ODBC:$env{DSN}";
my $dsnless = "dbi:ODBC:Driver={$env{DRIVER_NAME}};DIR=$env{DATA}";

# --- connections and transactions ---------------------------------------
for my $autocommit (1, 0) {
    for my $source ($dsn, $dsnless) {
        my $dbh = DBI->connect($source, $env{UID}, $env{PWD}, { %attr, AutoCommit => $autocommit });
        ok($dbh, "connect $source AutoCommit=$autocommit");
        next unless $dbh;
        is($dbh->{AutoCommit} ? 1 : 0, $autocommit, 'AutoCommit as asked');
        is(scalar $dbh->selectrow_array('SELECT NAME FROM COMPANY'), $company, 'company name');
        unless ($autocommit) {
            ok(eval { $dbh->commit; 1 }, 'commit') or diag($@);
            ok(eval { $dbh->rollback; 1 }, 'rollback') or diag($@);
        }
        $dbh->{AutoCommit} = !$autocommit;
        is($dbh->{AutoCommit} ? 1 : 0, $autocommit ? 0 : 1, 'AutoCommit switched');
        is(scalar $dbh->selectrow_array('SELECT COUNT(*) FROM AUDIT_HEADER'), $headers,
           'headers after switching');
        $dbh->rollback unless $dbh->{AutoCommit};
        $dbh->disconnect;
    }
}

my $dbh = DBI->connect($dsn, $env{UID}, $env{PWD}, { %attr, AutoCommit => 1 })
  or BAIL_OUT("cannot connect: $DBI::errstr");
is($dbh->get_info(17), 'Marigold', 'SQL_DBMS_NAME');

# --- known values and counts --------------------------------------------
is_deeply($dbh->selectrow_arrayref('SELECT NAME, FINANCIAL_YEAR FROM COMPANY'),
          [$company, $year], 'company row');
is(scalar $dbh->selectrow_array('SELECT COUNT(*) FROM AUDIT_SPLIT'), $splits, 'splits');
is(scalar $dbh->selectrow_array('SELECT COUNT(*) FROM SALES_LEDGER'), $sales_records,
   'sales accounts: as many as records');
is(scalar @{ $dbh->selectall_arrayref('SELECT * FROM SALES_LEDGER') }, $sales_records,
   'sales accounts fetched');
is_deeply($dbh->selectall_arrayref(
              "SELECT TAX_CODE, TAX_RATE, VAT_INCLUDE FROM TAX_CODE WHERE TAX_RATE > 0"),
          [['T1', '20.00', 1], ['T3', '17.50', 1], ['T5', '5.00', 1], ['T6', '15.00', 1],
           ['T8', '20.00', 1]], 'tax codes with a rate');

# --- catalog --------------------------------------------------------------
my $tables = $dbh->table_info(undef, undef, '%', undef)->fetchall_arrayref({});
is(scalar @$tables, 61, 'tables');
is_deeply([map { $_->{TABLE_NAME} }
           @{ $dbh->table_info(undef, undef, 'SALES%', undef)->fetchall_arrayref({}) }],
          [qw(SALES_LEDGER SALES_ORDER SALES_CONTACT SALES_DEL_ADDR)], 'SALES% tables');
my $cols = $dbh->column_info(undef, undef, 'SALES_CONTACT', undef)->fetchall_arrayref({});
# DBD::ODBC is an ODBC 3 application: dates and times have the ODBC 3 codes.
is(join(' ', map { "$_->{COLUMN_NAME}:$_->{DATA_TYPE}" } @$cols),
   'ACCOUNT_REF:12 TELEPHONE:12 CONTACT_NAME:12 DELEGATED:12 CALL_DATE:91 FOLLOW_UP_DATE:91 '
     . 'START:92 END:92 DURATION:92 DETAILS:-1', 'columns of SALES_CONTACT');
{
    my $sth = $dbh->prepare('SELECT * FROM SALES_CONTACT');
    $sth->execute;
    is_deeply($sth->{NAME}, [map { $_->{COLUMN_NAME} } @$cols], 'SELECT * names');
    # Column descriptions and catalog results give the same type codes.
    is_deeply($sth->{TYPE}, [map { $_->{DATA_TYPE} } @$cols], 'SELECT * types');
    $sth->finish;
}

# --- every table: catalog columns are SELECT * columns; values by type -----
my %format = (
    12 => qr/^.*$/s,                       # VARCHAR
    -1 => qr/^.*$/s,                       # LONGVARCHAR
    -6 => qr/^-?\d+$/,                     # TINYINT (signed)
    5  => qr/^-?\d+$/,                     # SMALLINT
    4  => qr/^-?\d+$/,                     # INTEGER
    8  => qr/^-?\d+(\.\d+)?(e[-+]\d+)?$/,   # DOUBLE: its column's decimals or its digits
    91 => qr/^\d{4}-\d\d-\d\d$/,           # SQL_TYPE_DATE
    92 => qr/^\d\d:\d\d:\d\d$/,            # SQL_TYPE_TIME
);
{
    $dbh->{LongReadLen} = 40000;
    my (%seen, @bad);
    for my $t (map { $_->{TABLE_NAME} } @$tables) {
        my $c = $dbh->column_info(undef, undef, $t, undef)->fetchall_arrayref({});
        my $sth = $dbh->prepare("SELECT * FROM $t");
        $sth->execute;
        push @bad, "$t: columns differ"
          unless join(',', @{ $sth->{NAME} }) eq join(',', map { $_->{COLUMN_NAME} } @$c);
        while (my $row = $sth->fetchrow_arrayref) {
            for my $i (0 .. $#$row) {
                next unless defined $row->[$i];
                my $type = $c->[$i]{DATA_TYPE};
                $seen{$type}++;
                push @bad, "$t.$c->[$i]{COLUMN_NAME}: '$row->[$i]'"
                  unless $row->[$i] =~ $format{$type};
            }
        }
    }
    is_deeply(\@bad, [], 'every value in the form of its type');
    is_deeply([sort { $a <=> $b } keys %seen], [sort { $a <=> $b } keys %format],
              'values of every SQL type read');
}

# --- long text --------------------------------------------------------------
{
    $dbh->{LongReadLen} = 4000;
    my $rows = $dbh->selectall_arrayref(
        'SELECT TEXT, DESCRIPTION, COMMENT_1, COMMENT_2 FROM SOP_ITEM WHERE SERVICE_FLAG > 0');
    ok(@$rows > 0, 'order lines with text');
    my ($wrong, $longest) = (0, 0);
    for my $r (@$rows) {
        my ($first) = split /\r\n/, $r->[0];
        $wrong++ unless $first eq $r->[1];
        $longest = length $r->[0] if length $r->[0] > $longest;
    }
    is($wrong, 0, 'text of each order line begins with its description');
    cmp_ok($longest, '>', 16, 'long texts are whole');
    # A small LongReadLen cuts the text; LongTruncOk makes that no error.
    $dbh->{LongReadLen} = 5;
    $dbh->{LongTruncOk} = 1;
    my $cut = $dbh->selectcol_arrayref('SELECT TEXT FROM SOP_ITEM WHERE SERVICE_FLAG > 0');
    is_deeply([map { substr($_, 0, 5) } @$cut], [map { substr($_->[0], 0, 5) } @$rows],
              'texts cut at LongReadLen');
    $dbh->{LongReadLen} = 4000;
    $dbh->{LongTruncOk} = 0;
}

# --- parameters -------------------------------------------------------------
{
    my $refs = $dbh->selectcol_arrayref('SELECT ACCOUNT_REF FROM SALES_LEDGER');
    my $sth = $dbh->prepare('SELECT ACCOUNT_REF, NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = ?');
    for my $ref (@$refs[0 .. 2]) {
        $sth->execute($ref);
        my $all = $sth->fetchall_arrayref;
        is_deeply([map { $_->[0] } @$all], [$ref], "account $ref by parameter");
    }
    my $count = sub { scalar $dbh->selectrow_array(shift, undef, @_) };
    is($count->('SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ?', 100), 100,
       'integer parameter');
    my $hn = $dbh->prepare('SELECT COUNT(*) FROM AUDIT_HEADER WHERE HEADER_NUMBER <= ?');
    $hn->bind_param(1, 50, SQL_INTEGER);
    $hn->execute;
    is(($hn->fetchrow_array)[0], 50, 'integer parameter bound as SQL_INTEGER');
    $hn->finish;
    my $balances = $dbh->selectcol_arrayref('SELECT BALANCE FROM SALES_LEDGER');
    is($count->('SELECT COUNT(*) FROM SALES_LEDGER WHERE BALANCE > ?', 1000.5),
       scalar(grep { $_ > 1000.5 } @$balances), 'decimal parameter');
    my $dates = $dbh->selectcol_arrayref('SELECT DATE FROM AUDIT_HEADER');
    my @sorted = sort grep { defined } @$dates;
    my $middle = $sorted[@sorted / 2];
    is($count->('SELECT COUNT(*) FROM AUDIT_HEADER WHERE DATE >= ?', $middle),
       scalar(grep { $_ ge $middle } @sorted), 'date parameter as text');
    my $credits = $dbh->selectcol_arrayref('SELECT DATE_LAST_CREDIT FROM SALES_LEDGER');
    is($count->('SELECT COUNT(*) FROM SALES_LEDGER WHERE DATE_LAST_CREDIT = ?', undef),
       scalar(grep { !defined } @$credits), 'undef parameter is null (null = null)');
}

# --- errors -----------------------------------------------------------------
{
    my $try = sub {
        my $sql = shift;
        eval { $dbh->do($sql); 1 } and return 'no error';
        (my $msg = $DBI::errstr) =~ s/\s*\(SQL-\w+\)\s*$//;
        $msg =~ s/^(\[[^]]*\])*//;
        return "$DBI::state $msg";
    };
    is($try->('SELECT NAME FROM NO_SUCH_TABLE'), '42S02 Table not found: NO_SUCH_TABLE', 'unknown table');
    is($try->('SELECT NO_SUCH_COLUMN FROM COMPANY'), '42S22 Column not found: NO_SUCH_COLUMN',
       'unknown column');
    is($try->('SELEKT NAME FROM COMPANY'), '42000 Syntax error: Invalid key word specification',
       'syntax error');
    is(scalar $dbh->selectrow_array('SELECT COUNT(*) FROM AUDIT_HEADER'), $headers,
       'usable after errors');
    my $bad = DBI->connect($dsn, $env{UID}, 'wrong', { %attr, RaiseError => 0 });
    ok(!$bad, 'wrong password refused');
    is($DBI::state, '28000', 'SQLSTATE of a wrong password');
    my $clerk = DBI->connect($dsn, $env{CLERK_UID}, $env{CLERK_PWD}, \%attr);
    ok($clerk->selectrow_array('SELECT COUNT(*) FROM SALES_LEDGER') > 0, 'clerk reads sales');
    ok(!eval { $clerk->selectrow_array('SELECT COUNT(*) FROM NOMINAL_LEDGER'); 1 },
       'clerk may not read the nominal ledger');
    like($DBI::errstr, qr/User does not have access rights/, 'access right message');
    is($DBI::state, '42000', 'access right SQLSTATE');
    $clerk->disconnect;
}

# --- text outside ASCII ------------------------------------------------------
# The application's texts are Windows-1252 bytes; DBD::ODBC (without its
# Unicode build) hands them over as bytes: decode and encode them as such.
{
    require Encode;
    my $text = "Caf\x{e9} \x{a3}5 \x{20ac}";
    # The company's fifth address line (61 bytes at offset 308 of SETUP.DTA).
    open(my $f, '+<:raw', "$env{DATA}SETUP.DTA") or die "SETUP.DTA: $!";
    seek($f, 308, 0);
    my $bytes = Encode::encode('cp1252', $text);
    print $f $bytes . ("\0" x (61 - length $bytes));
    close $f;
    my $got = $dbh->selectrow_array('SELECT ADDRESS_5 FROM COMPANY');
    is($got, $bytes, 'Windows-1252 bytes arrive as they are');
    is(Encode::decode('cp1252', $got), $text, 'decoded text');
    is(scalar $dbh->selectrow_array('SELECT COUNT(*) FROM COMPANY WHERE ADDRESS_5 = ?', undef,
                                    Encode::encode('cp1252', $text)), 1, 'encoded parameter');
}

$dbh->disconnect;
done_testing();
