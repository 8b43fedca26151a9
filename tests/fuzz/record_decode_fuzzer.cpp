// Fuzz target: the bytes of a record, whatever they are, decode into a row of
// its table (or into no row, or a bounded number of rows) without a crash or
// a read outside the record and the buffers decoding owns; every value then
// converts to the client's text, number and date forms.
//
// One statement per table (SELECT * FROM <table>) and a few joins whose
// decoding looks at the master's record are prepared and bound once on a
// small generated company, with their data files held as an execution holds
// them. An input picks a statement and a record number and supplies the
// records' bytes; related records are looked up in the company's real files.
//
// Input: byte 0 picks the statement, bytes 1-4 the record number (little-
// endian), the rest the records of the statement's tables in turn (each the
// table's record length; missing bytes are zero, a short input repeats).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "driver/call_frame.h"
#include "driver/statement.h"
#include "exec/evaluate.h"
#include "exec/scan.h"
#include "sql/compiler.h"
#include "tests/fuzz/fuzz_company.h"
#include "value/convert.h"

namespace {

// Rows one record may yield at most (a tax-code table of 100 entries).
constexpr uint32_t kMaxRowsPerRecord = 100;

const char* const kJoins[] = {
    "SELECT * FROM INVOICE I, INVOICE_ITEM T WHERE I.INVOICE_NUMBER = T.INVOICE_NUMBER",
    "SELECT * FROM AUDIT_HEADER H, AUDIT_SPLIT S WHERE H.HEADER_NUMBER = S.HEADER_NUMBER",
    "SELECT * FROM AUDIT_HEADER H, AUDIT_JOURNAL J WHERE H.HEADER_NUMBER = J.HEADER_NUMBER",
    "SELECT * FROM AUDIT_HEADER H, AUDIT_VAT V WHERE H.HEADER_NUMBER = V.HEADER_NUMBER",
    "SELECT * FROM CAT_TITLE T, CATEGORY C WHERE T.CHART = C.CHART AND T.CATEGORY = C.CATEGORY",
    "SELECT * FROM STOCK S, STOCK_COMP C WHERE S.STOCK_CODE = C.ASSEMBLY_CODE",
};

struct Target {
    std::vector<vantor::STMT*> stmts;

    Target() {
        vantor::fuzz::Company* c = vantor::fuzz::GetCompany();
        if (c == nullptr) {
            std::fprintf(stderr, "record_decode fuzzer: no company\n");
            std::abort();
        }
        std::vector<std::string> texts;
        for (const vantor::TABLEDEF& t : c->dbc.tables)
            if (t.name != nullptr) texts.push_back(std::string("SELECT * FROM ") + t.name);
        for (const char* j : kJoins) texts.push_back(j);
        for (const std::string& text : texts) {
            vantor::STMT* s = vantor::AllocStatement(&c->dbc);
            if (s == nullptr) std::abort();
            SQLRETURN rc = vantor::RunStmt(s, [&](vantor::STMT* st) -> SQLRETURN {
                if (vantor::PrepareStatement(st, text.c_str(), SQL_NTS) != SQL_SUCCESS)
                    return SQL_ERROR;
                if (vantor::exec::LockDataPointer(st) < 0) return SQL_ERROR;
                if (vantor::exec::OpenStatementFiles(st) < 0) return SQL_ERROR;
                return SQL_SUCCESS;
            });
            if (rc != SQL_SUCCESS) {
                std::fprintf(stderr, "record_decode fuzzer: cannot bind \"%s\" (error %u)\n",
                             text.c_str(), unsigned(s->wError));
                std::abort();
            }
            stmts.push_back(s);
        }
    }
};

// ODBC 3 client types that ODBC 2 headers leave out; clients ask for them.
constexpr SQLSMALLINT kCSBigInt = -25, kCUBigInt = -27, kCWChar = -8;

// Every client type a value may be asked for.
const SQLSMALLINT kClientTypes[] = {
    SQL_C_CHAR,     SQL_C_BINARY, SQL_C_BIT,    SQL_C_TINYINT,   SQL_C_STINYINT,
    SQL_C_UTINYINT, SQL_C_SHORT,  SQL_C_SSHORT, SQL_C_USHORT,    SQL_C_LONG,
    SQL_C_SLONG,    SQL_C_ULONG,  kCSBigInt,    kCUBigInt,       SQL_C_FLOAT,
    SQL_C_DOUBLE,   SQL_C_DATE,   SQL_C_TIME,   SQL_C_TIMESTAMP, kCWChar,
};

void ConvertSlot(const vantor::sql::ColumnSlot& slot) {
    using namespace vantor::exec;
    ValueView v;
    v.sqlType = slot.column->sqlType;
    v.length = slot.column->size;
    v.data = slot.lpValue;
    v.indicator = slot.indicator;
    if (slot.indicator != SQL_NULL_DATA && slot.indicator < 0) {
        std::fprintf(stderr, "record_decode fuzzer: indicator %d on %s\n", slot.indicator,
                     slot.column->name);
        std::abort();
    }
    alignas(16) uint8_t out[600];
    for (SQLSMALLINT cType : kClientTypes) {
        SQLLEN len = 0;
        ConvertToClient(v, cType, out, sizeof out, &len);
    }
    // Text into a buffer too small for it, as clients read long values.
    SQLLEN len = 0;
    ConvertToClient(v, SQL_C_CHAR, out, 3, &len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Target* t = new Target;
    if (size < 5) return 0;
    vantor::STMT* s = t->stmts[data[0] % t->stmts.size()];
    uint32_t recno;
    std::memcpy(&recno, data + 1, 4);
    if (recno == 0) recno = 1;
    const uint8_t* bytes = data + 5;
    const size_t n = size - 5;
    size_t at = 0;
    vantor::exec::Runtime& run = s->exec.run;
    for (size_t ti = 0; ti < run.tables.size(); ++ti) {
        vantor::exec::TableScan& ts = run.tables[ti];
        for (uint8_t& b : ts.record) b = n == 0 ? 0 : bytes[at++ % n];
        ts.dwRecord = recno + static_cast<uint32_t>(ti);
        ts.fNullRow = 0;
        const uint32_t rows = vantor::decode::RowsInRecord(*s, static_cast<uint16_t>(ti));
        if (rows > kMaxRowsPerRecord) {
            std::fprintf(stderr, "record_decode fuzzer: %u rows from one record\n", rows);
            std::abort();
        }
        ts.dwSubRows = rows;
        for (uint32_t r = 0; r < rows; ++r) {
            ts.dwSubRow = r;
            vantor::decode::DecodeTable(*s, static_cast<uint16_t>(ti));
            for (uint16_t slot : ts.slots) ConvertSlot(s->compiled.slots[slot]);
        }
        // The next table of a join sees this one positioned on its last row.
        if (rows > 0) ts.dwSubRow = rows - 1;
    }
    return 0;
}
