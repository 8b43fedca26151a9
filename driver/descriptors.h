#pragma once
// The descriptor functions' work (SQLGetDescField, SQLSetDescField,
// SQLGetDescRec, SQLSetDescRec, SQLCopyDesc) on a statement's four
// descriptors. Each descriptor is a view of state the statement already
// keeps, so a descriptor and the older calls never disagree:
//   ARD  the column bindings of SQLBindCol (record 0: the bookmark column)
//        and the row array attributes;
//   APD  the parameter bindings of SQLBindParameter;
//   IRD  the result's description, answered by SQLColAttribute's code;
//   IPD  the markers' description of SQLDescribeParam, and the SQL types,
//        sizes and scales the bindings give.
// Setting an application record's data pointer binds the column or
// parameter as SQLBindCol or SQLBindParameter would; changing its type or
// size afterwards unbinds it, as ODBC says. Errors are recorded on the
// statement, whose frame (RunDesc) hands them to the descriptor.

#include <sql.h>
#include <sqlext.h>

#include "base/type_table.h"
#include "driver/handles.h"

namespace vantor {

// `types` says whose character types the caller is told (CharacterTypesFor).
// Text fields follow the string-return rule with SQLINTEGER lengths.
SQLRETURN GetDescField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                       SQLINTEGER cbMax, SQLINTEGER* pcb, CharacterTypes types);
SQLRETURN SetDescField(DESC* d, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                       SQLINTEGER cb);
// Whether the field's value is text (else a number or a pointer).
bool IsTextDescField(SQLSMALLINT field);

SQLRETURN GetDescRec(DESC* d, SQLSMALLINT rec, SQLCHAR* name, SQLINTEGER cbNameMax,
                     SQLINTEGER* pcbName, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                     SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable,
                     CharacterTypes types);
SQLRETURN SetDescRec(DESC* d, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                     SQLLEN* stringLength, SQLLEN* indicator);

// Copies every field the target may set from the source (the target's
// records beyond the source's count go); an IRD cannot be a target.
SQLRETURN CopyDesc(DESC* source, DESC* target);

}  // namespace vantor
