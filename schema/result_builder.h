#pragma once
// The result builder: the interface through which the catalog functions
// and the type list make a statement's result from rows built in the driver
// itself, fetched by the client exactly like the result of a query. The
// statement's builder (driver/result_builder.h) keeps the rows where the
// fetch functions read them.

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace vantor::schema {

// One column of a built result.
struct ResultColumnDesc {
    const char* name;  // up to 31 characters
    int16_t sqlType;
    bool nullable;
    uint16_t width;  // bytes of the column's slot; 0 = the column is always NULL
};

// The name a result column of the catalog functions and the type list has
// for an application: the descriptor's (ODBC 2) name, or for an ODBC 3
// application its ODBC 3 name (TABLE_QUALIFIER becomes TABLE_CAT,
// PRECISION COLUMN_SIZE, ...). Begin names the columns by it.
const char* CatalogColumnName(const char* name, bool odbc3);

// Builds one result: Begin, then per row NewRow, Set..., EndRow, then Finish.
// Every step that can fail returns false and keeps its error (Error()); the
// caller then ends with that error.
class ResultBuilder {
public:
    virtual ~ResultBuilder() = default;

    // Discards the statement's previous result and compiled statement
    // (parameter bindings stay) and makes the result columns, named for the
    // application's version (CatalogColumnName). "Out of memory" on failure.
    virtual bool Begin(std::span<const ResultColumnDesc> columns) = 0;

    // Starts the next row, every column NULL.
    virtual bool NewRow() = 0;

    // Set column `col` (from 1) of the current row: the value is copied into
    // its slot (cut at the width; a text shorter than the slot is followed by
    // zero bytes). A width-0 column stays NULL.
    virtual void SetText(uint16_t col, std::string_view text) = 0;
    virtual void SetSmallInt(uint16_t col, int16_t value) = 0;
    virtual void SetInteger(uint16_t col, int32_t value) = 0;

    // Ends the current row.
    virtual bool EndRow() = 0;

    // Makes the rows ready for fetching.
    virtual bool Finish() = 0;

    // The error of the step that failed (Err::None while none has).
    virtual Err Error() const = 0;
};

}  // namespace vantor::schema
