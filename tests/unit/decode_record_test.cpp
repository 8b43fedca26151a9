// Record decoding through the executor's interface: hand-made records of
// dictionary tables decoded into column slots (stored fields, null rules,
// trimming, computed kinds), the rows a record yields and the records a table
// skips, and related records read from small data files of a test directory
// (with damaged ones: short files, record numbers past the end, chains that
// loop).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "driver/handles.h"
#include "schema/dictionary.h"
#include "store/daynum.h"
#include "store/fileset.h"
#include "store_fixture.h"

using namespace vantor;
namespace table = vantor::schema::table;

namespace {

// Searches the base list first and then the remittance list, each ended by an entry whose name is
// null, and returns the first table with the id. So an id found in both lists resolves to the base
// table, and an unknown id gives null.
const TABLEDEF* TableById(uint16_t id) {
    for (const TABLEDEF* t = schema::kBaseTables; t->name != nullptr; ++t)
        if (t->id == id) return t;
    for (const TABLEDEF* t = schema::kRemittanceTables; t->name != nullptr; ++t)
        if (t->id == id) return t;
    return nullptr;
}

// One statement reading one or more tables, with the named columns bound.
class Harness {
public:
    // With the default null connection, no data files can be opened, so columns taken from related
    // records decode empty (DEPT_NAME in OtherCodesAndFields reads "").
    explicit Harness(DBC* dbc = nullptr) { s.lpDbc = dbc; }

    // Adds a source table with its columns; returns its index.
    uint16_t AddTable(uint16_t id, std::vector<std::string> columns) {
        // Appends a source table, then one slot per listed name, each slot pointing at the new
        // table's index. The first table added gets index 0 and the next gets 1, which is how
        // CreditNoteItemsJoinedToTheirInvoice addresses the invoice and its items.
        const TABLEDEF* def = TableById(id);
        EXPECT_NE(def, nullptr) << id;
        sql::SRCTABLE st;
        st.table = def;
        s.compiled.tables.push_back(st);
        const uint16_t t = uint16_t(s.compiled.tables.size() - 1);
        for (const std::string& name : columns) {
            const COLUMNDEF* c = schema::FindColumn(*def, name, '_');
            EXPECT_NE(c, nullptr) << name;
            sql::ColumnSlot slot;
            slot.wTable = t;
            slot.column = c;
            s.compiled.slots.push_back(slot);
            // names stays parallel to s.compiled.slots, so entry i names slot i; Slot() depends on
            // this to map a table and column name back to its slot.
            names.push_back({t, name});
        }
        return t;
    }

    // Binds the slots and prepares every table, as an execution does.
    void Prepare() {
        // Call this after the last AddTable and before writing any record bytes. It rebuilds one
        // scan per compiled table, and clearing before the resize means a second Prepare starts
        // from fresh scans rather than keeping old ones.
        exec::Runtime& run = s.exec.run;
        run.tables.clear();
        run.tables.resize(s.compiled.tables.size());
        for (uint16_t t = 0; t < s.compiled.tables.size(); ++t)
            ASSERT_EQ(decode::PrepareTable(s, t), 0);
        buffers.clear();
        for (size_t i = 0; i < s.compiled.slots.size(); ++i) {
            sql::ColumnSlot& slot = s.compiled.slots[i];
            // The trailing () zero-fills each value buffer. buffers owns them for the harness's
            // lifetime, and growing the vector moves only the unique_ptrs, so every lpValue keeps
            // pointing at live memory.
            buffers.emplace_back(new uint8_t[decode::SlotSize(*slot.column)]());
            slot.lpValue = buffers.back().get();
            // Each table's scan lists the indices of its own slots, in the order AddTable added
            // them.
            run.tables[slot.wTable].slots.push_back(uint16_t(i));
        }
    }

    // Tests write raw bytes here, and only after Prepare, because the scans exist only from then.
    // Reading and decoding use these bytes as they stand.
    std::vector<uint8_t>& Record(uint16_t t = 0) { return s.exec.run.tables[t].record; }

    // A record of table t has been read as record n: the rows it yields.
    uint32_t Read(uint32_t n, uint16_t t = 0) {
        // Read loads nothing: the record number n is only recorded, and the bytes are whatever
        // Record(t) holds. Values taken from the number itself follow n, such as HEADER_NUMBER 5
        // after Read(5) and TRAN_NUMBER 9 after Read(9).
        exec::TableScan& ts = s.exec.run.tables[t];
        ts.dwRecord = n;
        ts.dwSubRow = 0;
        // RowsInRecord returns how many rows the current bytes yield; 0 means the table skips the
        // record. Call Read again after changing bytes that govern the count, because dwSubRows is
        // not refreshed by Decode.
        ts.dwSubRows = decode::RowsInRecord(s, t);
        return ts.dwSubRows;
    }

    // Decodes row `row` of the current record of table t.
    void Decode(uint32_t row = 0, uint16_t t = 0) {
        // Selects the row and decodes table t's slots from the current record. The row is not
        // checked against dwSubRows here, so callers pass a row below what Read returned.
        s.exec.run.tables[t].dwSubRow = row;
        decode::DecodeTable(s, t);
    }

    const sql::ColumnSlot& Slot(const std::string& name, uint16_t t = 0) const {
        // Linear search over names. An unknown name records a failure and falls back to slot 0, so
        // the calling check still has something to read.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].first == t && names[i].second == name) return s.compiled.slots[i];
        ADD_FAILURE() << "no column " << name;
        return s.compiled.slots[0];
    }
    bool IsNull(const std::string& name, uint16_t t = 0) const {
        // A NULL column is flagged only by its indicator; the buffer may still hold bytes from an
        // earlier decode, which is why Text checks IsNull before reading it.
        return Slot(name, t).indicator == SQL_NULL_DATA;
    }
    std::string Text(const std::string& name, uint16_t t = 0) const {
        if (IsNull(name, t)) return "<null>";
        // Reads the buffer as a NUL-terminated string. The "<null>" marker above lets tests
        // compare NULL and empty text as different strings ("" against "<null>").
        return static_cast<const char*>(Slot(name, t).lpValue);
    }
    double Double(const std::string& name, uint16_t t = 0) const {
        double v;
        // memcpy reads the eight bytes as a double without casting the byte buffer to a double
        // pointer.
        std::memcpy(&v, Slot(name, t).lpValue, 8);
        return v;
    }
    int64_t Int(const std::string& name, uint16_t t = 0) const {
        const sql::ColumnSlot& sl = Slot(name, t);
        const uint8_t* p = static_cast<const uint8_t*>(sl.lpValue);
        // The width is chosen by the column's SQL type. A TINYINT byte 0xFF reads 255, a SMALLINT
        // 0xFFFF reads -1, a DATE 0xFFFF reads 65535 as an unsigned day number, and any other type
        // reads four bytes signed, so 0xFFFFFFFF gives -1.
        switch (sl.column->sqlType) {
            case SQL_TINYINT:
                return p[0];
            case SQL_SMALLINT: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case SQL_DATE: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            default: {
                int32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }

    // Public so tests can set report options and table links before Prepare.
    STMT s;

private:
    std::vector<std::pair<uint16_t, std::string>> names;
    // Owns the zero-filled value buffers that slots point at; cleared and refilled by each
    // Prepare.
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
};

// The Put helpers copy host-order bytes into the record at a byte offset and do not check that
// offset plus width fits in the record.
void Put8(std::vector<uint8_t>& r, size_t off, uint8_t v) {
    r[off] = v;
}
void Put16(std::vector<uint8_t>& r, size_t off, uint16_t v) {
    std::memcpy(&r[off], &v, 2);
}
void Put32(std::vector<uint8_t>& r, size_t off, uint32_t v) {
    std::memcpy(&r[off], &v, 4);
}
void PutD(std::vector<uint8_t>& r, size_t off, double v) {
    std::memcpy(&r[off], &v, 8);
}
// Copies the string's bytes without a terminator, so a shorter string leaves the tail of an
// earlier, longer one in place; PutS of "" writes nothing.
void PutS(std::vector<uint8_t>& r, size_t off, const std::string& s) {
    std::memcpy(&r[off], s.data(), s.size());
}

// ---- stored fields and the null rules ----

TEST(DecodeStored, NullRulesByType) {
    Harness h;
    h.AddTable(table::AUDIT_HEADER, {"DATE", "ITEM_COUNT", "AMOUNT_PAID", "INTEREST_RATE",
                                     "DETAILS", "DISPUTED", "FINANCE_CHARGE", "USER_NAME"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    Put16(r, 126, 0);               // no date
    // An all-ones 32-bit field on an audit header still decodes as the integer -1 (ITEM_COUNT),
    // not as NULL.
    Put32(r, 190, 0xFFFFFFFF);      // integers are never NULL
    // The eight 0xFF bytes make AMOUNT_PAID NULL, while an ordinary double such as 4.5 decodes as
    // stored.
    std::memset(&r[146], 0xFF, 8);  // a double of eight 0xFF is
    PutD(r, 224, 4.5);
    // Ten bytes with two trailing blanks decode as "Goods in": trailing blanks and NULs are
    // dropped, and the blank between the words stays.
    PutS(r, 28, "Goods in  ");  // trailing blanks and NULs go
    Put16(r, 255, 0xFFFF);
    Put8(r, 223, 0xFF);
    std::memset(&r[93], 0xFF, 33);  // a text of all 0xFF is NULL
    // An audit header record yields exactly one row.
    ASSERT_EQ(h.Read(1), 1u);
    h.Decode();
    EXPECT_TRUE(h.IsNull("DATE"));
    EXPECT_FALSE(h.IsNull("ITEM_COUNT"));
    EXPECT_EQ(h.Int("ITEM_COUNT"), -1);
    EXPECT_TRUE(h.IsNull("AMOUNT_PAID"));
    EXPECT_DOUBLE_EQ(h.Double("INTEREST_RATE"), 4.5);
    EXPECT_EQ(h.Text("DETAILS"), "Goods in");
    // Neither the 0xFFFF nor the 0xFF written above turns these columns NULL; they read -1 and 255
    // by the widths Int uses for their types.
    EXPECT_EQ(h.Int("DISPUTED"), -1);
    EXPECT_EQ(h.Int("FINANCE_CHARGE"), 255);
    EXPECT_TRUE(h.IsNull("USER_NAME"));
}

TEST(DecodeStored, NameFieldOfEightCharactersThenBlanks) {
    Harness h;
    h.AddTable(table::SALES_LEDGER, {"NAME", "ACCOUNT_REF"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    PutS(r, 9, "Abc Corp     ");
    // The eight-byte reference at offset 0 ends before the name at 9, so the two writes do not
    // overlap; both lose their trailing blanks.
    PutS(r, 0, "ABC01   ");
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("NAME"), "Abc Corp");
    EXPECT_EQ(h.Text("ACCOUNT_REF"), "ABC01");
}

TEST(DecodeStored, UpdateLedgerIntegersMayBeNull) {
    Harness h;
    h.AddTable(table::UPDATE_LEDGER, {"INVOICE_NUMBER", "TRAN_NUMBER", "TYPE"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    // On this table an all-ones 32-bit integer and a 255 byte both decode as NULL, unlike the
    // audit header's ITEM_COUNT, so the NULL rule follows the column and not only its SQL type.
    Put32(r, 0, 0xFFFFFFFF);
    Put32(r, 4, 7);
    Put8(r, 8, 255);
    h.Read(1);
    h.Decode();
    EXPECT_TRUE(h.IsNull("INVOICE_NUMBER"));
    EXPECT_EQ(h.Int("TRAN_NUMBER"), 7);
    EXPECT_TRUE(h.IsNull("TYPE"));
}

// ---- computed kinds of one record ----

TEST(DecodeComputed, TransactionTypesAndFlags) {
    Harness h;
    h.AddTable(table::AUDIT_HEADER,
               {"TYPE", "ACCOUNT_REF", "PAID_FLAG", "PAID_STATUS", "BANK_FLAG", "CURRENCY",
                "HEADER_NUMBER", "OUTSTANDING", "PAYMENT", "NET_AMOUNT", "GROSS_AMOUNT",
                "BANK_AMOUNT", "DATE_FLAG", "DATE_FROM", "DATE_BF"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    const struct {
        uint8_t code;
        const char* text;
    } types[] = {{0, "XX"}, {1, "SI"}, {20, "CD"}, {21, "XX"}, {255, "<null>"}};
    // Codes 1 and 20 have names, 0 and 21 fall outside and read "XX", and 255 reads NULL.
    for (const auto& c : types) {
        Put8(r, 0, c.code);
        h.Read(5);
        h.Decode();
        EXPECT_EQ(h.Text("TYPE"), c.text) << int(c.code);
    }
    // A part-paid sales credit with no account reference.
    Put8(r, 0, 2);
    PutS(r, 1, "        ");
    PutS(r, 10, "1200    ");
    PutD(r, 130, 100);
    PutD(r, 138, 17.5);
    PutD(r, 146, 50);
    Put8(r, 89, 1);
    Put8(r, 257, 0);
    h.Read(5);
    h.Decode();
    EXPECT_EQ(h.Text("ACCOUNT_REF"), "1200");
    EXPECT_EQ(h.Text("PAID_FLAG"), "N");
    EXPECT_EQ(h.Text("PAID_STATUS"), "P");
    EXPECT_EQ(h.Text("BANK_FLAG"), "R");
    EXPECT_EQ(h.Int("CURRENCY"), 1);
    EXPECT_EQ(h.Int("HEADER_NUMBER"), 5);
    EXPECT_DOUBLE_EQ(h.Double("OUTSTANDING"), -67.5);
    EXPECT_DOUBLE_EQ(h.Double("PAYMENT"), 0);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT"), -100);
    EXPECT_DOUBLE_EQ(h.Double("GROSS_AMOUNT"), -117.5);
    EXPECT_DOUBLE_EQ(h.Double("BANK_AMOUNT"), 117.5);
    // No report dates are set in the options, so DATE_FLAG is 0 and both report date columns read
    // NULL.
    EXPECT_EQ(h.Int("DATE_FLAG"), 0);
    EXPECT_TRUE(h.IsNull("DATE_FROM"));
    EXPECT_TRUE(h.IsNull("DATE_BF"));
    // A receipt, and a cancelled one.
    Put8(r, 0, 3);
    PutS(r, 1, "ABC01   ");
    h.Read(5);
    h.Decode();
    EXPECT_EQ(h.Text("ACCOUNT_REF"), "ABC01");
    EXPECT_DOUBLE_EQ(h.Double("PAYMENT"), 117.5);
    EXPECT_DOUBLE_EQ(h.Double("BANK_AMOUNT"), 117.5);
    PutS(r, 19, "cancel");
    h.Read(5);
    h.Decode();
    EXPECT_DOUBLE_EQ(h.Double("PAYMENT"), 0);
}

TEST(DecodeComputed, ReportDatesDriveTheFlags) {
    Harness h;
    // With from 1000 and to 1100, the cases show date 999 flagged 1 and date 1000 flagged 2. Types
    // 15 and 16 whose details are "Opening Balance", in any case and with trailing blanks, are
    // flagged 1 even inside the range. The same text on type 1, or "Opening Balances", stays 2.
    h.s.options.reportFromDate = 1000;
    h.s.options.reportToDate = 1100;
    h.AddTable(table::AUDIT_HEADER, {"DATE_FLAG", "DATE_FROM", "DATE_TO", "DATE_BF"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    const struct {
        uint8_t type;
        uint16_t date;
        const char* details;
        int flag;
    } cases[] = {{1, 999, "", 1},
                 {1, 1000, "", 2},
                 {15, 1050, "Opening Balance ", 1},
                 {16, 1050, "OPENING BALANCE", 1},
                 {1, 1050, "Opening Balance", 2},
                 {15, 1050, "Opening Balances", 2}};
    for (const auto& c : cases) {
        // Clears the details before each case, since PutS leaves the longer text of an earlier
        // case in place.
        std::memset(&r[28], 0, 61);
        Put8(r, 0, c.type);
        Put16(r, 126, c.date);
        PutS(r, 28, c.details);
        h.Read(1);
        h.Decode();
        EXPECT_EQ(h.Int("DATE_FLAG"), c.flag) << int(c.type) << " " << c.details;
    }
    EXPECT_EQ(h.Int("DATE_FROM"), 1000);
    EXPECT_EQ(h.Int("DATE_TO"), 1100);
    // DATE_BF reads one day before the from date: 1000 - 1 = 999.
    EXPECT_EQ(h.Int("DATE_BF"), 999);
}

TEST(DecodeComputed, CompactAddress) {
    Harness h;
    h.AddTable(table::SALES_LEDGER,
               {"C_ADDRESS_1", "C_ADDRESS_2", "C_ADDRESS_3", "C_ADDRESS_4", "C_ADDRESS_5"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    PutS(r, 70, "1 High Street");
    PutS(r, 131, "    ");
    PutS(r, 192, "Newtown");
    PutS(r, 253, "Shire   ");
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("C_ADDRESS_1"), "1 High Street");
    EXPECT_EQ(h.Text("C_ADDRESS_2"), "Newtown");
    EXPECT_EQ(h.Text("C_ADDRESS_3"), "Shire");
    EXPECT_EQ(h.Text("C_ADDRESS_4"), "");
    EXPECT_EQ(h.Text("C_ADDRESS_5"), "");
}

TEST(DecodeComputed, CompanySettings) {
    Harness h;
    h.AddTable(table::COMPANY, {"L_NAME", "L_ADDRESS_1", "L_ADDRESS_2", "END_OF_REPORT",
                                "START_MONTH", "FINANCIAL_YEAR", "NOM_DEBTORS"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    // Until the byte at 3706 is set (second pass), the L_ columns read empty; once it is 1 they
    // show the name and the compacted address. The empty line at 64 is skipped, so L_ADDRESS_1 is
    // "Mill Lane".
    PutS(r, 3, "Tarn Trading");
    PutS(r, 64, "");
    PutS(r, 125, "Mill Lane");
    Put16(r, 907, 1);
    // Examples from both passes: 3 at 3353 gives START_MONTH 4 and 12 gives 0. A year of 104 at
    // 3354 gives FINANCIAL_YEAR 2004, and 2004 stays 2004. END_OF_REPORT follows the value at 907,
    // with 1 giving "End of Report" and 0 giving "".
    Put8(r, 3353, 3);
    Put16(r, 3354, 104);
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("L_NAME"), "");  // the address is not printed
    EXPECT_EQ(h.Text("END_OF_REPORT"), "End of Report");
    EXPECT_EQ(h.Int("START_MONTH"), 4);
    EXPECT_EQ(h.Int("FINANCIAL_YEAR"), 2004);
    EXPECT_EQ(h.Text("NOM_DEBTORS"), "");
    Put8(r, 3706, 1);
    Put8(r, 3353, 12);
    Put16(r, 3354, 2004);
    Put16(r, 907, 0);
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("L_NAME"), "Tarn Trading");
    EXPECT_EQ(h.Text("L_ADDRESS_1"), "Mill Lane");
    EXPECT_EQ(h.Text("L_ADDRESS_2"), "");
    EXPECT_EQ(h.Text("END_OF_REPORT"), "");
    EXPECT_EQ(h.Int("START_MONTH"), 0);
    EXPECT_EQ(h.Int("FINANCIAL_YEAR"), 2004);
}

TEST(DecodeComputed, OtherCodesAndFields) {
    Harness h;
    h.AddTable(table::FIXED_ASSET, {"DEP_METHOD", "DEP_NEXT", "DEPT_NAME"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    const struct {
        int16_t method;
        const char* name;
        double next;
    } cases[] = {{1, "Straight", 100}, {2, "Reducing", 50}, {3, "Write Off", 600}, {4, "", 0}};
    // With rate 10, cost 12000 and book value 6000, the expected values fit 12000 × 10 / 100 / 12
    // = 100 for straight line and 6000 × 10 / 100 / 12 = 50 for reducing. Method 4 has no name and
    // 0.
    PutD(r, 306, 10);     // rate
    PutD(r, 314, 12000);  // cost
    PutD(r, 338, 6000);   // net book value
    for (const auto& c : cases) {
        Put16(r, 296, uint16_t(c.method));
        h.Read(1);
        h.Decode();
        EXPECT_EQ(h.Text("DEP_METHOD"), c.name) << c.method;
        // For method 3 the expected value is the whole book value, 6000; the 600 in the case table
        // is not used.
        EXPECT_DOUBLE_EQ(h.Double("DEP_NEXT"), c.method == 3 ? 6000 : c.next) << c.method;
    }
    // Never more than the net book value.
    Put16(r, 296, 1);
    // A book value of 40 caps straight-line DEP_NEXT at 40 instead of 100.
    PutD(r, 338, 40);
    h.Read(1);
    h.Decode();
    EXPECT_DOUBLE_EQ(h.Double("DEP_NEXT"), 40);
    EXPECT_EQ(h.Text("DEPT_NAME"), "");  // no connection: no related record

    Harness p;
    p.AddTable(table::PRICE, {"TYPE"});
    p.Prepare();
    Put8(p.Record(), 40, 'C');
    ASSERT_EQ(p.Read(1), 1u);
    p.Decode();
    EXPECT_EQ(p.Text("TYPE"), "C");

    Harness st;
    st.AddTable(table::STOCK_TRAN, {"TYPE", "REFERENCE", "QUANTITY", "TRAN_NUMBER"});
    st.Prepare();
    std::vector<uint8_t>& t = st.Record();
    PutS(t, 92, "     123");
    PutD(t, 101, 4);
    // QUANTITY keeps its sign for types 1, 3, 5, 8 and 11 and is negated for the other types up to
    // 11. After the loop type 11 is left in place, and its TYPE reads "XX".
    for (uint8_t type = 1; type <= 11; ++type) {
        Put8(t, 141, type);
        st.Read(9);
        st.Decode();
        const bool in = type == 1 || type == 3 || type == 5 || type == 8 || type == 11;
        EXPECT_DOUBLE_EQ(st.Double("QUANTITY"), in ? 4 : -4) << int(type);
    }
    EXPECT_EQ(st.Text("TYPE"), "XX");
    // The leading blanks of "     123" are dropped as well as trailing ones.
    EXPECT_EQ(st.Text("REFERENCE"), "123");
    EXPECT_EQ(st.Int("TRAN_NUMBER"), 9);

    Harness cur;
    cur.AddTable(table::CURRENCY, {"NUMBER", "EMU_MEMBER", "BASE_CURRENCY"});
    cur.Prepare();
    Put8(cur.Record(), 49, 2);
    cur.Read(3);
    cur.Decode();
    // NUMBER follows the record number read (3 here), while a department read as record 1 numbers
    // 0.
    EXPECT_EQ(cur.Int("NUMBER"), 3);
    EXPECT_EQ(cur.Int("EMU_MEMBER"), 0);
    EXPECT_EQ(cur.Int("BASE_CURRENCY"), 1);

    Harness d;
    d.AddTable(table::DEPARTMENT, {"NUMBER"});
    d.Prepare();
    d.Read(1);
    d.Decode();
    EXPECT_EQ(d.Int("NUMBER"), 0);
}

// ---- rows per record and skipped records ----

TEST(DecodeRows, JournalPostingsOfASplit) {
    Harness h;
    h.AddTable(table::AUDIT_JOURNAL, {"NOMINAL_CODE", "AMOUNT", "FOREIGN_AMOUNT", "TYPE"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    const struct {
        uint8_t type;
        uint32_t rows;
    } cases[] = {{15, 1}, {1, 3}, {19, 2}, {3, 2}, {0, 2}};
    for (const auto& c : cases) {
        Put8(r, 0, c.type);
        EXPECT_EQ(h.Read(1), c.rows) << int(c.type);
    }
    // A sales invoice: gross on the debtors control, minus net and tax on the others.
    Put8(r, 0, 1);
    PutS(r, 1, "4000    ");
    PutD(r, 119, 100);
    PutD(r, 127, 17.5);
    PutD(r, 143, 200);
    PutD(r, 151, 35);
    ASSERT_EQ(h.Read(1), 3u);
    // The three postings of the invoice are gross 100 + 17.5 = 117.5, then -100 and -17.5. The
    // foreign amounts are 200 + 35 = 235, -200 and -35. Row 1 carries the nominal code written at
    // offset 1.
    const double amounts[] = {117.5, -100, -17.5};
    const double foreign[] = {235, -200, -35};
    for (uint32_t p = 0; p < 3; ++p) {
        h.Decode(p);
        EXPECT_DOUBLE_EQ(h.Double("AMOUNT"), amounts[p]) << p;
        EXPECT_DOUBLE_EQ(h.Double("FOREIGN_AMOUNT"), foreign[p]) << p;
        EXPECT_EQ(h.Text("TYPE"), "SI");
    }
    h.Decode(1);
    EXPECT_EQ(h.Text("NOMINAL_CODE"), "4000");
}

TEST(DecodeRows, PeriodsTaxCodesAndChartTitles) {
    Harness p;
    p.AddTable(table::PERIOD, {"PERIOD", "DESCRIPTION"});
    p.Prepare();
    Put8(p.Record(), 3353, 3);
    Put16(p.Record(), 3354, 2004);
    // One record yields 14 period rows. With a start byte of 3 (START_MONTH 4, as CompanySettings
    // shows) and year 2004, period 10 counts from April 2004 to January 2005, and row 13 is the
    // complete year.
    ASSERT_EQ(p.Read(1), 14u);
    p.Decode(10);
    EXPECT_EQ(p.Int("PERIOD"), 10);
    EXPECT_EQ(p.Text("DESCRIPTION"), "Month 10, January 2005");
    p.Decode(13);
    EXPECT_EQ(p.Text("DESCRIPTION"), "Complete (all transactions)");

    Harness t;
    t.AddTable(table::TAX_CODE, {"TAX_CODE", "TAX_RATE", "VAT_INCLUDE", "RELATED_CODE",
                                 "RELATED_RATE", "DESCRIPTION"});
    t.Prepare();
    std::vector<uint8_t>& a = t.Record();
    // The test lays code n's block at 100 + 80 × n: code 1 at 180, and code 8 at 740 with its
    // related-code byte at 751 and its description at 752. Row n decodes the code named "T"
    // followed by n.
    PutD(a, 100 + 80, 17.5);
    Put8(a, 100 + 80 + 8, 1);
    PutD(a, 100 + 80 * 8, 17.5);
    Put8(a, 100 + 80 * 8 + 11, 1);
    PutS(a, 100 + 80 * 8 + 12, "EC purchases  ");
    // The first record yields 100 rows, one per code from 0 to 99; any other record yields none.
    ASSERT_EQ(t.Read(1), 100u);
    t.Decode(8);
    EXPECT_EQ(t.Text("TAX_CODE"), "T8");
    EXPECT_EQ(t.Int("RELATED_CODE"), 1);
    EXPECT_DOUBLE_EQ(t.Double("RELATED_RATE"), 17.5);
    EXPECT_EQ(t.Text("DESCRIPTION"), "EC purchases");
    t.Decode(1);
    EXPECT_EQ(t.Int("VAT_INCLUDE"), 1);
    t.Decode(99);
    EXPECT_EQ(t.Text("TAX_CODE"), "T99");
    EXPECT_EQ(t.Read(2), 0u);  // only the first record holds the tax table

    Harness c;
    c.AddTable(table::CAT_TITLE, {"CHART", "CATEGORY", "TITLE"});
    c.Prepare();
    std::vector<uint8_t>& cr = c.Record();
    PutS(cr, 0, "Standard");
    // Titles sit 61 bytes apart, with the chart name in slot 0, so slot 3 at 183 holds category 3.
    // It comes out as row 2, since category is row + 1, and CHART takes the record number 2.
    PutS(cr, 61 * 3, "Sales  ");
    ASSERT_EQ(c.Read(2), 9u);
    c.Decode(2);
    EXPECT_EQ(c.Int("CHART"), 2);
    EXPECT_EQ(c.Int("CATEGORY"), 3);
    EXPECT_EQ(c.Text("TITLE"), "Sales");
    // Writing this name over the chart name makes the whole record yield no rows.
    PutS(cr, 0, "@@deleted-chart@@");
    EXPECT_EQ(c.Read(2), 0u);
}

TEST(DecodeRows, SkippedRecords) {
    Harness sc;
    sc.AddTable(table::SALES_CONTACT, {"ACCOUNT_REF"});
    sc.Prepare();
    // Sales contacts keep records marked 'C' and skip 'S'; purchase contacts skip 'C'.
    Put8(sc.Record(), 0, 'C');
    EXPECT_EQ(sc.Read(1), 1u);
    Put8(sc.Record(), 0, 'S');
    EXPECT_EQ(sc.Read(1), 0u);
    Harness pc;
    pc.AddTable(table::PURCHASE_CONTACT, {"ACCOUNT_REF"});
    pc.Prepare();
    Put8(pc.Record(), 0, 'C');
    EXPECT_EQ(pc.Read(1), 0u);

    for (uint16_t id : {table::SALES_DEL_ADDR, table::COMPANY_DEL_ADDR, table::PRICE,
                        table::PRICE_LIST, table::GRN_ITEM}) {
        Harness h;
        h.AddTable(id, {});
        h.Prepare();
        // For each of these tables a record of all 0xFF bytes is skipped, and clearing byte 5
        // alone is enough to make it yield one row.
        std::fill(h.Record().begin(), h.Record().end(), 0xFF);
        EXPECT_EQ(h.Read(1), 0u) << id;
        h.Record()[5] = 0;
        EXPECT_EQ(h.Read(1), 1u) << id;
    }

    Harness cat;
    cat.AddTable(table::CATEGORY, {"CATEGORY", "FLAG_ASSET_LIABILITY", "LOW"});
    cat.Prepare();
    std::vector<uint8_t>& r = cat.Record();
    PutS(r, 61, "1000    ");
    // The low code alone is not enough: the record is kept only once a high code is written at 70.
    EXPECT_EQ(cat.Read(1), 0u);  // no high code
    PutS(r, 70, "1099    ");
    ASSERT_EQ(cat.Read(1), 1u);
    cat.Decode();
    EXPECT_EQ(cat.Int("CATEGORY"), 1);
    EXPECT_EQ(cat.Text("LOW"), "1000");
    const struct {
        uint32_t rec;
        int category;
        int flag;
    } lines[] = {{80, 1, 0},  {81, 2, 0},  {401, 6, 0}, {470, 6, 0}, {471, 6, 1}, {480, 6, 1},
                 {481, 7, 0}, {551, 7, 1}, {560, 7, 1}, {561, 8, 0}, {720, 9, 0}, {721, 1, 0}};
    // The record bytes stay the same, so category and flag follow the record number only. The
    // cases fit category = ((n - 1) / 80) mod 9 + 1: record 401 gives 400 / 80 = 5, hence category
    // 6, and record 721 wraps back to 1. The flag is set on the last ten records of categories 6
    // and 7.
    for (const auto& l : lines) {
        cat.Read(l.rec);
        cat.Decode();
        EXPECT_EQ(cat.Int("CATEGORY"), l.category) << l.rec;
        EXPECT_EQ(cat.Int("FLAG_ASSET_LIABILITY"), l.flag) << l.rec;
    }
}

TEST(DecodeRows, StockComponents) {
    Harness h;
    h.AddTable(table::STOCK_COMP, {"ASSEMBLY_CODE", "COMPONENT_CODE", "COMPONENT_CODE_INDENT",
                                   "COMPONENT_QTY", "COMPONENT_LEVEL"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    PutS(r, 0, "DESK-KIT");
    // Without a component code at 153 an assembly record yields no rows.
    EXPECT_EQ(h.Read(1), 0u);  // no components: skipped
    PutS(r, 153, "LEG");
    PutS(r, 153 + 31, "TOP");
    // Components sit 31 bytes apart from 153. Counting stops at the first empty slot, so "SCREWS"
    // in slot 3 is not counted and the record yields two rows. Quantities sit 8 bytes apart from
    // 1310.
    PutS(r, 153 + 93, "SCREWS");  // after an empty slot: not counted
    PutD(r, 1310, 4);
    PutD(r, 1318, 1);
    ASSERT_EQ(h.Read(1), 2u);
    h.Decode(1);
    EXPECT_EQ(h.Text("ASSEMBLY_CODE"), "DESK-KIT");
    EXPECT_EQ(h.Text("COMPONENT_CODE"), "TOP");
    EXPECT_EQ(h.Text("COMPONENT_CODE_INDENT"), "  TOP");
    EXPECT_DOUBLE_EQ(h.Double("COMPONENT_QTY"), 1);
    EXPECT_EQ(h.Int("COMPONENT_LEVEL"), 1);
    // Indentation is two blanks per level: TOP at level 1 reads "  TOP", and with 2 written at
    // 2315 row 0's LEG reads level 2 and "    LEG".
    Put16(r, 2315, 2);
    h.Read(1);
    h.Decode(0);
    EXPECT_EQ(h.Text("COMPONENT_CODE_INDENT"), "    LEG");
    EXPECT_EQ(h.Int("COMPONENT_LEVEL"), 2);

    Harness s;
    s.AddTable(table::STOCK, {"HAS_BOM", "HAS_NO_COMPONENT", "AVERAGE_COST_PRICE"});
    s.Prepare();
    std::vector<uint8_t>& sr = s.Record();
    // With no component, HAS_BOM is "N" and AVERAGE_COST_PRICE is the stored 7.25.
    PutD(sr, 3671, 7.25);
    s.Read(1);
    s.Decode();
    EXPECT_EQ(s.Text("HAS_BOM"), "N");
    EXPECT_EQ(s.Int("HAS_NO_COMPONENT"), 1);
    EXPECT_DOUBLE_EQ(s.Double("AVERAGE_COST_PRICE"), 7.25);
    PutS(sr, 153, "LEG");
    // With sales, the cost average is (50 + 110) / (10 + 30) = 4 and replaces the stored 7.25.
    PutD(sr, 1414, 10);       // sold brought forward
    PutD(sr, 1414 + 16, 50);  // its cost
    PutD(sr, 1438, 30);       // month 1
    PutD(sr, 1438 + 16, 110);
    s.Read(1);
    s.Decode();
    EXPECT_EQ(s.Text("HAS_BOM"), "Y");
    EXPECT_EQ(s.Int("HAS_NO_COMPONENT"), 0);
    EXPECT_DOUBLE_EQ(s.Double("AVERAGE_COST_PRICE"), 4);
}

TEST(DecodeRows, ItemLines) {
    Harness h;
    h.AddTable(table::INVOICE_ITEM,
               {"SERVICE_FLAG", "STOCK_CODE", "QUANTITY", "TEXT", "NET_AMOUNT", "GROSS_AMOUNT",
                "DEPT_NUMBER", "DESCRIPTION", "DISCOUNT_AMOUNT", "DELIVERY_DATE"});
    h.Prepare();
    // Record 1 of the item file yields no rows, even when all zero.
    EXPECT_EQ(h.Read(1), 0u);  // the item file's header
    std::vector<uint8_t>& r = h.Record();
    // A message line.
    PutS(r, 0, "M");
    PutS(r, 31, "Thank you for your order");
    PutD(r, 223, 0);
    PutD(r, 364, 0);
    Put16(r, 287, 12000);
    ASSERT_EQ(h.Read(2), 1u);
    h.Decode();
    EXPECT_EQ(h.Text("STOCK_CODE"), "M");
    EXPECT_TRUE(h.IsNull("QUANTITY"));
    EXPECT_TRUE(h.IsNull("TEXT"));
    EXPECT_EQ(h.Int("DEPT_NUMBER"), -1);
    EXPECT_TRUE(h.IsNull("DISCOUNT_AMOUNT"));
    EXPECT_EQ(h.Text("DESCRIPTION"), "Thank you for your order");
    // A service line: product fields NULL, its text joined from its lines.
    std::fill(r.begin(), r.end(), 0);
    Put8(r, 311, 1);
    PutS(r, 31, "Consultancy");
    // The two text lines join with CR LF after trimming. GROSS_AMOUNT is net 270 + tax 47.25 =
    // 317.25, and DISCOUNT_AMOUNT is 300 - 270 = 30.
    PutS(r, 92, "Two days on site  ");
    PutD(r, 223, 3);
    PutD(r, 356, 300);
    PutD(r, 364, 270);
    PutD(r, 372, 47.25);
    ASSERT_EQ(h.Read(3), 1u);
    h.Decode();
    EXPECT_EQ(h.Int("SERVICE_FLAG"), 1);
    EXPECT_TRUE(h.IsNull("STOCK_CODE"));
    EXPECT_TRUE(h.IsNull("QUANTITY"));
    EXPECT_TRUE(h.IsNull("DELIVERY_DATE"));
    EXPECT_EQ(h.Text("TEXT"), "Consultancy\r\nTwo days on site");
    EXPECT_DOUBLE_EQ(h.Double("GROSS_AMOUNT"), 317.25);
    EXPECT_DOUBLE_EQ(h.Double("DISCOUNT_AMOUNT"), 30);
    // A product line.
    Put8(r, 311, 0);
    PutS(r, 0, "DESK001");
    h.Read(3);
    h.Decode();
    EXPECT_EQ(h.Text("STOCK_CODE"), "DESK001");
    EXPECT_DOUBLE_EQ(h.Double("QUANTITY"), 3);
    EXPECT_TRUE(h.IsNull("TEXT"));
}

// Items of a credit note joined to their invoice read negative, through the
// link and through an equality the planner did not make a link.
TEST(DecodeRows, CreditNoteItemsJoinedToTheirInvoice) {
    Harness h;
    const uint16_t inv = h.AddTable(table::INVOICE, {"INVOICE_TYPE_CODE"});
    const uint16_t item = h.AddTable(table::INVOICE_ITEM, {"NET_AMOUNT", "QUANTITY"});
    // Links the item table to the invoice table by index. The invoice is read before the item so
    // the item decodes against the joined invoice record.
    h.s.compiled.tables[item].wLinkKind = 3;
    h.s.compiled.tables[item].wJoinTable = inv;
    h.Prepare();
    PutD(h.Record(item), 364, 80);
    PutD(h.Record(item), 223, 2);
    // With 3 at 1198 on the joined invoice, NET_AMOUNT 80 and QUANTITY 2 decode as -80 and -2.
    // With 0 they keep their signs, and items with no invoice joined read as stored.
    Put8(h.Record(inv), 1198, 3);
    h.Read(1, inv);
    ASSERT_EQ(h.Read(2, item), 1u);
    h.Decode(0, item);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT", item), -80);
    EXPECT_DOUBLE_EQ(h.Double("QUANTITY", item), -2);
    // An invoice's items keep their signs.
    Put8(h.Record(inv), 1198, 0);
    PutD(h.Record(item), 364, 80);
    h.Read(2, inv);
    h.Read(2, item);
    h.Decode(0, item);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT", item), 80);

    // Items read alone are as stored.
    Harness alone;
    alone.AddTable(table::INVOICE_ITEM, {"NET_AMOUNT"});
    alone.Prepare();
    PutD(alone.Record(), 364, 80);
    alone.Read(2);
    alone.Decode();
    EXPECT_DOUBLE_EQ(alone.Double("NET_AMOUNT"), 80);
}

TEST(DecodeRows, VatLinesOfASplit) {
    Harness h;
    h.AddTable(table::AUDIT_VAT, {"VAT_BOX", "AMOUNT", "VAT_TRAN", "VAT_TRAN_NAME",
                                  "AMOUNT_INVOICE", "AMOUNT_CREDIT", "VAT_INCLUDE"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    // A type 2 split with net 50 and tax 0 yields two VAT rows. Row 1 falls in box 6 with -50,
    // VAT_TRAN 2 named "Credit", and the -50 in the credit column and 0 in the invoice column.
    Put8(r, 0, 2);  // a sales credit at T0
    PutD(r, 119, 50);
    PutD(r, 127, 0);
    ASSERT_EQ(h.Read(1), 2u);
    h.Decode(1);
    EXPECT_EQ(h.Int("VAT_BOX"), 6);
    EXPECT_DOUBLE_EQ(h.Double("AMOUNT"), -50);
    EXPECT_EQ(h.Int("VAT_TRAN"), 2);
    EXPECT_EQ(h.Text("VAT_TRAN_NAME"), "Credit");
    EXPECT_DOUBLE_EQ(h.Double("AMOUNT_INVOICE"), 0);
    EXPECT_DOUBLE_EQ(h.Double("AMOUNT_CREDIT"), -50);
    EXPECT_EQ(h.Int("VAT_INCLUDE"), 0);  // no tax table: T0 is not in the return
    // Type 19 yields no VAT rows.
    Put8(r, 0, 19);
    EXPECT_EQ(h.Read(1), 0u);
}

TEST(DecodeRows, VatReturnBoxNames) {
    Harness h;
    h.AddTable(table::VAT_RETURN, {"VAT_BOX", "VAT_BOX_NAME"});
    h.Prepare();
    // Box 3 has a fixed name; a number with no name, such as 12, reads "Unknown box number".
    Put16(h.Record(), 0, 3);
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("VAT_BOX_NAME"), "Total VAT due (sum of boxes 1 and 2)");
    Put16(h.Record(), 0, 12);
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("VAT_BOX_NAME"), "Unknown box number");
}

// ---- related records from data files ----

class DecodeFiles : public store::testing::StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        // Builds the connection's file set from the fixture's directory, where BuildFileSet
        // returns 1 here; files written later in a test are read from the same directory.
        ASSERT_EQ(store::BuildFileSet(dbc.fileSet, dir.c_str()), 1);
    }

    // Writes a data file of the set from records of its record length.
    void WriteFile(int file, const std::vector<std::vector<uint8_t>>& records) {
        // Concatenates the records into one file written under the name that store::kFileTable
        // gives the file index, so record n is at byte (n - 1) × record length.
        std::vector<uint8_t> bytes;
        for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
        Write(store::kFileTable[file].name, bytes);
    }
    std::vector<uint8_t> Blank(int file) const {
        // A zero-filled record of the file's record length; Named copies a record with a string
        // written at an offset.
        return std::vector<uint8_t>(store::kFileTable[file].recLen, 0);
    }
    static std::vector<uint8_t> Named(std::vector<uint8_t> r, size_t off, const std::string& s) {
        PutS(r, off, s);
        return r;
    }

    DBC dbc;
};

TEST_F(DecodeFiles, NamesFromRelatedRecords) {
    // Department 1 names record 2, "Sales", with its blanks trimmed; department 0 reads "". Status
    // 0 and 1 name records 1 and 2. Numbers past the end of the files (dept 5, status 7) read "",
    // and tax 65535 gives "" while 20 gives "T20".
    WriteFile(schema::file::DEPARTM_DTA,
              {Named(Blank(19), 0, "Default"), Named(Blank(19), 0, "Sales  ")});
    WriteFile(49, {Named(Blank(49), 0, "Open"), Named(Blank(49), 0, "On hold")});
    Harness h(&dbc);
    h.AddTable(table::SALES_LEDGER, {"DEPT_NAME", "STATUS_TEXT", "DEF_TAX_CODE"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    const struct {
        uint16_t dept, status, tax;
        const char *deptName, *statusName, *code;
    } cases[] = {{1, 1, 1, "Sales", "On hold", "T1"},
                 {0, 0, 0, "", "Open", "T0"},
                 {5, 7, 65535, "", "", ""},       // records past the end
                 {1000, 99, 20, "", "", "T20"}};  // outside the rules
    for (const auto& c : cases) {
        Put16(r, 1641, c.dept);
        Put16(r, 1657, c.status);
        Put16(r, 1643, c.tax);
        h.Read(1);
        h.Decode();
        EXPECT_EQ(h.Text("DEPT_NAME"), c.deptName) << c.dept;
        EXPECT_EQ(h.Text("STATUS_TEXT"), c.statusName) << c.status;
        EXPECT_EQ(h.Text("DEF_TAX_CODE"), c.code) << c.tax;
    }
}

TEST_F(DecodeFiles, ControlAccountsAndTheSplitsHeader) {
    // Nominal accounts 1100 (debtors), 2200 (sales tax).
    WriteFile(schema::file::NOMINAL_DTA,
              {Named(Blank(10), 0, "1100    "), Named(Blank(10), 0, "2200    ")});
    // Nominal accounts are chosen by record number: the two 32-bit values 1 at offset 0 and 2 at
    // offset 8 name records "1100" and "2200", and the company rows below show those as debtors
    // and sales tax while the unset value reads "".
    std::vector<uint8_t> account = Blank(18);
    Put32(account, 0, 1);
    Put32(account, 8, 2);
    WriteFile(18, {account});
    std::vector<uint8_t> header = Blank(12);
    Put8(header, 0, 1);
    PutS(header, 1, "ABC01   ");
    PutS(header, 10, "1200    ");
    PutS(header, 19, "INV42");
    WriteFile(12, {Blank(12), header});
    Harness h(&dbc);
    h.AddTable(table::AUDIT_JOURNAL,
               {"NOMINAL_CODE", "ACCOUNT_REF", "BANK_CODE", "INV_REF", "AMOUNT"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    Put8(r, 0, 1);
    PutS(r, 1, "4000    ");
    // The split points at header record 2 of file 12; ACCOUNT_REF, BANK_CODE and INV_REF on every
    // posting come from that header. The three rows post to 1100, then the 4000 written on the
    // split, then 2200.
    Put32(r, 175, 2);
    PutD(r, 119, 10);
    PutD(r, 127, 2);
    ASSERT_EQ(h.Read(7), 3u);
    const char* codes[] = {"1100", "4000", "2200"};
    for (uint32_t p = 0; p < 3; ++p) {
        h.Decode(p);
        EXPECT_EQ(h.Text("NOMINAL_CODE"), codes[p]) << p;
        EXPECT_EQ(h.Text("ACCOUNT_REF"), "ABC01");
        EXPECT_EQ(h.Text("BANK_CODE"), "1200");
        EXPECT_EQ(h.Text("INV_REF"), "INV42");
    }
    // A bank payment posts to the header's bank; a header past the end reads empty.
    Put8(r, 0, 11);
    h.Read(7);
    h.Decode(0);
    EXPECT_EQ(h.Text("NOMINAL_CODE"), "1200");
    Put32(r, 175, 99);
    h.Read(8);
    h.Decode(0);
    EXPECT_EQ(h.Text("NOMINAL_CODE"), "");
    EXPECT_EQ(h.Text("ACCOUNT_REF"), "");

    Harness c(&dbc);
    c.AddTable(table::COMPANY, {"NOM_DEBTORS", "NOM_CREDITORS", "NOM_TAX_SALES"});
    c.Prepare();
    c.Read(1);
    c.Decode();
    EXPECT_EQ(c.Text("NOM_DEBTORS"), "1100");
    EXPECT_EQ(c.Text("NOM_CREDITORS"), "");
    EXPECT_EQ(c.Text("NOM_TAX_SALES"), "2200");
}

TEST_F(DecodeFiles, TransactionNumberAndBankName) {
    std::vector<uint8_t> split = Blank(36);
    // The header's value 2 at offset 182 picks split record 2, whose 4711 at offset 277 becomes
    // TRAN_NUMBER.
    Put32(split, 277, 4711);
    WriteFile(36, {Blank(36), split});
    // "NOMINDEX.DTA" keys the nominal codes.
    WriteFile(10, {Named(Named(Blank(10), 0, "1200    "), 9, "Bank Current Account")});
    std::vector<uint8_t> idx(13, 0);
    PutS(idx, 0, "1200    ");
    Put32(idx, 9, 1);
    WriteFile(15, {idx});
    Harness h(&dbc);
    h.AddTable(table::AUDIT_HEADER, {"TRAN_NUMBER", "BANK_NAME"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    Put32(r, 182, 2);
    PutS(r, 10, "1200    ");
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Int("TRAN_NUMBER"), 4711);
    EXPECT_EQ(h.Text("BANK_NAME"), "Bank Current Account");
    // A split number past the end gives TRAN_NUMBER 0, and a code missing from the index gives an
    // empty BANK_NAME.
    Put32(r, 182, 77);  // past the end of the splits
    PutS(r, 10, "9999    ");
    h.Read(2);
    h.Decode();
    EXPECT_EQ(h.Int("TRAN_NUMBER"), 0);
    EXPECT_EQ(h.Text("BANK_NAME"), "");
}

TEST_F(DecodeFiles, TaxAnalysisAlongTheItemChain) {
    std::vector<uint8_t> account = Blank(18);
    // The rate of tax code 1 sits at 100 + 80 × 1, the same layout as the tax code table.
    PutD(account, 100 + 80 * 1, 17.5);
    WriteFile(18, {account});
    auto item = [&](uint16_t code, double net, double tax, uint32_t next) {
        std::vector<uint8_t> r = Blank(3);
        Put16(r, 392, code);
        PutD(r, 364, net);
        PutD(r, 372, tax);
        Put32(r, 398, next);
        return r;
    };
    std::vector<uint8_t> message = item(1, 0, 0, 0);
    PutS(message, 0, "M");
    // Items 2 (17.5 %), 3 (0 %), 4 (17.5 %), then a message line; record 6
    // points at itself (a loop).
    WriteFile(3, {Blank(3), item(1, 100, 17.5, 3), item(0, 50, 0, 4), item(1, 20, 3.5, 5), message,
                  item(1, 1, 1, 6)});
    Harness h(&dbc);
    h.AddTable(table::INVOICE, {"TAX_RATE_1", "NET_AMOUNT_1", "TAX_AMOUNT_1", "TAX_RATE_2",
                                "NET_AMOUNT_2", "NET_AMOUNT_3", "INVOICE_NET"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    Put32(r, 1331, 2);
    h.Read(1);
    h.Decode();
    EXPECT_DOUBLE_EQ(h.Double("TAX_RATE_1"), 17.5);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT_1"), 120);
    EXPECT_DOUBLE_EQ(h.Double("TAX_AMOUNT_1"), 21);
    EXPECT_DOUBLE_EQ(h.Double("TAX_RATE_2"), 0);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT_2"), 50);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT_3"), 0);
    // A credit note's analysis is negative.
    Put8(r, 1198, 4);
    h.Read(1);
    h.Decode();
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT_1"), -120);
    // A looping chain ends.
    Put32(r, 1331, 6);
    Put8(r, 1198, 0);
    h.Read(1);
    h.Decode();
    EXPECT_GT(h.Double("NET_AMOUNT_1"), 0);
    // A first item past the end of the file: an empty analysis.
    Put32(r, 1331, 500);
    h.Read(1);
    h.Decode();
    EXPECT_DOUBLE_EQ(h.Double("TAX_RATE_1"), 0);
    EXPECT_DOUBLE_EQ(h.Double("NET_AMOUNT_1"), 0);
}

TEST_F(DecodeFiles, AgingOfHeadersAndSplitsWithAnAsAtDate) {
    std::vector<uint8_t> setup = Blank(0);
    // The setup record holds two sets of four 16-bit values, 30, 60, 90 and 120, at 712 and 854.
    Put8(setup, 0, 11);
    for (size_t i = 0; i < 4; ++i) Put16(setup, 712 + 2 * i, uint16_t(30 * (i + 1)));
    for (size_t i = 0; i < 4; ++i) Put16(setup, 854 + 2 * i, uint16_t(30 * (i + 1)));
    WriteFile(0, {setup});
    // Split 1 of the invoice has two allocations: 30 on day 1000, 20 on day 1010.
    auto usage = [&](uint16_t date, double amount, uint32_t next) {
        std::vector<uint8_t> u = Blank(37);
        Put16(u, 104, date);
        PutD(u, 106, amount);
        PutD(u, 114, amount * 2);
        Put32(u, 146, next);
        return u;
    };
    // The split's usage chain starts at record 1 (split offset 187). It runs 30 on day 1000 then
    // 20 on day 1010 and ends at next 0; record 3 is never reached.
    WriteFile(37, {usage(1000, 30, 2), usage(1010, 20, 0), usage(900, 5, 3)});
    std::vector<uint8_t> split = Blank(36);
    Put8(split, 0, 1);
    Put16(split, 107, 950);
    PutD(split, 119, 100);
    PutD(split, 127, 17.5);
    PutD(split, 135, 50);
    Put32(split, 187, 1);
    WriteFile(36, {split});

    Harness h(&dbc);
    h.s.options.reportToDate = 1020;
    h.AddTable(table::AUDIT_HEADER, {"AGED_BALANCE", "AGED_30", "AGED_60", "AGED_CURRENT"});
    h.Prepare();
    std::vector<uint8_t>& r = h.Record();
    Put8(r, 0, 1);
    Put16(r, 126, 950);
    PutD(r, 130, 100);
    PutD(r, 138, 17.5);
    PutD(r, 146, 50);
    Put32(r, 182, 1);
    h.Read(1);
    h.Decode();
    // Balance is gross 100 + 17.5 minus paid 50 = 67.5. Dated 950 and reported to 1020, it is 70
    // days old, so it lands in AGED_60 and AGED_30 stays 0.
    EXPECT_DOUBLE_EQ(h.Double("AGED_BALANCE"), 67.5);
    EXPECT_DOUBLE_EQ(h.Double("AGED_60"), 67.5);  // 70 days old
    EXPECT_DOUBLE_EQ(h.Double("AGED_30"), 0);

    // As at day 1005 only the first allocation counts.
    Harness a(&dbc);
    a.s.options.reportToDate = 1020;
    a.s.options.reportAsAtDate = 1005;
    a.AddTable(table::AUDIT_HEADER, {"AGED_BALANCE", "FOREIGN_AGED_BALANCE"});
    a.Prepare();
    // Copies the header bytes written through h, since each harness has its own record.
    a.Record() = r;
    a.Read(1);
    a.Decode();
    // As at day 1005 only the allocation of 30 on day 1000 counts: 117.5 - 30 = 87.5, instead of
    // the stored paid 50.
    EXPECT_DOUBLE_EQ(a.Double("AGED_BALANCE"), 87.5);
    Harness sa(&dbc);
    sa.s.options.reportToDate = 1020;
    sa.s.options.reportAsAtDate = 1005;
    sa.AddTable(table::AUDIT_SPLIT, {"AGED_BALANCE", "AGED_CUM_CURRENT", "OUTSTANDING"});
    sa.Prepare();
    sa.Record() = split;
    sa.Read(1);
    sa.Decode();
    EXPECT_DOUBLE_EQ(sa.Double("AGED_BALANCE"), 87.5);
    EXPECT_DOUBLE_EQ(sa.Double("AGED_CUM_CURRENT"), 87.5);
    // OUTSTANDING ignores the as-at date and stays 100 + 17.5 - 50 = 67.5.
    EXPECT_DOUBLE_EQ(sa.Double("OUTSTANDING"), 67.5);
    // A usage chain that loops ends.
    WriteFile(37, {usage(1000, 30, 2), usage(1010, 20, 1)});
    sa.Read(1);
    sa.Decode();
    EXPECT_DOUBLE_EQ(sa.Double("AGED_BALANCE"), 87.5);
}

TEST_F(DecodeFiles, StockLookupsAndMakeUp) {
    // Stock records carry the code at 0, the description at 31 and the quantity in stock at 3687;
    // the kit needs 4 legs and 1 top.
    auto stock = [&](const std::string& code, const std::string& desc, double inStock) {
        std::vector<uint8_t> r = Blank(4);
        PutS(r, 0, code);
        PutS(r, 31, desc);
        PutD(r, 3687, inStock);
        return r;
    };
    std::vector<uint8_t> kit = stock("KIT", "Desk kit", 0);
    PutS(kit, 153, "LEG");
    PutS(kit, 184, "TOP");
    PutD(kit, 1310, 4);
    PutD(kit, 1318, 1);
    WriteFile(4, {stock("LEG", "Desk leg", 10), stock("TOP", "Desk top", 5), kit});
    auto key = [](const std::string& code, uint32_t rec) {
        // An index key is the code padded with blanks to 30 bytes, a 0 byte, then the 32-bit stock
        // record number at 31.
        std::vector<uint8_t> k(35, ' ');
        std::memcpy(k.data(), code.data(), code.size());
        k[30] = 0;
        std::memcpy(&k[31], &rec, 4);
        return k;
    };
    WriteFile(5, {key("KIT", 3), key("LEG", 1), key("TOP", 2)});
    Harness h(&dbc);
    h.AddTable(table::STOCK, {"QTY_MAKEUP"});
    h.Prepare();
    h.Record() = kit;
    h.Read(3);
    h.Decode();
    // The make-up quantity is the lowest of 10 / 4 = 2.5 and 5 / 1 = 5, counted in whole kits: 2.
    EXPECT_DOUBLE_EQ(h.Double("QTY_MAKEUP"), 2);  // 10 legs make two desks

    Harness i(&dbc);
    i.AddTable(table::INVOICE_ITEM, {"DESCRIPTION"});
    i.Prepare();
    PutS(i.Record(), 0, "TOP");
    PutS(i.Record(), 31, "Typed on the line");
    i.Read(2);
    i.Decode();
    // A stock code found through the index gives the stock description, "Desk top", over the text
    // typed on the line; "NONE" is not found, so the typed text stays.
    EXPECT_EQ(i.Text("DESCRIPTION"), "Desk top");
    std::memcpy(&i.Record()[0], "NONE", 4);
    i.Read(3);
    i.Decode();
    EXPECT_EQ(i.Text("DESCRIPTION"), "Typed on the line");
}

TEST_F(DecodeFiles, ContactMemo) {
    // Record 2 holds the length 10, records 3 to 5 the text.
    std::vector<std::vector<uint8_t>> memo = {{0, 0, 0, 0}, {10, 0, 0, 0}};
    const std::string text = "Call back!";
    for (size_t i = 0; i < 12; i += 4) {
        std::vector<uint8_t> w(4, 0);
        for (size_t k = 0; k < 4 && i + k < text.size(); ++k) w[k] = uint8_t(text[i + k]);
        memo.push_back(w);
    }
    WriteFile(41, memo);
    Harness h(&dbc);
    h.AddTable(table::SALES_CONTACT, {"DETAILS"});
    h.Prepare();
    Put32(h.Record(), 109, 2);
    h.Read(1);
    h.Decode();
    EXPECT_EQ(h.Text("DETAILS"), "Call back!");
    // A memo pointer of 0, or one past the end of the file (40), gives empty DETAILS.
    Put32(h.Record(), 109, 0);
    h.Read(2);
    h.Decode();
    EXPECT_EQ(h.Text("DETAILS"), "");
    Put32(h.Record(), 109, 40);  // past the end
    h.Read(3);
    h.Decode();
    EXPECT_EQ(h.Text("DETAILS"), "");
}

}  // namespace
