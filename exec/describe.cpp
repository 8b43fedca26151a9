// Column descriptions, row count and SQLMoreResults.
//
// Result columns beyond the visible ones carry hidden ORDER BY and GROUP BY
// keys: SQLNumResultCols counts only the visible ones, while SQLDescribeCol
// and SQLColAttributes answer for every result column.

#include "exec/describe.h"

#include "base/string_return.h"
#include "base/trace.h"
#include "base/type_table.h"
#include "schema/dictionary.h"

namespace vantor::exec {

namespace {

bool ApiTraced() {
    return trace::On(trace::Family::API);
}

// Writes the closing brace of the trace entry each function opens, then passes rc through
// unchanged so any return code can be wrapped.
SQLRETURN Succeed(SQLRETURN rc) {
    if (ApiTraced()) trace::Write(" }");
    return rc;
}

// The SQL_COLUMN_* fields whose numbers ODBC 3 gave no descriptor field of
// its own (the others are the SQL_DESC_* fields of the same number).
bool IsOdbc2OnlyField(SQLUSMALLINT field) {
    // Used only by ColAttribute's routing: a true result sends the field to ColAttributes for ODBC
    // 3 applications too.
    switch (field) {
        case SQL_COLUMN_COUNT:
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LENGTH:
        case SQL_COLUMN_PRECISION:
        case SQL_COLUMN_SCALE:
        case SQL_COLUMN_NULLABLE:
            return true;
        default:
            return false;
    }
}

}  // namespace

SQLRETURN NumResultCols(STMT* s, SQLSMALLINT* pccol) {
    const uint16_t visible = s->compiled.wVisibleCols;
    if (ApiTraced()) trace::Printf("\r\n{SQLNumResultCols %04x", unsigned(visible));
    // A null output pointer fails through SetError without writing the trace's closing brace.
    if (pccol == nullptr) return SetError(s, Err::NullPointer);
    *pccol = static_cast<SQLSMALLINT>(visible);
    return Succeed(SQL_SUCCESS);
}

SQLRETURN DescribeCol(STMT* s, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                      SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                      SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable, CharacterTypes types) {
    if (ApiTraced()) trace::Printf("\r\n{SQLDescribeCol %04x, ", unsigned(icol));
    const sql::CompiledStatement& cs = s->compiled;
    // Column numbers are 1-based and checked against all result columns, hidden ones included; 0
    // and numbers past the end fail.
    if (icol < 1 || icol > cs.resultCols.size()) return SetError(s, Err::BadColumnNumber);
    const sql::ValueRef& c = cs.resultCols[icol - 1];
    // The stored type is first mapped for the application's ODBC version, then adjusted for the
    // character types the caller is told about.
    if (pfSqlType) *pfSqlType = ReportedType(ClientSqlType(c.fSqlType, IsOdbc3(s)), types);
    if (pcbColDef)
        *pcbColDef = static_cast<SQLULEN>(DescribeSizes(c.fSqlType, c.cbLength, types).precision);
    if (pibScale) *pibScale = static_cast<SQLSMALLINT>(c.wScale);
    if (pfNullable) *pfNullable = static_cast<SQLSMALLINT>(c.fNullable);
    // ReturnString reports truncation by returning true; every other output is already written, so
    // the caller still gets them along with the truncation error.
    if (ReturnString(c.szName, szColName, cbColNameMax, pcbColName))
        return Succeed(SetError(s, Err::DataTruncated));
    return Succeed(SQL_SUCCESS);
}

SQLRETURN ColAttributes(STMT* s, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                        SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc,
                        CharacterTypes types) {
    if (ApiTraced())
        trace::Printf("\r\n{SQLColAttributes, Col=%04x, Attr=%04x", unsigned(icol),
                      unsigned(fDescType));
    const sql::CompiledStatement& cs = s->compiled;
    // A null pfDesc skips the write and still succeeds.
    auto number = [pfDesc](SQLLEN n) {
        if (pfDesc) *pfDesc = n;
        return Succeed(SQL_SUCCESS);
    };
    auto text = [&](const char* t) {
        if (ReturnString(t, rgbDesc, cbDescMax, pcbDesc))
            return Succeed(SetError(s, Err::DataTruncated));
        return Succeed(SQL_SUCCESS);
    };
    // Answered before the column number is checked, so any icol, even 0, gets the visible column
    // count.
    if (fDescType == SQL_COLUMN_COUNT) return number(cs.wVisibleCols);
    if (icol < 1 || icol > cs.resultCols.size()) return SetError(s, Err::BadColumnNumber);
    const sql::ValueRef& c = cs.resultCols[icol - 1];
    const ColumnSizes sizes = DescribeSizes(c.fSqlType, c.cbLength, types);
    switch (fDescType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LABEL:
            return text(c.szName);
        case SQL_COLUMN_TYPE:
            // Unlike DescribeCol, the stored type is not passed through ClientSqlType here.
            return number(ReportedType(c.fSqlType, types));
        case SQL_COLUMN_LENGTH:
            return number(sizes.length);
        case SQL_COLUMN_PRECISION:
            return number(sizes.precision);
        case SQL_COLUMN_SCALE:
            return number(c.wScale);
        case SQL_COLUMN_DISPLAY_SIZE:
            return number(sizes.displaySize);
        case SQL_COLUMN_NULLABLE:
            return number(c.fNullable);
        case SQL_COLUMN_UNSIGNED:
            // Only CHAR and VARCHAR are reported as unsigned; every numeric type gets 0.
            return number(c.fSqlType == SQL_CHAR || c.fSqlType == SQL_VARCHAR ? 1 : 0);
        case SQL_COLUMN_MONEY:
        case SQL_COLUMN_AUTO_INCREMENT:
        case SQL_COLUMN_CASE_SENSITIVE:
            return number(0);
        case SQL_COLUMN_UPDATABLE:
            return number(1);
        case SQL_COLUMN_SEARCHABLE:
            return number(3);
        case SQL_COLUMN_TYPE_NAME: {
            const TypeInfo* t = FindType(c.fSqlType);
            // A type missing from the type table yields an empty name, not an error.
            return text(t ? t->szName : "");
        }
        case SQL_COLUMN_TABLE_NAME:
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
            return text("");
        default:
            // Unknown attributes fail as DriverNotCapable here, while ColAttribute answers unknown
            // fields with OptionOutOfRange.
            return SetError(s, Err::DriverNotCapable);
    }
}

// The SQL_COLUMN_* entries also cover the SQL_DESC_* fields that share their numbers, such as the
// label and the type, table, schema and catalog names.
bool IsTextColAttribute(SQLUSMALLINT fDescType) {
    switch (fDescType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LABEL:
        case SQL_COLUMN_TYPE_NAME:
        case SQL_COLUMN_TABLE_NAME:
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
        case SQL_DESC_NAME:
        case SQL_DESC_BASE_COLUMN_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
        case SQL_DESC_LITERAL_PREFIX:
        case SQL_DESC_LITERAL_SUFFIX:
        case SQL_DESC_LOCAL_TYPE_NAME:
            return true;
        default:
            return false;
    }
}

SQLRETURN ColAttribute(STMT* s, SQLUSMALLINT icol, SQLUSMALLINT field, SQLPOINTER charAttr,
                       SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr, SQLLEN* numAttr,
                       CharacterTypes types) {
    if (ApiTraced())
        trace::Printf("\r\n{SQLColAttribute, Col=%04x, Field=%04x", unsigned(icol),
                      unsigned(field));
    const sql::CompiledStatement& cs = s->compiled;
    auto number = [numAttr](SQLLEN n) {
        if (numAttr) *numAttr = n;
        return Succeed(SQL_SUCCESS);
    };
    auto text = [&](const char* t) {
        // A null text pointer is sent as an empty string, so ReturnString always gets a string.
        if (ReturnString(t != nullptr ? t : "", charAttr, cbCharAttrMax, pcbCharAttr))
            return Succeed(SetError(s, Err::DataTruncated));
        return Succeed(SQL_SUCCESS);
    };
    // The ODBC 2 fields SQLColAttribute keeps (and every field, for an ODBC 2
    // application) are SQLColAttributes' answers.
    const bool odbc3 = IsOdbc3(s);
    // Fields below SQL_DESC_COUNT share their numbers with ODBC 2 attributes; from an ODBC 3
    // application, field 2 is therefore answered below as SQL_DESC_CONCISE_TYPE rather than as
    // SQL_COLUMN_TYPE.
    if (field < SQL_DESC_COUNT && (!odbc3 || IsOdbc2OnlyField(field)))
        return ColAttributes(s, icol, field, charAttr, cbCharAttrMax, pcbCharAttr, numAttr, types);
    // Like SQL_COLUMN_COUNT, answered before the column number is checked.
    if (field == SQL_DESC_COUNT) return number(cs.wVisibleCols);
    if (icol < 1 || icol > cs.resultCols.size()) return SetError(s, Err::BadColumnNumber);
    const sql::ValueRef& c = cs.resultCols[icol - 1];
    const ColumnSizes sizes = DescribeSizes(c.fSqlType, c.cbLength, types);
    // May be null; only the type-name field uses it, and it checks first.
    const TypeInfo* type = FindType(c.fSqlType);
    // A column read straight from the one table of the statement names it.
    const bool plainColumn = c.wKind == sql::VAL_COLAGG || c.wKind == sql::VAL_FIELD;
    // Computed before the switch for every field; any other kind of value, or a statement over
    // several tables, gets an empty name.
    const std::string baseTable =
        plainColumn && cs.tables.size() == 1 && cs.tables[0].table != nullptr
            ? schema::ClientName(cs.tables[0].table->name, s->lpDbc->cSeparator)
            : std::string();
    switch (field) {
        case SQL_DESC_NAME:
        case SQL_DESC_LABEL:
        case SQL_DESC_BASE_COLUMN_NAME:
            return text(c.szName);
        case SQL_DESC_UNNAMED:
            // A result column with an empty name counts as unnamed.
            return number(c.szName[0] != '\0' ? SQL_NAMED : SQL_UNNAMED);
        case SQL_DESC_CONCISE_TYPE:
            // The concise type uses the same mapping as DescribeCol, so both report one code for a
            // column.
            return number(ReportedType(ClientSqlType(c.fSqlType, odbc3), types));
        case SQL_DESC_TYPE:
            // For ODBC 3 the verbose form of the type is reported; ODBC 2 applications get the
            // stored type.
            return number(ReportedType(odbc3 ? VerboseSqlType(c.fSqlType) : c.fSqlType, types));
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return number(DateTimeSubcode(c.fSqlType));
        case SQL_DESC_LENGTH:
            return number(sizes.precision);
        case SQL_DESC_OCTET_LENGTH:
            return number(OctetLength(c.fSqlType, sizes));
        case SQL_DESC_PRECISION:
            // Date and time values have no fractions of a second.
            return number(DateTimeSubcode(c.fSqlType) != 0 ? 0 : sizes.precision);
        case SQL_DESC_SCALE:
            return number(c.wScale);
        case SQL_DESC_DISPLAY_SIZE:
            return number(sizes.displaySize);
        case SQL_DESC_NULLABLE:
            return number(c.fNullable);
        case SQL_DESC_UNSIGNED:
            return number(IsNumericType(c.fSqlType) ? SQL_FALSE : SQL_TRUE);
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_AUTO_UNIQUE_VALUE:
        case SQL_DESC_CASE_SENSITIVE:  // texts compare without regard to case
            return number(SQL_FALSE);
        case SQL_DESC_UPDATABLE:
            return number(SQL_ATTR_READONLY);
        case SQL_DESC_SEARCHABLE:
            // Searchability depends on the type here, unlike ColAttributes, which reports 3 for
            // every column.
            return number(Searchability(c.fSqlType));
        case SQL_DESC_TYPE_NAME:
            return text(type != nullptr ? type->szName : "");
        case SQL_DESC_LOCAL_TYPE_NAME:
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_CATALOG_NAME:
            return text("");
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
            // baseTable lives until the function returns, so its c_str pointer stays valid while
            // ReturnString copies it.
            return text(baseTable.c_str());
        case SQL_DESC_LITERAL_PREFIX:
        case SQL_DESC_LITERAL_SUFFIX:
            return text(LiteralQuote(c.fSqlType));
        case SQL_DESC_NUM_PREC_RADIX:
            // Numeric types give a radix of 10 and every other type 0.
            return number(IsNumericType(c.fSqlType) ? 10 : 0);
        default:
            return SetError(s, Err::OptionOutOfRange);
    }
}

SQLRETURN RowCount(STMT* s, SQLLEN* pcrow) {
    const bool traced = ApiTraced();
    if (traced) trace::Write("\r\n{SQLNumRowCount ");
    if (pcrow == nullptr) return SetError(s, Err::NullPointer);
    // The count is kept as 32 unsigned bits; the trace shows its high and low halves, e.g. 70000
    // as 0001:1170.
    const uint32_t n = s->exec.dwRowCount;
    *pcrow = static_cast<SQLLEN>(n);
    if (traced)
        trace::Printf(" state=%04x, count=%04x:%04x", unsigned(s->compiled.wStmtKind), n >> 16,
                      n & 0xFFFF);
    return Succeed(SQL_SUCCESS);
}

SQLRETURN MoreResults(STMT* /*s*/) {
    if (ApiTraced()) trace::Write("\r\n{SQLMoreResults ");
    // Always reports no further result sets, and writes no closing brace to the trace.
    return SQL_NO_DATA_FOUND;
}

}  // namespace vantor::exec
