// The names the result columns of the catalog functions and the type list
// have for an ODBC 3 application.

#include "schema/result_builder.h"

#include <cstring>

namespace vantor::schema {

namespace {

// The ODBC 2 names of the catalog result columns ODBC 3 renamed, with their
// ODBC 3 names: one table for every catalog function and the type list.
struct ColumnRename {
    const char* odbc2;
    const char* odbc3;
};
constexpr ColumnRename kOdbc3ColumnNames[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT"},     {"TABLE_OWNER", "TABLE_SCHEM"},
    {"PKTABLE_QUALIFIER", "PKTABLE_CAT"}, {"PKTABLE_OWNER", "PKTABLE_SCHEM"},
    {"FKTABLE_QUALIFIER", "FKTABLE_CAT"}, {"FKTABLE_OWNER", "FKTABLE_SCHEM"},
    {"PRECISION", "COLUMN_SIZE"},         {"LENGTH", "BUFFER_LENGTH"},
    {"SCALE", "DECIMAL_DIGITS"},          {"RADIX", "NUM_PREC_RADIX"},
    {"MONEY", "FIXED_PREC_SCALE"},        {"AUTO_INCREMENT", "AUTO_UNIQUE_VALUE"},
    {"SEQ_IN_INDEX", "ORDINAL_POSITION"}, {"COLLATION", "ASC_OR_DESC"},
};

}  // namespace

const char* CatalogColumnName(const char* name, bool odbc3) {
    if (!odbc3) return name;
    for (const ColumnRename& r : kOdbc3ColumnNames)
        if (std::strcmp(r.odbc2, name) == 0) return r.odbc3;
    return name;
}

}  // namespace vantor::schema
