// Computed columns through the driver manager.
//
// Two companies per test process: a generated one, read as it is (every
// table whole, journal postings, VAT lines against the VAT return file, long
// texts, report dates, credit-note items on every access path), and a
// generated one with a few records put into known states at byte level (the
// outstanding amounts, aging, periods and tax analysis of worked examples).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/api/dm_fixture.h"

namespace fs = std::filesystem;
using vantor::test::Diagnostic;
using vantor::test::DmConnection;
using vantor::test::OdbcConfig;

namespace {

using Value = std::optional<std::string>;  // nullopt = NULL
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// The statement's report options.
constexpr SQLUSMALLINT kReportFrom = 3158;
// Set through Session::Option, the value stays on the statement for every later query. The aging
// tests pass it as the date the aged columns are measured to, and the date tests pass it as the
// end of the report window.
constexpr SQLUSMALLINT kReportTo = 3159;
// Set together with kReportTo in the as-at test, where only allocations dated on or before it
// count towards AGED_BALANCE.
constexpr SQLUSMALLINT kReportAsAt = 3160;
// Picks which numbered output file the report tables read: the date test expects rows with 1 and
// empty tables with 0.
constexpr SQLUSMALLINT kReportNumber = 3162;

// A date as the driver keeps it: days from 1 January 1970 (day 1).
uint16_t Day(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Counts whole calendar days between the two dates with std::chrono, so leap years come out
    // right; 1 January 1970 gives 0 here.
    const auto n = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1970} / January / 1};
    // The +1 makes 1 January 1970 day 1 and 2 January day 2. The cast keeps the value modulo
    // 65536, so dates before 1970 or past the 16-bit range wrap.
    return static_cast<uint16_t>(n.count() + 1);
}

// "yyyy-mm-dd" of a driver date.
std::string DateText(uint16_t dayNumber) {
    using namespace std::chrono;
    // The inverse of Day: day number d is d - 1 days after 1 January 1970, so DateText(1) is
    // "1970-01-01" and DateText(Day(2004, 6, 15)) is "2004-06-15".
    const year_month_day ymd{sys_days{year{1970} / January / 1} + days{dayNumber - 1}};
    char b[16];
    // The zero-padded widths give exactly ten characters, the form the tests expect DATE columns
    // to return in, so results compare with == against Value(DateText(...)).
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return b;
}

// Reads the "yyyy-mm-dd" text of a DATE column back into a driver day number, the inverse of
// DateText; any field sscanf cannot read stays 0.
uint16_t DayOf(const std::string& text) {
    int y = 0;
    unsigned m = 0, d = 0;
    std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d);
    return Day(y, m, d);
}

// A NULL counts as 0, so sums over amounts pass over missing values; text that is not a number
// makes std::stod throw.
double Num(const Value& v) {
    return v ? std::stod(*v) : 0.0;
}

// Two decimals, rounded by printf, the form amounts are compared in: Money(117.5) is "117.50" and
// Money(-48) is "-48.00".
std::string Money(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// A data file of the company, written record by record at byte level.
class DataFile {
public:
    // Views a data file as fixed-length records numbered from 1. Nothing is held open and every
    // call opens the file again, so reads see earlier writes and appends.
    DataFile(const std::string& dir, const std::string& name, size_t recordLength)
        : path_(fs::path(dir) / name), length_(recordLength) {}

    // Integer division, so a trailing partial record is not counted.
    uint32_t Records() const { return static_cast<uint32_t>(fs::file_size(path_) / length_); }

    // Record rec starts at byte (rec - 1) * length: with a record length of 4, record 3 starts at
    // byte 8.
    std::vector<uint8_t> Read(uint32_t rec) const {
        // The vector is zero-filled, so a read past the end of the file, which fails, returns
        // zeros rather than stale bytes.
        std::vector<uint8_t> bytes(length_);
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>((rec - 1) * length_));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length_));
        return bytes;
    }

    // Overwrites n bytes inside one record and leaves the rest of the file as it was.
    void Write(uint32_t rec, size_t off, const void* p, size_t n) const {
        // An ASSERT in a void helper ends only this call on failure, so a field too wide for the
        // record is reported and not written.
        ASSERT_LE(off + n, length_);
        // Opening with in|out updates the file without truncating it, where a plain ofstream would
        // empty it first.
        std::fstream io(path_, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>((rec - 1) * length_ + off));
        io.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
        ASSERT_TRUE(io.good()) << path_;
    }
    // Writes the value's bytes as held in memory, in host byte order, sizeof(T) of them:
    // Put<double> writes 8 bytes and Put<uint16_t> writes 2, so the template argument fixes the
    // field width.
    template <typename T>
    void Put(uint32_t rec, size_t off, T v) const {
        Write(rec, off, &v, sizeof v);
    }
    // A text field of `width` bytes: the text, then NULs.
    void Text(uint32_t rec, size_t off, size_t width, const std::string& text) const {
        // The buffer is zero-filled, so the unused bytes of the field end up NUL.
        std::vector<char> b(width, 0);
        // At most width - 1 bytes are copied, so the field always ends in a NUL. Text(rec, 19, 9,
        // "CANCEL") writes six letters and three NULs, and a nine-letter text would lose its last
        // letter.
        std::memcpy(b.data(), text.data(), std::min(text.size(), width - 1));
        Write(rec, off, b.data(), width);
    }
    // Appends a record; returns its number.
    uint32_t Append(const std::vector<uint8_t>& bytes) const {
        // The number is taken before the write, so with 20 whole records in the file the new one
        // is 21.
        const uint32_t n = Records() + 1;
        // Append mode writes at the end whatever the stream position; the caller passes a whole
        // record so later record offsets stay aligned.
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return n;
    }

private:
    fs::path path_;
    size_t length_;
};

// One connection and statement through the driver manager.
class Session {
public:
    // Each Session opens its own connection as the generator's administrator. A failed connect is
    // only an EXPECT, so the test goes on with the failure reported.
    explicit Session(const std::string& dsn) {
        conn_ = std::make_unique<DmConnection>();
        EXPECT_EQ(conn_->Connect(dsn, "OVERSEE", "Secret1"), SQL_SUCCESS) << conn_->Error().message;
        EXPECT_EQ(SQLAllocStmt(conn_->dbc, &stmt_), SQL_SUCCESS);
    }
    ~Session() {
        // The statement is dropped in the body, before conn_ is destroyed with the members, so it
        // always goes before its connection.
        if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SQLHSTMT stmt() const { return stmt_; }

    // Uses SQLSetStmtOption, the ODBC 2 call. The value stays on the statement across Exec and
    // Query, so a test sets report dates once and then runs many queries.
    void Option(SQLUSMALLINT option, SQLULEN value) {
        EXPECT_EQ(SQLSetStmtOption(stmt_, option, value), SQL_SUCCESS) << option;
    }

    // Both take the first diagnostic that Diagnostic finds on the statement, connection or
    // environment. Call them before the next ODBC call on the handle replaces the records.
    std::string State() { return Diagnostic(conn_->env, conn_->dbc, stmt_).state; }
    std::string Message() { return Diagnostic(conn_->env, conn_->dbc, stmt_).message; }

    // Leaves the cursor open, so whoever reads the result must close it with
    // SQLFreeStmt(SQL_CLOSE) before the next Exec, as Query does.
    SQLRETURN Exec(const std::string& sql) {
        return SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }

    // Column c of the current row as text, read piecewise whatever its
    // length; NULL as nullopt.
    Value Get(SQLUSMALLINT c) {
        std::string text;
        // Each SQLGetData call fills at most 255 bytes of text plus the terminating NUL.
        char buf[256];
        for (;;) {
            SQLLEN len = 0;
            // SQL_SUCCESS_WITH_INFO means the piece filled the buffer and more remains;
            // SQL_SUCCESS means this was the last piece.
            const SQLRETURN rc = SQLGetData(stmt_, c, SQL_C_CHAR, buf, sizeof buf, &len);
            // Reached when an earlier call on this row already read the value whole.
            if (rc == SQL_NO_DATA_FOUND) break;
            EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
                << "column " << c << ": " << Message();
            // On an error the text read so far is returned, after the failure has been recorded.
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
            // The indicator reports NULL on the first call. Returning nullopt keeps NULL apart
            // from an empty text.
            if (len == SQL_NULL_DATA) return std::nullopt;
            // The driver NUL-terminates each piece, so += stops at the terminator. A 600-byte text
            // arrives as pieces of 255, 255 and 90 bytes.
            text += buf;
            if (rc == SQL_SUCCESS) break;
        }
        return text;
    }

    // Every row of the statement's result, every column as text.
    Rows Query(const std::string& sql) {
        Rows rows;
        // If execution fails, the statement and the driver's message are recorded and an empty
        // result is returned.
        const SQLRETURN rc = Exec(sql);
        EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << Message();
        if (rc != SQL_SUCCESS) return rows;
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS);
        SQLRETURN f;
        // Only SQL_SUCCESS continues. A fetch that returns SQL_SUCCESS_WITH_INFO or an error stops
        // the loop and fails the expectation below.
        while ((f = SQLFetch(stmt_)) == SQL_SUCCESS) {
            Row row;
            // Columns are read in order 1 to n through Get, each whole before the next.
            for (SQLUSMALLINT c = 1; c <= n; ++c) row.push_back(Get(c));
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(f, SQL_NO_DATA_FOUND) << sql << ": " << Message();
        // Closing the cursor lets the same statement run the next query.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        return rows;
    }

    // The one value of a one-row, one-column query.
    Value One(const std::string& sql) {
        // Any row count other than one is flagged, but the first row's value is still returned;
        // with no rows the result is nullopt.
        Rows r = Query(sql);
        EXPECT_EQ(r.size(), 1u) << sql;
        return r.empty() || r[0].empty() ? Value() : r[0][0];
    }

private:
    std::unique_ptr<DmConnection> conn_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// ---- the byte-level fixture ----

constexpr size_t kSetupLen = 10473, kAccountLen = 8440, kHeaderLen = 370, kSplitLen = 293;
// Record lengths of the six files MakeFixture edits. DataFile computes every record position from
// these lengths, and Write refuses a field that would run past one.
constexpr size_t kInvoiceLen = 1490, kItemLen = 474;

// Transaction type codes.
enum : uint8_t { SI = 1, SC, SR, SA, SD, PI, PC, PP, PA, PD, BP, BR, CP, CR, JD, JC, VP, VR };

// Headers 1 to 11: outstanding and payment cases.
struct OutstandingCase {
    // The header's type byte: SI is 1 and each later code counts on by one, so PI is 6, JD is 15
    // and VR is 18.
    uint8_t type;
    double net, tax, paid;
    const char* invRef;
    // Expected OUTSTANDING and PAYMENT, as the two-decimal text the query returns.
    const char* outstanding;
    const char* payment;
};
// Entry i fills header record i + 1. Worked case: the SI has 100.00 + 17.50 = 117.50 gross, less
// 50.00 paid, which leaves 67.50; the SC leaves -67.50; the SA with 30.00 paid leaves -70.00 and
// expects a payment of 100.00.
const OutstandingCase kOutstanding[] = {
    {SI, 100.00, 17.50, 50.00, "1001", "67.50", "0.00"},
    {SC, 100.00, 17.50, 50.00, "1002", "-67.50", "0.00"},
    {JD, 100.00, 17.50, 50.00, "J1", "0.00", "0.00"},
    {PI, 100.00, 17.50, 50.00, "P1", "67.50", "0.00"},
    {PC, 100.00, 17.50, 50.00, "P2", "-67.50", "0.00"},
    {SA, 100.00, 0.00, 30.00, "501", "-70.00", "100.00"},
    {PA, 100.00, 0.00, 30.00, "502", "-70.00", "100.00"},
    {SR, 117.50, 0.00, 117.50, "503", "0.00", "117.50"},
    {PP, 117.50, 0.00, 117.50, "504", "0.00", "117.50"},
    {BP, 100.00, 20.00, 120.00, "505", "0.00", "0.00"},
    {SR, 80.00, 0.00, 0.00, "CANCEL", "0.00", "0.00"},
};

// Headers 12 to 14: aged transactions, all dated kAgedDate.
const uint16_t kAgedDate = Day(2004, 6, 15);
// Header record numbers straight after the eleven cases; the aging tests select them by
// HEADER_NUMBER.
constexpr uint32_t kAgedInvoice = 12, kAgedCredit = 13, kAgedPurchase = 14;

// Invoice lines appended to "INVITEM.DTA" for invoices 1 to 3 (invoice 2 a
// credit note): tax code, net, tax.
struct Line {
    // The tax code whose rate PutRate sets; net and tax are copied into the appended item record.
    uint16_t code;
    double net, tax;
};
// Invoice 2 carries the same lines as invoice 1 but is made a credit note, so the tax test expects
// the same figures negated. For invoice 3, codes 5, 1, 3, 0, 6 and 2 have rates 5, 20, 17.5, 0, 15
// and 0, giving slots 20, 17.5, 15, 5 and 0, where codes 0 and 2 share 5.00 + 7.00 = 12.00.
const std::vector<Line> kInvoiceLines[3] = {
    {{3, 100.00, 17.50}, {0, 50.00, 0.00}, {3, 200.00, 35.00}},
    {{3, 100.00, 17.50}, {0, 50.00, 0.00}, {3, 200.00, 35.00}},
    {{5, 40.00, 2.00}, {1, 10.00, 2.00}, {3, 20.00, 3.50}, {0, 5.00, 0.00}, {6, 60.00, 9.00},
     {2, 7.00, 0.00}},
};

void PutRate(const DataFile& account, uint16_t code, double rate) {
    // Each tax code has an 80-byte slot starting at offset 100 of record 1, and the rate goes at
    // the start of that slot: code 3 writes at 340 and code 6 at 580.
    account.Put<double>(1, 100 + 80 * size_t(code), rate);
}

// Edits the freshly generated fixture company in place. It must run before any connection opens
// that company, which SetUpTestSuite ensures by calling it before adding the data source.
void MakeFixture(const std::string& dir) {
    const DataFile setup(dir, "SETUP.DTA", kSetupLen), account(dir, "ACCOUNT.DTA", kAccountLen),
        headers(dir, "HEADER.DTA", kHeaderLen), splits(dir, "SPLITS.DTA", kSplitLen),
        invoices(dir, "INVOICE.DTA", kInvoiceLen), items(dir, "INVITEM.DTA", kItemLen);
    // A year starting in April 2004; sales aged by days over 30, 60, 90, 120;
    // purchases by calendar month.
    setup.Put<uint8_t>(1, 3353, 3);
    setup.Put<uint16_t>(1, 3354, 2004);
    setup.Put<uint8_t>(1, 527, 0);
    setup.Put<uint8_t>(1, 829, 1);
    // The same four limits, 30, 60, 90 and 120, go into two arrays of four 16-bit values: i = 0
    // writes 30 at 712 and at 854, and i = 3 writes 120 at 718 and at 860.
    for (int i = 0; i < 4; ++i) {
        setup.Put<uint16_t>(1, 712 + 2 * size_t(i), uint16_t(30 * (i + 1)));
        setup.Put<uint16_t>(1, 854 + 2 * size_t(i), uint16_t(30 * (i + 1)));
    }
    // Sets the byte 8 bytes into the slot of each tax code the fixture's lines use; code 4 keeps
    // what the generator wrote.
    for (uint16_t c : {0, 1, 2, 3, 5, 6}) account.Put<uint8_t>(1, 100 + 80 * size_t(c) + 8, 1);
    // Rates are in percent. Code 3 at 17.5 makes a 100.00 line carry 17.50 tax, as kInvoiceLines
    // has it.
    PutRate(account, 0, 0);
    PutRate(account, 1, 20);
    PutRate(account, 2, 0);
    PutRate(account, 3, 17.5);
    PutRate(account, 5, 5);
    PutRate(account, 6, 15);

    // Overwrites the listed fields of one header; the rest of the record stays as generated.
    auto header = [&](uint32_t rec, uint8_t type, double net, double tax, double paid,
                      const std::string& invRef, uint16_t date) {
        headers.Put<uint8_t>(rec, 0, type);
        // A 9-byte field holds up to eight characters of the reference and a NUL.
        headers.Text(rec, 19, 9, invRef);
        headers.Put<uint16_t>(rec, 126, date);
        headers.Put<double>(rec, 130, net);
        headers.Put<double>(rec, 138, tax);
        headers.Put<double>(rec, 146, paid);
        // Foreign amounts are twice the base ones, so the foreign aged balance of the 117.50
        // invoice is expected to be 235.00.
        headers.Put<double>(rec, 154, net * 2);  // foreign amounts at a rate of 2
        headers.Put<double>(rec, 162, tax * 2);
        headers.Put<double>(rec, 170, paid * 2);
        headers.Put<uint16_t>(rec, 214, 0);
    };
    // Records 1 to 11 get the eleven cases, all dated kAgedDate.
    for (uint32_t i = 0; i < std::size(kOutstanding); ++i) {
        const OutstandingCase& c = kOutstanding[i];
        header(i + 1, c.type, c.net, c.tax, c.paid, c.invRef, kAgedDate);
        // The first five splits carry the same figures.
        if (i < 5) {
            // Split records 1 to 5 repeat the header's type and figures at the split layout's
            // offsets, so AUDIT_SPLIT rows 1 to 5 expect the same outstanding amounts.
            splits.Put<uint8_t>(i + 1, 0, c.type);
            splits.Put<double>(i + 1, 119, c.net);
            splits.Put<double>(i + 1, 127, c.tax);
            splits.Put<double>(i + 1, 135, c.paid);
        }
    }
    // Gross 117.50, 48.00 and 240.00 with nothing paid: the figures the two aging tests move
    // between buckets, with the credit as -48.00.
    header(kAgedInvoice, SI, 100.00, 17.50, 0, "2001", kAgedDate);
    header(kAgedCredit, SC, 40.00, 8.00, 0, "2002", kAgedDate);
    header(kAgedPurchase, PI, 200.00, 40.00, 0, "P2003", kAgedDate);

    // Three invoices whose lines are new records at the end of the item file.
    for (uint32_t inv = 1; inv <= 3; ++inv) {
        // Writes 3 for invoice 2 and 0 for the others. The tax analysis expects invoice 2's
        // amounts negated and those of invoices 1 and 3 positive.
        invoices.Put<uint8_t>(inv, 1198, inv == 2 ? 3 : 0);
        uint32_t number;
        // The first four bytes of the invoice record hold the number the generator gave it; each
        // new line stores that number so it joins its invoice.
        std::memcpy(&number, invoices.Read(inv).data(), 4);
        const std::vector<Line>& lines = kInvoiceLines[inv - 1];
        // Taken before any line of this invoice is appended, so it is the record number the first
        // line will get.
        const uint32_t first = items.Records() + 1;
        // The invoice points at its first line, and the lines then chain through their own next
        // field.
        invoices.Put<uint32_t>(inv, 1331, first);
        for (size_t k = 0; k < lines.size(); ++k) {
            // Fields not written below stay zero.
            std::vector<uint8_t> r(kItemLen, 0);
            auto put = [&](size_t off, const void* p, size_t n) { std::memcpy(&r[off], p, n); };
            const char code[] = "FIXTURE";
            put(0, code, sizeof code);
            // A double 1 and a double 0 go at their own offsets; the line's net fills five fields
            // and its tax two.
            const double one = 1, rate = 0;
            put(223, &one, 8);
            put(263, &lines[k].net, 8);
            put(316, &rate, 8);
            put(324, &lines[k].net, 8);
            put(332, &lines[k].net, 8);
            put(340, &lines[k].tax, 8);
            put(356, &lines[k].net, 8);
            put(364, &lines[k].net, 8);
            put(372, &lines[k].tax, 8);
            put(305, &number, 4);
            // Item numbers start at 1 within each invoice.
            const int16_t itemNo = int16_t(k + 1);
            put(309, &itemNo, 2);
            put(392, &lines[k].code, 2);
            // Each line points at the record appended right after it, and the last line at 0. With
            // 500 records in the file, invoice 1's lines become 501, 502 and 503, linked 501 to
            // 502 to 503 to 0.
            const uint32_t next = k + 1 < lines.size() ? first + uint32_t(k) + 1 : 0;
            put(398, &next, 4);
            // Appending inside the loop makes the next invoice's first record follow these lines.
            items.Append(r);
        }
    }
}

// ---- the suite ----

class ComputedApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef VANTOR_MKCOMPANY
        // All companies share one configuration folder. If either generation fails, ready_ stays
        // false and every test skips.
        cfg_ = new OdbcConfig("computed-suite");
        plain_ = vantor::test::GenerateCompany(*cfg_, "plain");
        // Two companies come from the generator; only fixture_ is then edited by MakeFixture.
        fixture_ = vantor::test::GenerateCompany(*cfg_, "fixture");
        if (plain_.empty() || fixture_.empty()) return;
        MakeFixture(fixture_);
        cfg_->AddDsn("Plain", {{"DataPathname", plain_}});
        // The same files read without indexes, so tests can compare both access paths over
        // identical data.
        cfg_->AddDsn("PlainNoIdx", {{"DataPathname", plain_}, {"UseIndex", "No"}});
        cfg_->AddDsn("Fixture", {{"DataPathname", fixture_}});
        ready_ = true;
#endif
    }
    static void TearDownTestSuite() {
        delete cfg_;
        cfg_ = nullptr;
    }
    void SetUp() override {
        // Skips rather than fails when the generator is not built or a generation failed.
        if (!ready_) GTEST_SKIP() << "no generated company";
    }

    // Shared by every test of the suite; the cash-accounting test adds a company and a data source
    // to cfg_ while it runs.
    static OdbcConfig* cfg_;
    static std::string plain_, fixture_;
    static bool ready_;
};

OdbcConfig* ComputedApi::cfg_ = nullptr;
std::string ComputedApi::plain_, ComputedApi::fixture_;
bool ComputedApi::ready_ = false;

// ---- every table ----

// The computed columns of each table that must take more than one value
// over the generated company (read with report dates and report number 1).
const std::map<std::string, std::string> kVaryingColumns = {
    {"PERIOD", "PERIOD DESCRIPTION"},
    {"SALES_LEDGER", "C_ADDRESS_1 C_ADDRESS_2 C_ADDRESS_3 C_ADDRESS_4 DEPT_NAME STATUS_TEXT "
                     "DEF_TAX_CODE CURRENCY CREDIT_POSITION"},
    {"PURCHASE_LEDGER", "C_ADDRESS_1 C_ADDRESS_2 C_ADDRESS_3 C_ADDRESS_4 DEPT_NAME STATUS_TEXT "
                        "DEF_TAX_CODE CURRENCY"},
    {"AUDIT_HEADER",
     "TRAN_NUMBER TYPE ACCOUNT_REF BANK_NAME PAID_FLAG PAID_STATUS DATE_FLAG NET_AMOUNT "
     "TAX_AMOUNT GROSS_AMOUNT BANK_AMOUNT PAYMENT OUTSTANDING FOREIGN_NET_AMOUNT "
     "FOREIGN_TAX_AMOUNT FOREIGN_GROSS_AMOUNT FOREIGN_BANK_AMOUNT CURRENCY EURO_GROSS "
     "AGED_BALANCE AGED_FUTURE AGED_CURRENT AGED_30 AGED_60 AGED_90 AGED_OLDER AGED_CUM_CURRENT "
     "AGED_CUM_30 AGED_CUM_60 AGED_CUM_90 FOREIGN_AGED_BALANCE FOREIGN_AGED_FUTURE "
     "FOREIGN_AGED_CURRENT FOREIGN_AGED_30 FOREIGN_AGED_60 FOREIGN_AGED_90 FOREIGN_AGED_OLDER "
     "FOREIGN_AGED_CUM_CURRENT FOREIGN_AGED_CUM_30 FOREIGN_AGED_CUM_60 FOREIGN_AGED_CUM_90 "
     "BANK_FLAG HEADER_NUMBER"},
    {"AUDIT_SPLIT",
     "TYPE ACCOUNT_REF BANK_CODE INV_REF STMT_TEXT BANK_FLAG VAT_FLAG PAID_FLAG PAID_STATUS "
     "DEPT_NAME TAX_CODE NET_AMOUNT TAX_AMOUNT GROSS_AMOUNT PAYMENT OUTSTANDING "
     "FOREIGN_NET_AMOUNT FOREIGN_TAX_AMOUNT FOREIGN_GROSS_AMOUNT AGED_BALANCE AGED_FUTURE "
     "AGED_CURRENT AGED_30 AGED_60 AGED_90 AGED_OLDER AGED_CUM_CURRENT AGED_CUM_30 AGED_CUM_60 "
     "AGED_CUM_90 FOREIGN_AGED_BALANCE FOREIGN_AGED_FUTURE FOREIGN_AGED_CURRENT FOREIGN_AGED_30 "
     "FOREIGN_AGED_60 FOREIGN_AGED_90 FOREIGN_AGED_OLDER FOREIGN_AGED_CUM_CURRENT "
     "FOREIGN_AGED_CUM_30 FOREIGN_AGED_CUM_60 FOREIGN_AGED_CUM_90 SPLIT_NUMBER DATE_FLAG"},
    {"AUDIT_HISTORY_HEADER",
     "TRAN_NUMBER TYPE ACCOUNT_REF PAID_FLAG PAID_STATUS NET_AMOUNT TAX_AMOUNT GROSS_AMOUNT "
     "BANK_AMOUNT FOREIGN_NET_AMOUNT FOREIGN_TAX_AMOUNT FOREIGN_GROSS_AMOUNT FOREIGN_BANK_AMOUNT "
     "EURO_GROSS HEADER_NUMBER"},
    {"AUDIT_HISTORY_SPLIT",
     "TYPE VAT_FLAG PAID_FLAG PAID_STATUS DEPT_NAME TAX_CODE NET_AMOUNT TAX_AMOUNT GROSS_AMOUNT "
     "FOREIGN_NET_AMOUNT FOREIGN_TAX_AMOUNT FOREIGN_GROSS_AMOUNT SPLIT_NUMBER"},
    {"AUDIT_HISTORY_USAGE", "TYPE USAGE_NUMBER"},
    {"AUDIT_JOURNAL",
     "TYPE ACCOUNT_REF NOMINAL_CODE BANK_CODE INV_REF STMT_TEXT BANK_FLAG VAT_FLAG PAID_FLAG "
     "PAID_STATUS DEPT_NAME TAX_CODE AMOUNT FOREIGN_AMOUNT SPLIT_NUMBER DATE_FLAG"},
    {"AUDIT_VAT",
     "TYPE ACCOUNT_REF BANK_CODE INV_REF STMT_TEXT BANK_FLAG VAT_FLAG PAID_FLAG PAID_STATUS "
     "DEPT_NAME TAX_CODE AMOUNT AMOUNT_INVOICE AMOUNT_CREDIT AMOUNT_BANK VAT_BOX VAT_TRAN "
     "VAT_TRAN_NAME VAT_INCLUDE SPLIT_NUMBER DATE_FLAG"},
    {"AUDIT_USAGE", "TYPE USAGE_NUMBER"},
    {"DEPARTMENT", "NUMBER"},
    {"BANK", "C_ADDRESS_1 C_ADDRESS_2 C_ADDRESS_3 C_ADDRESS_4"},
    {"STOCK", "DEPT_NAME TAX_CODE STOCK_CAT_NAME AVERAGE_COST_PRICE QTY_MAKEUP HAS_NO_COMPONENT "
              "HAS_BOM"},
    {"STOCK_TRAN", "TRAN_NUMBER TYPE REFERENCE QUANTITY"},
    {"STOCK_CAT", "NUMBER"},
    {"STOCK_COMP",
     "ASSEMBLY_CODE COMPONENT_CODE COMPONENT_CODE_INDENT COMPONENT_QTY COMPONENT_LEVEL"},
    {"INVOICE",
     "INVOICE_TYPE INVOICE_OR_CREDIT C_ADDRESS_1 C_ADDRESS_2 C_ADDRESS_3 C_ADDRESS_4 "
     "FOREIGN_ITEMS_GROSS ITEMS_GROSS TAX_RATE_1 TAX_RATE_2 TAX_RATE_3 TAX_RATE_4 "
     "NET_AMOUNT_1 NET_AMOUNT_2 NET_AMOUNT_3 NET_AMOUNT_4 NET_AMOUNT_5 TAX_AMOUNT_1 TAX_AMOUNT_2 "
     "TAX_AMOUNT_3 TAX_AMOUNT_4 FOREIGN_CARR_GROSS CARR_GROSS FOREIGN_INVOICE_NET "
     "FOREIGN_INVOICE_TAX FOREIGN_INVOICE_GROSS FOREIGN_SETTLEMENT_DISC_AMOUNT "
     "FOREIGN_SETTLEMENT_TOTAL INVOICE_NET INVOICE_TAX INVOICE_GROSS SETTLEMENT_DISC_AMOUNT "
     "SETTLEMENT_TOTAL CARR_TAX_CODE CARR_DEPT_NAME PRINTED POSTED COURIER_NAME CURRENCY"},
    {"SALES_ORDER",
     "ORDER_OR_QUOTE ALLOCATED_STATUS_CODE ALLOCATED_STATUS DESPATCH_STATUS_CODE DESPATCH_STATUS "
     "ITEMS_GROSS TAX_RATE_1 TAX_RATE_2 NET_AMOUNT_1 NET_AMOUNT_2 INVOICE_GROSS"},
    {"PURCHASE_ORDER",
     "ORDER_OR_QUOTE ORDER_STATUS_CODE ORDER_STATUS DELIVERY_STATUS_CODE DELIVERY_STATUS "
     "ITEMS_GROSS TAX_RATE_1 TAX_RATE_2 NET_AMOUNT_1 NET_AMOUNT_2 INVOICE_GROSS"},
    {"RECURRING", "TYPE DEPT_NAME"},
    {"FIXED_ASSET", "DEP_METHOD DEPT_NAME DEP_NEXT"},
    {"FIXED_ASSET_CAT", "NUMBER"},
    {"PREPAYMENT", "DEPT_NAME"},
    {"INVOICE_ITEM",
     "SERVICE_FLAG DESCRIPTION TEXT STOCK_CODE COMMENT_1 UNIT_OF_SALE QUANTITY "
     "FOREIGN_UNIT_PRICE FOREIGN_DISCOUNT_AMOUNT UNIT_PRICE DISCOUNT_AMOUNT DISCOUNT_RATE "
     "DELIVERY_DATE DEPT_NAME TAX_CODE GROSS_AMOUNT FOREIGN_GROSS_AMOUNT"},
    {"SOP_ITEM", "SERVICE_FLAG TEXT DISCOUNT_RATE DEPT_NAME TAX_CODE GROSS_AMOUNT "
                 "FOREIGN_GROSS_AMOUNT"},
    {"POP_ITEM", "SERVICE_FLAG TEXT DEPT_NAME TAX_CODE GROSS_AMOUNT FOREIGN_GROSS_AMOUNT"},
    {"SALES_CONTACT", "DETAILS"},
    {"PURCHASE_CONTACT", "DETAILS"},
    {"PROJECT_ONLY_TRAN", "TYPE TAX_CODE DEPT_NAME"},
    {"DISPUTE_REASON", "CODE"},
    {"CHART_LIST", "CHART"},
    {"CAT_TITLE", "CHART CATEGORY TITLE"},
    {"CATEGORY", "CHART CATEGORY FLAG_ASSET_LIABILITY"},
    {"TAX_CODE", "TAX_CODE DESCRIPTION TAX_RATE VAT_INCLUDE EURO_SALES EURO_PURCHASE "
                 "RELATED_CODE RELATED_RATE"},
    {"UPDATE_LEDGER", "TYPE"},
    {"CURRENCY", "NUMBER EMU_MEMBER BASE_CURRENCY"},
    {"VAT_SUMMARY", "VAT_BOX_NAME TAX_CODE HEADING_INVOICE HEADING_CREDIT HEADING_BANK "
                    "HEADING_JOURNAL"},
    {"VAT_RETURN", "VAT_BOX_NAME"},
    {"REMITTANCE", "C_ADDRESS_1 C_ADDRESS_2 C_ADDRESS_3"},
};

std::vector<std::string> Words(const std::string& s) {
    // Splits on any whitespace, so the column lists in kVaryingColumns can wrap freely across
    // lines.
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

TEST_F(ComputedApi, EveryTableReadsWholeWithItsComputedColumnsFilled) {
    Session db("Plain");
    // The tables the catalog lists.
    std::vector<std::string> tables;
    // Null arguments ask for every table; the table name is column 3 of the result.
    ASSERT_EQ(SQLTables(db.stmt(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    while (SQLFetch(db.stmt()) == SQL_SUCCESS) tables.push_back(*db.Get(3));
    SQLFreeStmt(db.stmt(), SQL_CLOSE);
    // Any change to the catalog's table list fails here first.
    ASSERT_EQ(tables.size(), 61u);

    // The earliest and latest transaction dates, as "yyyy-mm-dd" text, place the report window
    // inside the trail.
    const std::string from = *db.One("SELECT MIN(DATE) FROM AUDIT_HEADER");
    const std::string to = *db.One("SELECT MAX(DATE) FROM AUDIT_HEADER");
    // Report dates inside the trail, so that date flags and aging take
    // every value; the numbered output files of report 1.
    db.Option(kReportFrom, DayOf(from) + 60);
    // The window runs from 60 days after the first transaction to 30 days before the last, so
    // transactions fall before, inside and after it.
    db.Option(kReportTo, DayOf(to) - 30);
    db.Option(kReportNumber, 1);
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        // Each table is read through SELECT *, and its column names are then taken from the
        // description.
        ASSERT_EQ(db.Exec("SELECT * FROM " + table), SQL_SUCCESS) << db.Message();
        SQLSMALLINT n = 0;
        ASSERT_EQ(SQLNumResultCols(db.stmt(), &n), SQL_SUCCESS);
        // Indexed by column number, so slot 0 is unused.
        std::vector<std::string> names(size_t(n) + 1);
        for (SQLSMALLINT c = 1; c <= n; ++c) {
            SQLCHAR name[64] = {};
            SQLSMALLINT len = 0, type = 0, scale = 0, nullable = 0;
            SQLULEN precision = 0;
            ASSERT_EQ(SQLDescribeCol(db.stmt(), SQLUSMALLINT(c), name, sizeof name, &len, &type,
                                     &precision, &scale, &nullable),
                      SQL_SUCCESS);
            names[size_t(c)] = reinterpret_cast<char*>(name);
        }
        // Up to three distinct values are kept per column: enough to see that a column takes more
        // than one value, without holding whole tables in memory.
        std::map<std::string, std::set<Value>> seen;
        size_t rows = 0;
        SQLRETURN rc;
        while ((rc = SQLFetch(db.stmt())) == SQL_SUCCESS) {
            ++rows;
            for (SQLSMALLINT c = 1; c <= n; ++c) {
                // Every column is read, listed or not, so a column that cannot be read fails even
                // if it is not listed.
                Value v = db.Get(SQLUSMALLINT(c));
                std::set<Value>& s = seen[names[size_t(c)]];
                // A duplicate does not grow the set, so a column stuck on one value stays at size
                // 1.
                if (s.size() < 3) s.insert(std::move(v));
            }
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << db.Message();
        SQLFreeStmt(db.stmt(), SQL_CLOSE);
        EXPECT_GT(rows, 0u);
        auto it = kVaryingColumns.find(table);
        // Tables not in kVaryingColumns need only read whole with at least one row.
        if (it == kVaryingColumns.end()) continue;
        for (const std::string& column : Words(it->second)) {
            // A listed column missing from SELECT * stops the test.
            ASSERT_TRUE(seen.count(column)) << column;
            EXPECT_GE(seen[column].size(), 2u) << column << " takes one value only";
        }
    }
}

TEST_F(ComputedApi, CompanyColumnsComeFromTheSetupAndControlAccounts) {
    Session db("Plain");
    Rows r = db.Query(
        "SELECT L_NAME, NAME, END_OF_REPORT, START_MONTH, FINANCIAL_YEAR, NOM_DEBTORS, "
        "NOM_CREDITORS, NOM_TAX_SALES, NOM_TAX_PURCHASE, NOM_SUSPENSE, C_ADDRESS_1 FROM COMPANY");
    ASSERT_EQ(r.size(), 1u);
    // L_NAME must equal NAME.
    EXPECT_EQ(r[0][0], r[0][1]);  // the name and address are printed
    EXPECT_EQ(r[0][2], Value("End of Report"));
    // The start month must be within 1 to 12, and the financial year at least 2000.
    EXPECT_GE(Num(r[0][3]), 1);
    EXPECT_LE(Num(r[0][3]), 12);
    EXPECT_GE(Num(r[0][4]), 2000);
    // Control accounts are nominal accounts.
    for (size_t c = 5; c <= 9; ++c) {
        // Columns 5 to 9 are the NOM_ control accounts. Each must be non-empty and name exactly
        // one nominal account.
        ASSERT_TRUE(r[0][c] && !r[0][c]->empty());
        EXPECT_EQ(db.Query("SELECT NAME FROM NOMINAL_LEDGER WHERE ACCOUNT_REF = '" + *r[0][c] +
                           "'")
                      .size(),
                  1u)
            << *r[0][c];
    }
    EXPECT_TRUE(r[0][10] && !r[0][10]->empty());
}

// ---- worked examples on records in known states ----

TEST_F(ComputedApi, OutstandingAndPaymentByTransactionType) {
    Session db("Fixture");
    // Ordered by header number so that row i meets kOutstanding[i].
    Rows r = db.Query(
        "SELECT HEADER_NUMBER, TYPE, OUTSTANDING, PAYMENT FROM AUDIT_HEADER "
        "WHERE HEADER_NUMBER <= 11 ORDER BY HEADER_NUMBER");
    ASSERT_EQ(r.size(), std::size(kOutstanding));
    for (size_t i = 0; i < r.size(); ++i) {
        // The trace carries the type the driver reports, so a failure shows which case broke.
        SCOPED_TRACE("header " + std::to_string(i + 1) + " " + r[i][1].value_or("NULL"));
        EXPECT_EQ(r[i][2], Value(kOutstanding[i].outstanding));
        EXPECT_EQ(r[i][3], Value(kOutstanding[i].payment));
    }
    // Splits follow the same rule with their own figures.
    r = db.Query(
        "SELECT SPLIT_NUMBER, OUTSTANDING FROM AUDIT_SPLIT WHERE SPLIT_NUMBER <= 5 "
        "ORDER BY SPLIT_NUMBER");
    ASSERT_EQ(r.size(), 5u);
    // Splits 1 to 5 repeat the first five cases.
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i][1], Value(kOutstanding[i].outstanding)) << "split " << i + 1;
}

TEST_F(ComputedApi, PeriodsOfAYearStartingInApril) {
    Session db("Fixture");
    Rows r = db.Query("SELECT PERIOD, DESCRIPTION FROM PERIOD");
    // Period 0 is brought forward, 1 to 12 are the months from the start month, and 13 is the
    // whole trail: 14 rows.
    ASSERT_EQ(r.size(), 14u);
    const char* const kExpected[14] = {
        "Brought forward",          "Month 1, April 2004",     "Month 2, May 2004",
        "Month 3, June 2004",       "Month 4, July 2004",      "Month 5, August 2004",
        "Month 6, September 2004",  "Month 7, October 2004",   "Month 8, November 2004",
        "Month 9, December 2004",   "Month 10, January 2005",  "Month 11, February 2005",
        "Month 12, March 2005",     "Complete (all transactions)"};
    for (size_t i = 0; i < 14; ++i) {
        // The PERIOD column counts 0 to 13 in row order.
        EXPECT_EQ(r[i][0], Value(std::to_string(i)));
        EXPECT_EQ(r[i][1], Value(kExpected[i]));
    }
    Rows c = db.Query("SELECT START_MONTH, FINANCIAL_YEAR FROM COMPANY");
    ASSERT_EQ(c.size(), 1u);
    // START_MONTH and FINANCIAL_YEAR come back as text from the fixture's edited setup.
    EXPECT_EQ(c[0][0], Value("4"));
    EXPECT_EQ(c[0][1], Value("2004"));
}

// The order of these columns is the order in which Aged builds its eleven values.
constexpr const char* kAgedColumns =
    "AGED_BALANCE, AGED_FUTURE, AGED_CURRENT, AGED_30, AGED_60, AGED_90, AGED_OLDER, "
    "AGED_CUM_CURRENT, AGED_CUM_30, AGED_CUM_60, AGED_CUM_90";

// The eleven aged values of an amount in bucket b (1 future .. 6 older).
std::vector<std::string> Aged(double amount, int b) {
    // Slots: 0 is the balance, 1 future, 2 current, 3 to 5 the three periods, 6 older, and 7 to 10
    // the cumulative columns.
    std::vector<double> v(11, 0.0);
    v[0] = amount;
    // The amount sits in its own bucket as well as in the balance. For bucket 4 the loop sets
    // slots 7, 8 and 9 and leaves 10 at 0; bucket 1 sets no cumulative slot and bucket 6 sets all
    // four.
    v[size_t(b)] = amount;
    for (int k = 2; k <= 5; ++k)  // cumulative: current-and-beyond .. third-and-beyond
        if (b >= k) v[size_t(5 + k)] = amount;
    std::vector<std::string> out;
    // Every value becomes two-decimal text, zeros as "0.00", to match Texts of the driver's row.
    for (double x : v) out.push_back(Money(x));
    return out;
}

std::vector<std::string> Texts(const Row& r) {
    std::vector<std::string> out;
    // NULL becomes "NULL", so a NULL aged column fails the comparison visibly instead of passing
    // for "0.00".
    for (const Value& v : r) out.push_back(v.value_or("NULL"));
    return out;
}

TEST_F(ComputedApi, AgingByDaysOverPeriodsOf30To120) {
    struct Case {
        int age;     // aging date minus the transaction date, in days
        int bucket;  // 1 future, 2 current, 3 to 5 the periods, 6 older
    };
    // Each boundary is tried from both sides: 29 days is still current and 30 is the first period,
    // 119 is the third period and 120 is older, and -1 is a transaction dated after the aging
    // date.
    const Case kCases[] = {{-1, 1}, {0, 2}, {29, 2}, {30, 3}, {45, 3}, {60, 4},
                           {89, 4}, {90, 5}, {119, 5}, {120, 6}, {200, 6}};
    Session db("Fixture");
    for (const Case& c : kCases) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        // The aging date is the transaction date plus the age, so age 0 ages on the transaction's
        // own day.
        db.Option(kReportTo, SQLULEN(kAgedDate + c.age));
        Rows r = db.Query(std::string("SELECT ") + kAgedColumns +
                          " FROM AUDIT_HEADER WHERE HEADER_NUMBER = " +
                          std::to_string(kAgedInvoice));
        ASSERT_EQ(r.size(), 1u);
        // Net 100.00 plus tax 17.50, with nothing paid.
        EXPECT_EQ(Texts(r[0]), Aged(117.50, c.bucket));
        // A credit note ages as a negative amount; foreign amounts age alike.
        r = db.Query(std::string("SELECT ") + kAgedColumns +
                     " FROM AUDIT_HEADER WHERE HEADER_NUMBER = " + std::to_string(kAgedCredit));
        ASSERT_EQ(r.size(), 1u);
        // 40.00 + 8.00 as a credit gives -48.00, in the same bucket as the invoice.
        EXPECT_EQ(Texts(r[0]), Aged(-48.00, c.bucket));
        r = db.Query(
            "SELECT FOREIGN_AGED_BALANCE, FOREIGN_AGED_FUTURE, FOREIGN_AGED_CURRENT, "
            "FOREIGN_AGED_30, FOREIGN_AGED_60, FOREIGN_AGED_90, FOREIGN_AGED_OLDER, "
            "FOREIGN_AGED_CUM_CURRENT, FOREIGN_AGED_CUM_30, FOREIGN_AGED_CUM_60, "
            "FOREIGN_AGED_CUM_90 FROM AUDIT_HEADER WHERE HEADER_NUMBER = " +
            std::to_string(kAgedInvoice));
        ASSERT_EQ(r.size(), 1u);
        // Twice 117.50, following the fixture's foreign amounts.
        EXPECT_EQ(Texts(r[0]), Aged(235.00, c.bucket));
    }
}

TEST_F(ComputedApi, AgingByCalendarMonth) {
    // Purchases of the fixture are aged by calendar month: the transaction
    // of 15 June 2004 is in the future in May, current all June (before its
    // day too), in the first period all July.
    struct Case {
        uint16_t agingDate;
        int bucket;
    };
    // Month boundaries: 31 May is future, 1 and 30 June are current, July is the first period,
    // August the second, September the third, and from October the transaction is older.
    const Case kCases[] = {{Day(2004, 5, 31), 1}, {Day(2004, 6, 1), 2},  {Day(2004, 6, 30), 2},
                           {Day(2004, 7, 1), 3},  {Day(2004, 7, 31), 3}, {Day(2004, 8, 1), 4},
                           {Day(2004, 9, 30), 5}, {Day(2004, 10, 1), 6}, {Day(2005, 6, 1), 6}};
    Session db("Fixture");
    for (const Case& c : kCases) {
        SCOPED_TRACE(DateText(c.agingDate));
        db.Option(kReportTo, c.agingDate);
        Rows r = db.Query(std::string("SELECT ") + kAgedColumns +
                          " FROM AUDIT_HEADER WHERE HEADER_NUMBER = " +
                          std::to_string(kAgedPurchase));
        ASSERT_EQ(r.size(), 1u);
        // Net 200.00 plus tax 40.00 of the purchase.
        EXPECT_EQ(Texts(r[0]), Aged(240.00, c.bucket));
    }
}

TEST_F(ComputedApi, TaxAnalysisOfInvoicesAlongTheirLines) {
    Session db("Fixture");
    Rows r = db.Query(
        "SELECT INVOICE_NUMBER, TAX_RATE_1, NET_AMOUNT_1, TAX_AMOUNT_1, TAX_RATE_2, NET_AMOUNT_2, "
        "TAX_AMOUNT_2, TAX_RATE_3, NET_AMOUNT_3, TAX_AMOUNT_3, TAX_RATE_4, NET_AMOUNT_4, "
        "TAX_AMOUNT_4, TAX_RATE_5, NET_AMOUNT_5, TAX_AMOUNT_5 FROM INVOICE "
        "WHERE INVOICE_NUMBER <= 3 ORDER BY INVOICE_NUMBER");
    // Only the three fixture invoices.
    ASSERT_EQ(r.size(), 3u);
    const std::vector<std::string> kExpected[3] = {
        // 17.5 %, 0 %, 17.5 %: one slot at 17.5 with both lines, one at 0.
        {"1", "17.50", "300.00", "52.50", "0.00", "50.00", "0.00", "0.00", "0.00", "0.00", "0.00",
         "0.00", "0.00", "0.00", "0.00", "0.00"},
        // The same lines on a credit note count negative.
        {"2", "17.50", "-300.00", "-52.50", "0.00", "-50.00", "0.00", "0.00", "0.00", "0.00",
         "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
        // Five rates, highest first; the two lines at 0 % share a slot.
        {"3", "20.00", "10.00", "2.00", "17.50", "20.00", "3.50", "15.00", "60.00", "9.00", "5.00",
         "40.00", "2.00", "0.00", "12.00", "0.00"},
    };
    // Whole rows are compared as text, so empty slots must read "0.00", not NULL.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Texts(r[i]), kExpected[i]) << "invoice " << i + 1;
}

// ---- the generated company as it is ----

TEST_F(ComputedApi, JournalPostingsPerSplitType) {
    // Rows per split by type, and the postings of each split balance
    // (journals post one side; types 19 and 20 post to neither).
    const std::map<std::string, size_t> kRows = {
        {"SI", 3}, {"SC", 3}, {"SR", 2}, {"SA", 2}, {"SD", 2}, {"PI", 3}, {"PC", 3},
        {"PP", 2}, {"PA", 2}, {"PD", 2}, {"BP", 3}, {"BR", 3}, {"CP", 3}, {"CR", 3},
        {"JD", 1}, {"JC", 1}, {"VP", 3}, {"VR", 3}, {"CC", 2}, {"CD", 2}};
    Session db("Plain");
    std::map<std::string, std::string> typeOf;
    // Maps split number to type for every split in the trail.
    for (const Row& r : db.Query("SELECT SPLIT_NUMBER, TYPE FROM AUDIT_SPLIT"))
        typeOf[*r[0]] = *r[1];
    std::map<std::string, size_t> rows;
    std::map<std::string, double> sum;
    std::map<std::string, std::vector<std::string>> codes;
    for (const Row& r :
         db.Query("SELECT SPLIT_NUMBER, AMOUNT, NOMINAL_CODE FROM AUDIT_JOURNAL")) {
        // Journal rows of each split are counted, their amounts summed, and their nominal codes
        // kept in the order returned.
        ++rows[*r[0]];
        sum[*r[0]] += Num(r[1]);
        codes[*r[0]].push_back(r[2].value_or(""));
    }
    // The journal must cover as many split numbers as AUDIT_SPLIT lists, so a split without
    // postings fails here.
    ASSERT_EQ(rows.size(), typeOf.size());
    std::set<std::string> typesSeen;
    for (const auto& [split, type] : typeOf) {
        SCOPED_TRACE("split " + split + " " + type);
        // A type missing from kRows stops the test.
        ASSERT_TRUE(kRows.count(type));
        typesSeen.insert(type);
        EXPECT_EQ(rows[split], kRows.at(type));
        if (type != "JD" && type != "JC" && type != "CC" && type != "CD") {
            // Half a penny is allowed for rounding of the summed amounts.
            EXPECT_NEAR(sum[split], 0.0, 0.005);
        }
    }
    // All twenty types must occur in the generated company, so every row count in kRows is
    // actually tested.
    EXPECT_EQ(typesSeen.size(), kRows.size()) << "every type occurs";
    // A sales invoice: debtors control, the split's account, sales tax control.
    Rows c = db.Query("SELECT NOM_DEBTORS, NOM_TAX_SALES FROM COMPANY");
    Rows si = db.Query(
        "SELECT SPLIT_NUMBER, NOMINAL_CODE FROM AUDIT_SPLIT WHERE TYPE = 'SI'");
    ASSERT_FALSE(si.empty());
    // The first SI split's postings, in the order the journal returned them.
    const std::vector<std::string>& posted = codes[*si[0][0]];
    ASSERT_EQ(posted.size(), 3u);
    // Debtors control comes first, then the split's own nominal code, then the sales tax control.
    EXPECT_EQ(posted[0], *c[0][0]);
    EXPECT_EQ(posted[1], *si[0][1]);
    EXPECT_EQ(posted[2], *c[0][1]);
}

TEST_F(ComputedApi, ReportDateOptionsDriveTheDateColumns) {
    Session db("Plain");
    // Without report dates: no dates, flag 0.
    Rows r = db.Query("SELECT DATE_FROM, DATE_TO, DATE_BF, DATE_FLAG FROM AUDIT_HEADER");
    ASSERT_FALSE(r.empty());
    for (const Row& h : r)
        EXPECT_EQ(Texts(h), (std::vector<std::string>{"NULL", "NULL", "NULL", "0"}));

    const uint16_t from = DayOf(*db.One("SELECT MIN(DATE) FROM AUDIT_HEADER"));
    // 200 days after the first transaction, so some transactions fall before the window.
    const uint16_t mid = from + 200;
    db.Option(kReportFrom, mid);
    db.Option(kReportTo, mid + 100);
    r = db.Query(
        "SELECT DATE, DATE_FROM, DATE_TO, DATE_BF, DATE_FLAG, DETAILS, TYPE FROM AUDIT_HEADER");
    ASSERT_FALSE(r.empty());
    size_t before = 0, after = 0;
    for (const Row& h : r) {
        EXPECT_EQ(h[1], Value(DateText(mid)));
        EXPECT_EQ(h[2], Value(DateText(mid + 100)));
        // DATE_BF is the day before the window opens.
        EXPECT_EQ(h[3], Value(DateText(mid - 1)));
        // Opening-balance journals count as brought forward whatever their date.
        const bool opening = (h[6] == Value("JD") || h[6] == Value("JC")) &&
                             h[5] == Value("Opening Balance");
        const bool early = DayOf(*h[0]) < mid;
        // Flag 1 means brought forward and 2 otherwise, which includes transactions after the
        // window's end.
        EXPECT_EQ(h[4], Value(early || opening ? "1" : "2")) << h[0].value_or("") << " " << *h[6];
        (early ? before : after)++;
    }
    // Both flags occur, so each branch of the expectation was exercised.
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
    // Opening balances are brought forward even when dated in the period.
    db.Option(kReportFrom, from);
    // With the window opening on the first transaction, no opening balance may carry a flag other
    // than 1.
    EXPECT_EQ(db.Query("SELECT DATE_FLAG FROM AUDIT_HEADER WHERE DETAILS = 'Opening Balance' "
                       "AND DATE_FLAG <> 1")
                  .size(),
              0u);
    // At least one split is flagged 2, and no split is flagged otherwise.
    EXPECT_GT(db.Query("SELECT DATE_FLAG FROM AUDIT_SPLIT WHERE DATE_FLAG = 2").size(), 0u);
    EXPECT_EQ(db.Query("SELECT DATE_FLAG FROM AUDIT_SPLIT WHERE DATE_FLAG <> 2").size(), 0u);

    // The report number picks the numbered output file; with 0 the first
    // free number is taken, which has no file yet: the tables read as empty.
    const std::pair<SQLULEN, bool> kNumbers[] = {{1, true}, {0, false}};
    for (const auto& [number, rows] : kNumbers) {
        // Report 1 has its numbered file, so each table reads rows; with 0 every table must read
        // empty.
        db.Option(kReportNumber, number);
        for (const char* table : {"REMITTANCE", "UPDATE_LEDGER", "VAT_SUMMARY", "VAT_RETURN"})
            EXPECT_EQ(!db.Query(std::string("SELECT * FROM ") + table).empty(), rows)
                << table << " report " << number;
    }
}

TEST_F(ComputedApi, AsAtDateCountsOnlyTheAllocationsMadeByThen) {
    Session db("Plain");
    // Allocated amounts of each split by date.
    std::map<std::string, std::vector<std::pair<uint16_t, double>>> allocations;
    // The allocations (AUDIT_USAGE rows) of each split, with their dates and amounts.
    for (const Row& u : db.Query("SELECT SPLIT_NUMBER, DATE, AMOUNT FROM AUDIT_USAGE"))
        allocations[*u[0]].push_back({DayOf(*u[1]), Num(u[2])});
    std::vector<uint16_t> dates;
    for (const auto& [split, list] : allocations)
        for (const auto& a : list) dates.push_back(a.first);
    ASSERT_FALSE(dates.empty());
    std::sort(dates.begin(), dates.end());
    // The median allocation date, so some allocations fall on or before it and some after.
    const uint16_t asAt = dates[dates.size() / 2];
    // Both options take the same date, so aging and the as-at cut agree.
    db.Option(kReportTo, asAt);
    db.Option(kReportAsAt, asAt);
    size_t partly = 0;
    for (const Row& s : db.Query(
             "SELECT SPLIT_NUMBER, TYPE, DATE, NET_AMOUNT, TAX_AMOUNT, AGED_BALANCE, OUTSTANDING "
             "FROM AUDIT_SPLIT WHERE TYPE IN ('SI', 'SC', 'SA', 'PI', 'PC', 'PA')")) {
        SCOPED_TRACE("split " + *s[0] + " " + *s[1]);
        const bool invoice = s[1] == Value("SI") || s[1] == Value("PI");
        const bool account = s[1] == Value("SA") || s[1] == Value("PA");
        // Signed amounts: credits negative; the gross as stored.
        const double gross = std::fabs(Num(s[3]) + Num(s[4]));
        double paid = 0;
        for (const auto& [date, amount] : allocations[*s[0]])
            if (date <= asAt) paid += amount;
        // Invoices count positive, and credits and payments on account negative: an SI of 117.50
        // with 50.00 allocated by then expects 67.50, and an SC expects -67.50.
        double expected = (invoice ? 1 : -1) * (gross - paid);
        if (account && DayOf(*s[2]) > asAt) expected = 0;  // not aged after the as-at date
        // Half a penny is allowed for rounding of the summed amounts.
        EXPECT_NEAR(Num(s[5]), expected, 0.005);
        // A split with allocations whose aged balance differs from OUTSTANDING shows that later
        // allocations were left out of the aged balance; at least one such split must exist.
        if (paid > 0.005 && std::fabs(Num(s[5]) - Num(s[6])) > 0.005) ++partly;
    }
    EXPECT_GT(partly, 0u) << "some splits were paid after the as-at date";
}

TEST_F(ComputedApi, VatLinesAddUpToTheVatReturn) {
    Session db("Plain");
    Rows year = db.Query("SELECT START_MONTH, FINANCIAL_YEAR FROM COMPANY");
    ASSERT_EQ(year.size(), 1u);
    // START_MONTH and FINANCIAL_YEAR give the end of the financial year.
    const unsigned month = unsigned(Num(year[0][0]));
    const int end = int(Num(year[0][1])) + 1;
    // The first day of the start month in the following year, as an ODBC date literal: start month
    // 4 of 2004 gives {d '2005-04-01'}, and DATE < it keeps the whole year.
    const std::string yearEnd = "{d '" + DateText(Day(end, month, 1)) + "'}";
    // VAT lines of the splits up to the end of the financial year, by box.
    std::map<std::string, std::pair<double, long>> box;
    for (const Row& r : db.Query("SELECT VAT_BOX, SUM(AMOUNT), COUNT(*) FROM AUDIT_VAT "
                                 "WHERE VAT_INCLUDE = 1 AND DATE < " +
                                 yearEnd + " GROUP BY VAT_BOX"))
        box[*r[0]] = {Num(r[1]), long(Num(r[2]))};
    // VAT_RETURN reads the numbered output file of report 1.
    db.Option(kReportNumber, 1);
    Rows ret = db.Query("SELECT VAT_BOX, AMOUNT, COUNT_ALL, VAT_BOX_NAME FROM VAT_RETURN");
    // The return has nine boxes.
    ASSERT_EQ(ret.size(), 9u);
    for (const Row& r : ret) {
        if (r[0] == Value("3") || r[0] == Value("5")) continue;  // sums of other boxes
        SCOPED_TRACE("box " + *r[0] + " " + r[3].value_or(""));
        // Each box's amount and count must match the sum and count of its lines.
        EXPECT_NEAR(box[*r[0]].first, Num(r[1]), 0.005);
        EXPECT_EQ(box[*r[0]].second, long(Num(r[2])));
    }
    // The VAT summary splits each box by tax code and kind of transaction.
    std::map<std::pair<std::string, std::string>, std::vector<double>> summary;
    for (const Row& r : db.Query(
             "SELECT VAT_BOX, TAX_CODE, SUM(AMOUNT_INVOICE), SUM(AMOUNT_CREDIT), "
             "SUM(AMOUNT_BANK), SUM(AMOUNT_JOURNAL) FROM AUDIT_VAT WHERE VAT_INCLUDE = 1 AND "
             "DATE < " +
             yearEnd + " GROUP BY VAT_BOX, TAX_CODE"))
        summary[{*r[0], *r[1]}] = {Num(r[2]), Num(r[3]), Num(r[4]), Num(r[5])};
    Rows sum = db.Query(
        "SELECT VAT_BOX, TAX_CODE, AMOUNT_INVOICE, AMOUNT_CREDIT, AMOUNT_BANK, AMOUNT_JOURNAL, "
        "HEADING_INVOICE, HEADING_BANK FROM VAT_SUMMARY");
    ASSERT_FALSE(sum.empty());
    for (const Row& r : sum) {
        SCOPED_TRACE("box " + *r[0] + " " + *r[1]);
        const std::vector<double>& v = summary[{*r[0], *r[1]}];
        // A summary row with no matching group leaves v empty, because the map inserts an empty
        // vector, and the test stops here.
        ASSERT_EQ(v.size(), 4u);
        // Columns 2 to 5 are checked against the invoice, credit, bank and journal totals in that
        // order.
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(v[k], Num(r[2 + k]), 0.005) << k;
        // Boxes 1, 6 and 8 take the sales headings, and every other box the purchase headings.
        const bool sales = r[0] == Value("1") || r[0] == Value("6") || r[0] == Value("8");
        EXPECT_EQ(r[6], Value(sales ? "Sales Invoices" : "Purchase Invoices"));
        EXPECT_EQ(r[7], Value(sales ? "Bank Receipts" : "Bank Payments"));
    }
}

TEST_F(ComputedApi, CashAccountingVatFromPaymentsInBothCalculationModes) {
    // A company that accounts for sales VAT when its customers pay: its
    // receipts are posted with the VAT of the invoices they settle.
    const std::string dir = vantor::test::GenerateCompany(*cfg_, "cash", {"--vat-cash"});
    // The cash company is generated in this test, under the same configuration folder as the
    // suite's.
    ASSERT_FALSE(dir.empty());
    cfg_->AddDsn("Cash", {{"DataPathname", dir}});
    // Rewrites TARN.INI whole, so the KeyFile line is written again along with the calculation
    // value; each mode's Sessions are opened only after its call.
    auto calculation = [&](int value) {
        std::ofstream(cfg_->dir() / "TARN.INI")
            << "[QDX3]\nKeyFile=" << (cfg_->dir() / "company.key").string()
            << "\n[TNVR]\nVATCashCalculation=" << value << "\n";
    };
    // The same year end as in the VAT test, taken from this company's own setup.
    auto yearEnd = [](Session& db) {
        Rows y = db.Query("SELECT START_MONTH, FINANCIAL_YEAR FROM COMPANY");
        return "{d '" + DateText(Day(int(Num(y[0][1])) + 1, unsigned(Num(y[0][0])), 1)) + "'}";
    };
    // Box totals of the VAT lines up to the end of the financial year.
    auto boxes = [&](Session& db) {
        // Box totals of the VAT lines with VAT_INCLUDE = 1 within the year.
        std::map<std::string, double> box;
        for (const Row& r : db.Query("SELECT VAT_BOX, SUM(AMOUNT) FROM AUDIT_VAT WHERE "
                                     "VAT_INCLUDE = 1 AND DATE < " +
                                     yearEnd(db) + " GROUP BY VAT_BOX"))
            box[*r[0]] = Num(r[1]);
        return box;
    };

    // Mode 1: each split's own VAT, as posted; the VAT return file adds up
    // the same way.
    calculation(0);
    // Mode 1's box totals are the reference mode 2 is measured against.
    std::map<std::string, double> own;
    std::map<std::string, double> ownTax;  // receipts: their own tax
    {
        Session db("Cash");
        // The cash company's VAT lines must include no sales invoices or credits.
        EXPECT_TRUE(db.Query("SELECT TYPE FROM AUDIT_VAT WHERE TYPE IN ('SI', 'SC')").empty())
            << "sales invoices are not on a cash return";
        own = boxes(db);
        db.Option(kReportNumber, 1);
        for (const Row& r : db.Query("SELECT VAT_BOX, AMOUNT FROM VAT_RETURN")) {
            // Boxes 3 and 5 are skipped, as in the VAT test.
            if (r[0] == Value("3") || r[0] == Value("5")) continue;
            EXPECT_NEAR(own[*r[0]], Num(r[1]), 0.005) << "box " << *r[0];
        }
        // Boxes 1 and 4 must exceed 1.0, so the comparisons do not pass on zeros alone.
        EXPECT_GT(std::fabs(own["1"]), 1.0);
        EXPECT_GT(std::fabs(own["4"]), 1.0);
        // The tax of every receipt that carries VAT, kept unsigned by split number.
        for (const Row& r : db.Query("SELECT SPLIT_NUMBER, TAX_AMOUNT FROM AUDIT_SPLIT "
                                     "WHERE TYPE = 'SR' AND TAX_AMOUNT <> 0"))
            ownTax[*r[0]] = std::fabs(Num(r[1]));
        ASSERT_FALSE(ownTax.empty()) << "receipts carry VAT";
    }
    // Mode 2: worked out from the allocations, each line within a penny per
    // allocation of the posted VAT.
    calculation(1);
    {
        Session db("Cash");
        std::map<std::string, int> usages;
        // Allocations per split; each one may add a penny of rounding in mode 2.
        for (const Row& r : db.Query("SELECT SPLIT_NUMBER FROM AUDIT_USAGE")) ++usages[*r[0]];
        size_t checked = 0;
        for (const Row& r : db.Query("SELECT SPLIT_NUMBER, VAT_BOX, AMOUNT FROM AUDIT_VAT "
                                     "WHERE TYPE = 'SR' AND VAT_BOX = 1")) {
            // Receipts without VAT of their own are skipped.
            if (!ownTax.count(*r[0])) continue;
            // The tolerance is a penny per allocation plus half a penny, so a receipt with three
            // allocations may differ by 0.035.
            EXPECT_NEAR(std::fabs(Num(r[2])), ownTax[*r[0]], 0.01 * usages[*r[0]] + 0.005)
                << "split " << *r[0];
            ++checked;
        }
        // At least one receipt must have been compared.
        EXPECT_GT(checked, 0u);
        std::map<std::string, double> calc = boxes(db);
        for (const char* box : {"1", "6"})
            EXPECT_NEAR(calc[box], own[box], 0.01 * double(usages.size()) + 0.005) << box;
        for (const char* box : {"2", "4", "7", "9"})  // purchases: invoice basis in both
            EXPECT_NEAR(calc[box], own[box], 0.005) << box;
    }
}

// ---- long texts ----

// The memo text whose first record is `first` in a memo file.
std::string MemoText(const std::string& dir, const std::string& file, uint32_t first) {
    // The memo file is read as 4-byte records.
    const DataFile memo(dir, file, 4);
    std::vector<uint8_t> head = memo.Read(first);
    uint32_t length;
    // The first record holds the text's length in bytes.
    std::memcpy(&length, head.data(), 4);
    std::string text;
    // The text follows in the next records, four bytes each, and the last record is cut at the
    // length: length 10 reads records first+1 to first+3 and takes 2 bytes of the last. A length
    // of 0 reads nothing.
    for (uint32_t r = first + 1; text.size() < length; ++r) {
        std::vector<uint8_t> w = memo.Read(r);
        for (uint8_t b : w)
            if (text.size() < length) text.push_back(char(b));
    }
    return text;
}

TEST_F(ComputedApi, LongTextsReachTheClientWhole) {
    // The expected texts, read from the memo files at byte level.
    const DataFile contacts(plain_, "CONTACT.DTA", 127);
    std::vector<std::string> notes;  // of the customer contacts, in file order
    for (uint32_t rec = 1; rec <= contacts.Records(); ++rec) {
        std::vector<uint8_t> c = contacts.Read(rec);
        // Records whose first byte is 'S' are skipped; the others hold the notes SALES_CONTACT is
        // expected to return.
        if (c[0] == 'S') continue;
        uint32_t first;
        // Offset 109 holds the note's first memo record. A 0 there means no note, which is
        // expected to read as an empty text, not NULL.
        std::memcpy(&first, &c[109], 4);
        notes.push_back(first ? MemoText(plain_, "CONTMEMO.DTA", first) : std::string());
    }
    const size_t longest =
        std::max_element(notes.begin(), notes.end(), [](auto& a, auto& b) {
            return a.size() < b.size();
        })->size();
    // A note over 1000 bytes needs several 256-byte pieces in Get.
    ASSERT_GT(longest, 1000u) << "the company has long notes";

    // The indexed and unindexed paths must agree.
    for (const char* dsn : {"Plain", "PlainNoIdx"}) {
        Session db(dsn);
        Rows r = db.Query("SELECT DETAILS FROM SALES_CONTACT");
        ASSERT_EQ(r.size(), notes.size());
        // Multisets are used because row order is not fixed and notes may repeat.
        std::multiset<std::string> got, want(notes.begin(), notes.end());
        for (const Row& row : r) got.insert(row[0].value_or("NULL"));
        EXPECT_TRUE(got == want) << dsn;
    }

    // Piecewise in small pieces; then through a keyset cursor, whose rows are
    // rebuilt at every fetch, scrolling back and forth.
    Session db("Plain");
    for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_KEYSET_DRIVEN}) {
        SCOPED_TRACE(cursor);
        // Forward-only is read first, then keyset.
        db.Option(SQL_CURSOR_TYPE, cursor);
        std::vector<std::pair<std::string, std::string>> rows;
        // A cross join pairs each service item with each contact, ordered by contact and then by
        // item.
        ASSERT_EQ(db.Exec("SELECT I.TEXT, C.DETAILS FROM INVOICE_ITEM I, SALES_CONTACT C "
                          "WHERE I.SERVICE_FLAG = 1 ORDER BY C.CALL_DATE, C.START, I.INVOICE_NUMBER, "
                          "I.ITEM_NUMBER"),
                  SQL_SUCCESS)
            << db.Message();
        while (SQLFetch(db.stmt()) == SQL_SUCCESS) {
            // Seven characters at a time.
            std::string pieces[2];
            for (SQLUSMALLINT c = 1; c <= 2; ++c) {
                // Eight bytes hold seven characters and the NUL.
                char buf[8];
                SQLLEN len = 0;
                SQLRETURN rc;
                while ((rc = SQLGetData(db.stmt(), c, SQL_C_CHAR, buf, sizeof buf, &len)) !=
                       SQL_NO_DATA_FOUND) {
                    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
                    ASSERT_NE(len, SQL_NULL_DATA);
                    // Each piece is seven bytes, or fewer when len, the count of bytes still to
                    // come, is smaller.
                    EXPECT_EQ(std::string(buf).size(), std::min<size_t>(7, size_t(len)));
                    pieces[c - 1] += buf;
                    // The last piece ends the loop without a further call.
                    if (rc == SQL_SUCCESS) break;
                }
            }
            // Keeps the forward read so that scrolled rows can later be checked by absolute
            // position.
            rows.push_back({pieces[0], pieces[1]});
        }
        SQLFreeStmt(db.stmt(), SQL_CLOSE);
        ASSERT_GT(rows.size(), 10u);
        std::multiset<std::string> details;
        for (const auto& row : rows) details.insert(row.second);
        // Every note must appear whole through the join.
        for (const std::string& n : notes) EXPECT_TRUE(details.count(n)) << n;
        size_t longItem = 0;
        for (const auto& row : rows) longItem = std::max(longItem, row.first.size());
        // At least one item text must exceed 600 bytes, so long item texts cross many pieces.
        EXPECT_GT(longItem, 600u);

        // Only the keyset cursor scrolls.
        if (cursor != SQL_CURSOR_KEYSET_DRIVEN) continue;
        ASSERT_EQ(db.Exec("SELECT I.TEXT, C.DETAILS FROM INVOICE_ITEM I, SALES_CONTACT C "
                          "WHERE I.SERVICE_FLAG = 1 ORDER BY C.CALL_DATE, C.START, I.INVOICE_NUMBER, "
                          "I.ITEM_NUMBER"),
                  SQL_SUCCESS);
        SQLULEN fetched = 0;
        SQLUSMALLINT status[1];
        // Positions run last, first, middle, second and last again. They are 1-based, so position
        // target matches rows[target - 1] of the forward read.
        for (SQLLEN target : {SQLLEN(rows.size()), SQLLEN(1), SQLLEN(rows.size() / 2), SQLLEN(2),
                              SQLLEN(rows.size())}) {
            // One row per call, with its status in the one-element array.
            ASSERT_EQ(SQLExtendedFetch(db.stmt(), SQL_FETCH_ABSOLUTE, target, &fetched, status),
                      SQL_SUCCESS);
            // Get after a scroll must return the long texts whole.
            EXPECT_EQ(db.Get(1), Value(rows[size_t(target) - 1].first)) << target;
            EXPECT_EQ(db.Get(2), Value(rows[size_t(target) - 1].second)) << target;
        }
        SQLFreeStmt(db.stmt(), SQL_CLOSE);
    }
}

// ---- credit-note lines, whatever the access path ----

TEST_F(ComputedApi, CreditNoteLinesAreNegatedWheneverJoinedToTheirInvoice) {
    // Stored line amounts, as the item table alone shows them (positive).
    std::map<std::pair<std::string, std::string>, Row> stored;
    std::map<std::string, std::string> typeOf;
    {
        Session db("Plain");
        // Per invoice and item, the four amounts as the item table alone returns them.
        for (const Row& r : db.Query("SELECT INVOICE_NUMBER, ITEM_NUMBER, NET_AMOUNT, TAX_AMOUNT, "
                                     "GROSS_AMOUNT, FOREIGN_NET_AMOUNT FROM INVOICE_ITEM"))
            stored[{*r[0], *r[1]}] = Row(r.begin() + 2, r.end());
        // The INVOICE_OR_CREDIT text of each invoice.
        for (const Row& r : db.Query("SELECT INVOICE_NUMBER, INVOICE_OR_CREDIT FROM INVOICE"))
            typeOf[*r[0]] = *r[1];
    }
    const std::string cols =
        "I.INVOICE_NUMBER, I.ITEM_NUMBER, I.NET_AMOUNT, I.TAX_AMOUNT, I.GROSS_AMOUNT, "
        "I.FOREIGN_NET_AMOUNT";
    // The first credit note in the map's string order, used to restrict two of the queries.
    const std::string credit = [&] {
        for (const auto& [n, t] : typeOf)
            if (t == "Credit Note") return n;
        return std::string();
    }();
    ASSERT_FALSE(credit.empty()) << "the company has credit notes";
    // Both table orders, an inner join, a left outer join, a restriction on either side of the
    // join, and a sort on the negated amount.
    const std::vector<std::string> kQueries = {
        "SELECT " + cols + " FROM INVOICE V, INVOICE_ITEM I WHERE V.INVOICE_NUMBER = I.INVOICE_NUMBER",
        "SELECT " + cols + " FROM INVOICE_ITEM I, INVOICE V WHERE I.INVOICE_NUMBER = V.INVOICE_NUMBER",
        "SELECT " + cols + " FROM INVOICE V INNER JOIN INVOICE_ITEM I ON "
                           "V.INVOICE_NUMBER = I.INVOICE_NUMBER",
        "SELECT " + cols + " FROM INVOICE_ITEM I LEFT OUTER JOIN INVOICE V ON "
                           "I.INVOICE_NUMBER = V.INVOICE_NUMBER",
        "SELECT " + cols + " FROM INVOICE_ITEM I, INVOICE V WHERE V.INVOICE_NUMBER = " + credit +
            " AND I.INVOICE_NUMBER = V.INVOICE_NUMBER",
        "SELECT " + cols + " FROM INVOICE V, INVOICE_ITEM I WHERE I.INVOICE_NUMBER = " + credit +
            " AND V.INVOICE_NUMBER = I.INVOICE_NUMBER ORDER BY I.NET_AMOUNT",
    };
    size_t negated = 0;
    // Two access paths, two cursor types and six queries make 24 runs.
    for (const char* dsn : {"Plain", "PlainNoIdx"}) {
        Session db(dsn);
        for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_KEYSET_DRIVEN}) {
            db.Option(SQL_CURSOR_TYPE, cursor);
            for (const std::string& q : kQueries) {
                SCOPED_TRACE(std::string(dsn) + ": " + q);
                Rows r = db.Query(q);
                ASSERT_FALSE(r.empty());
                for (const Row& row : r) {
                    const Row& s = stored[{*row[0], *row[1]}];
                    ASSERT_EQ(s.size(), 4u);
                    const bool isCredit = typeOf[*row[0]] == "Credit Note";
                    for (size_t k = 0; k < 4; ++k) {
                        if (!s[k]) {  // message lines have no amounts
                            EXPECT_EQ(row[2 + k], Value());
                            continue;
                        }
                        // Credit-note lines are expected negated and other lines as stored, within
                        // half a penny.
                        EXPECT_NEAR(Num(row[2 + k]), (isCredit ? -1 : 1) * Num(s[k]), 0.005)
                            << *row[0] << "/" << *row[1] << " column " << k;
                        // Counts negations of positive stored amounts, so the test cannot pass
                        // unless the results contain at least one credit-note line.
                        if (isCredit && Num(s[k]) > 0) ++negated;
                    }
                }
            }
        }
    }
    EXPECT_GT(negated, 0u);
}

}  // namespace
