// Fuzz target: arbitrary bytes read as an index file. Searches and walks end
// within the index's entries whatever the keys and record numbers hold (keys
// out of order, record numbers past the data file, high keys anywhere, a
// trailing partial entry), and queries that walk or look up a company's index
// replaced by those bytes end in rows or an error.
//
// Input, byte 0 below 0xC0 (the index operations on their own): byte 0 the
// key type (mod 5; 4 is a type no file uses), byte 1 the record length
// (1 to 48), byte 2 bit 0 the duplicate-keys flag; then the wanted key
// (record length - 4 bytes) and the file's bytes.
// Byte 0 from 0xC0 on: byte 1 picks one of the company's indexes, the rest
// becomes that index file, and the queries that read it run and fetch.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/call_frame.h"
#include "driver/statement.h"
#include "exec/describe.h"
#include "exec/execute.h"
#include "exec/fetch.h"
#include "sql/compiler.h"
#include "store/datafile.h"
#include "store/index.h"
#include "tests/fuzz/fuzz_company.h"

namespace {

namespace store = vantor::store;

struct IndexQueries {
    const char* file;
    std::vector<const char*> queries;
};

// A company index and the statements that read it.
const IndexQueries kIndexes[] = {
    {"SALINDEX.DTA",
     {"SELECT ACCOUNT_REF, NAME, BALANCE FROM SALES_LEDGER",
      "SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF = 'a1'",
      "SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF LIKE 'B%'",
      "SELECT NAME FROM SALES_LEDGER WHERE ACCOUNT_REF IN ('A', 'zzz', 'C1', 'ABC01')",
      "SELECT S.NAME, H.TYPE FROM SALES_LEDGER S, AUDIT_HEADER H "
      "WHERE S.ACCOUNT_REF = H.ACCOUNT_REF AND S.ACCOUNT_REF >= 'M'"}},
    {"INVINDEX.DTA",
     {"SELECT INVOICE_NUMBER, INVOICE_TYPE FROM INVOICE",
      "SELECT INVOICE_NUMBER FROM INVOICE WHERE INVOICE_NUMBER = 5",
      "SELECT INVOICE_NUMBER FROM INVOICE WHERE INVOICE_NUMBER IN (1, 2, 3, 10, 99)",
      "SELECT T.INVOICE_NUMBER, T.NET_AMOUNT FROM INVOICE_ITEM T"}},
    {"SPLITIDX.DTA",
     {"SELECT TRAN_NUMBER FROM AUDIT_SPLIT WHERE TRAN_NUMBER = 40",
      "SELECT TRAN_NUMBER FROM AUDIT_SPLIT WHERE TRAN_NUMBER IN (1, 7, 400, 401)",
      "SELECT COUNT(*) FROM AUDIT_SPLIT"}},
    {"NOMINDEX.DTA",
     {"SELECT ACCOUNT_REF, NAME FROM NOMINAL_LEDGER",
      "SELECT HEADER_NUMBER, BANK_NAME FROM AUDIT_HEADER",
      "SELECT NOM_DEBTORS, NOM_CREDITORS FROM COMPANY"}},
    {"BNKINDEX.DTA",
     {"SELECT ACCOUNT_REF, NAME FROM BANK WHERE ACCOUNT_REF = '1200'",
      "SELECT ACCOUNT_REF FROM BANK"}},
    {"STKINDEX.DTA",
     {"SELECT STOCK_CODE FROM STOCK WHERE STOCK_CODE LIKE 'x%'",
      "SELECT ASSEMBLY_CODE, COMPONENT_CODE FROM STOCK_COMP",
      "SELECT T.STOCK_CODE, T.DESCRIPTION FROM INVOICE_ITEM T"}},
    {"CONTINDA.DTA",
     {"SELECT * FROM SALES_CONTACT WHERE ACCOUNT_REF = 'A1'", "SELECT * FROM PURCHASE_CONTACT"}},
    {"PRICEIDX.DTA", {"SELECT * FROM PRICE WHERE TYPE = 'S'", "SELECT * FROM PRICE"}},
};

struct Target {
    vantor::fuzz::Company* company = nullptr;
    vantor::STMT* stmt = nullptr;
    std::string scratch;
    std::vector<std::string> originals;  // each index's bytes as generated

    Target() {
        company = vantor::fuzz::GetCompany();
        if (company == nullptr) {
            std::fprintf(stderr, "index_file fuzzer: no company\n");
            std::abort();
        }
        stmt = vantor::AllocStatement(&company->dbc);
        if (stmt == nullptr) std::abort();
        scratch = company->root + "/tmp/index.bin";
        for (const IndexQueries& q : kIndexes) originals.push_back(Slurp(Path(q.file)));
    }

    std::string Path(const char* file) const { return company->dataDir + "/" + file; }

    static std::string Slurp(const std::string& path) {
        std::string out;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return out;
        char buf[65536];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        ::close(fd);
        return out;
    }
};

void WriteFile(const std::string& path, const void* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size != 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);
}

[[noreturn]] void Fail(const char* what, uint32_t a, uint32_t b) {
    std::fprintf(stderr, "index_file fuzzer: %s (%u, %u)\n", what, a, b);
    std::abort();
}

// Walks on from the current position: every step moves forward, and the walk
// ends within the index's entries.
void WalkOn(store::DATAFILE* idx, uint32_t start, uint32_t count, std::vector<uint8_t>& key) {
    uint32_t pos = start;
    uint32_t steps = 0;
    for (;;) {
        uint32_t next = 0;
        const uint32_t r = store::NextKey(idx, key.data(), &next);
        if (r == 0 && next == 0) return;
        if (next <= pos || next > count) Fail("walk out of order", pos, next);
        if (++steps > count) Fail("walk longer than the index", steps, count);
        pos = next;
    }
}

void IndexOperations(Target& t, const uint8_t* data, size_t size) {
    if (size < 3) return;
    store::DATAFILE idx;
    store::InitialiseFile(&idx);
    idx.bKeyType = static_cast<uint8_t>(data[0] % 5);
    const uint32_t recLen = 1 + data[1] % 48;
    store::SetRecordLength(&idx, recLen);
    idx.fDupKeys = data[2] & 1;
    data += 3, size -= 3;
    const size_t width = recLen > 4 ? recLen - 4 : 1;
    std::vector<uint8_t> wanted(width, 0);
    const size_t take = std::min(width, size);
    std::memcpy(wanted.data(), data, take);
    data += take, size -= take;
    WriteFile(t.scratch, data, size);
    store::SetFileName(&idx, t.scratch.c_str());
    const uint32_t count = static_cast<uint32_t>(size / recLen);
    if (store::RecordCount(&idx) != count) Fail("record count", store::RecordCount(&idx), count);

    std::vector<uint8_t> key = wanted;
    std::vector<uint8_t> record(recLen + 8, 0);
    uint32_t n = 0, pos = 0;
    const uint32_t found = store::SearchIndex(&idx, &n, key.data(), record.data(), &pos);
    if (found != 0 && (found > count || store::CompareKeys(&idx, wanted.data(), key.data()) != 0))
        Fail("search found a wrong entry", found, count);
    if (found == 0 && recLen > 4 && count > 0 && (pos < 1 || pos > count + 1))
        Fail("insertion position", pos, count);

    key = wanted;
    store::FindKey(&idx, key.data(), &pos);
    if (idx.dwCurPos > count) Fail("position after FindKey", idx.dwCurPos, count);
    WalkOn(&idx, idx.dwCurPos, count, key);

    key = wanted;
    store::FindKeyAtOrAfter(&idx, key.data(), &pos);
    if (idx.dwCurPos > count) Fail("position after FindKeyAtOrAfter", idx.dwCurPos, count);
    WalkOn(&idx, idx.dwCurPos, count, key);

    std::fill(key.begin(), key.end(), 0);
    store::FindKeyAtOrAfter(&idx, key.data(), &pos);
    WalkOn(&idx, idx.dwCurPos, count, key);
    store::InitialiseFile(&idx);
}

void RunQueries(Target& t, const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t which = data[1] % (sizeof kIndexes / sizeof kIndexes[0]);
    const IndexQueries& q = kIndexes[which];
    const std::string path = t.Path(q.file);
    WriteFile(path, data + 2, size - 2);
    vantor::STMT* s = t.stmt;
    using vantor::RunStmt;
    for (const char* text : q.queries) {
        SQLRETURN rc = RunStmt(
            s, [&](vantor::STMT* st) { return vantor::PrepareStatement(st, text, SQL_NTS); });
        if (rc != SQL_SUCCESS) Fail("a query of the index does not prepare", unsigned(which), 0);
        rc = RunStmt(s, [](vantor::STMT* st) { return vantor::exec::Execute(st); });
        int rows = 0;
        while (SQL_SUCCEEDED(rc) && rows < 100000 && SQL_SUCCEEDED(RunStmt(s, [](vantor::STMT* st) {
                   return vantor::exec::Fetch(st);
               }))) {
            char buf[64];
            SQLLEN len = 0;
            RunStmt(s, [&](vantor::STMT* st) {
                return vantor::exec::GetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &len);
            });
            ++rows;
        }
        vantor::CloseStatement(s);
    }
    const std::string& original = t.originals[which];
    WriteFile(path, original.data(), original.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Target* t = new Target;
    if (size == 0 || size > 1 << 16) return 0;
    if (data[0] >= 0xC0)
        RunQueries(*t, data, size);
    else
        IndexOperations(*t, data, size);
    return 0;
}
