#pragma once
// The execute driver: runs a compiled SELECT to completion in passes (scan,
// group, order) and leaves a finished result on disk for fetch; and the cancel
// protocol between SQLExecute and SQLCancel on another thread.

#include <sql.h>

#include "driver/handles.h"

namespace vantor::exec {

// SQLExecute: SQL_SUCCESS or SQL_ERROR with the statement's error set.
SQLRETURN Execute(STMT* s);

// SQLCancel: asks a running execution to stop and waits until it has, then
// closes the cursor. Never returns SQL_SUCCESS_WITH_INFO.
SQLRETURN Cancel(STMT* s);

// Releases what executions hold beyond their result (the data files held
// open, and when the statement is being dropped the descriptors it kept
// between executions); part of closing a statement.
void ReleaseExecution(STMT* s);

}  // namespace vantor::exec
