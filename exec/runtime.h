#pragma once
// What an execution keeps while it runs: the scan state of every source table
// (its record buffer, position on its access path, counters), the storage that
// value references are bound to, and the list of data files the statement
// holds open. Built afresh by every SQLExecute (binding), kept until the next
// one so that fetch can rebuild rows of a keyset cursor from join records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decode/state.h"
#include "exec/hash_join.h"
#include "sql/compiled.h"
#include "store/chain.h"
#include "store/datafile.h"

namespace vantor::exec {

// Scan state of one source table (parallel to the compiled statement's
// source tables, same index).
struct TableScan {
    std::vector<uint8_t> record;  // the current record (the table's record length)
    // Where the current record lies: null = in `record`, else in `run` (records
    // a scan read in order are used where they were read, not copied).
    const uint8_t* current = nullptr;
    // Records [runFirst, runFirst + runCount) of the data file; room for
    // runCap records, allocated when a run is first read.
    std::unique_ptr<uint8_t[]> run;
    uint32_t runCap = 0;
    uint32_t runFirst = 0;
    uint32_t runCount = 0;
    uint32_t lastRead = 0;  // record number read last into `record` or `run`

    // The current record's bytes (the table's record length).
    std::span<const uint8_t> Current() const {
        return {current ? current : record.data(), record.size()};
    }
    // The current record as bytes decoding may change: in `record`.
    std::span<uint8_t> Writable() {
        if (current != nullptr && current != record.data())
            std::copy(current, current + record.size(), record.begin());
        current = nullptr;
        return record;
    }
    // Entries [indexRunFirst, indexRunFirst + indexRunCount) of the index an
    // index walk steps along.
    std::unique_ptr<uint8_t[]> indexRun;
    uint32_t indexRunCap = 0;  // entries
    uint32_t indexRunFirst = 0;
    uint32_t indexRunCount = 0;
    uint32_t indexSteps = 0;  // steps taken since the walk was positioned

    // Forgets the records and index entries read so far (a new execution).
    void ForgetRun() {
        current = nullptr;
        runFirst = runCount = lastRead = 0;
        indexRunFirst = indexRunCount = 0;
    }
    std::vector<uint8_t> extra[3];    // further records that decoding of the table needs
    store::DATAFILE* data = nullptr;  // the table's data file
    // A data file of the reference's own, for tables whose file changes during
    // a scan (the chart files of CATEGORY): two references to such a table
    // never move each other's file on. Closed when the scan state goes.
    std::unique_ptr<store::DATAFILE> ownFile;
    store::DATAFILE* index = nullptr;  // the index file of its access path, when it walks one
    uint32_t dwRecordLimit = 0;        // highest record number read (0 = whole file)

    uint32_t dwRecord = 0;      // current record number; 0 = not positioned / exhausted
    uint32_t dwSubRow = 0;      // rows already produced from the current record, less one
    uint32_t dwSubRows = 0;     // rows the current record yields
    uint32_t dwSubFileRow = 0;  // row number within a chained sub-file

    // Index and record-number walks.
    uint16_t fPositioned = 0;     // 1 while the walk is still inside its bounds
    uint32_t dwWalkStart = 0;     // first record number (record-number path)
    uint32_t dwWalkEnd = 0;       // last index position or record number
    uint32_t dwIndexPos = 0;      // index position last returned
    std::vector<uint8_t> key;     // key buffer (key width of the index)
    std::vector<uint8_t> endKey;  // walk ends after keys whose first endLen bytes exceed this
    uint32_t endLen = 0;          // 0 = no key bound on the walk's end
    bool textBounds = false;
    bool binaryKey = false;  // the index holds whole numbers (32- or 16-bit keys)      // the walk
                             // is bounded by keys, not by the bound conditions

    // Record-number paths driven by an IN list: the records it names inside
    // the walk's bounds, ascending and each once; the next one to read.
    std::vector<uint32_t> recordList;
    size_t recordListPos = 0;
    bool fRecordList = false;

    // IN-list mode: every value of the list is looked up in turn.
    uint16_t fInListMode = 0;
    uint32_t wInListPos = 0;  // lists may hold more than 65535 values
    std::vector<std::string> inKeys;
    std::string keyText, rangeKey;  // scratch for positioning the walk (kept to reuse their memory)
                                    // // the list's values as index keys, each once

    // The detail of a relationship join that is not read along its master's
    // chain keeps only rows whose transaction type (record byte 0) lies in
    // [typeFirst, typeLast] (none when first > last); 0 = every row.
    uint8_t typeFirst = 0;
    uint8_t typeLast = 0;

    uint32_t dwChainSteps = 0;    // steps taken along a linked chain in this scan
    store::ChainWalk chainWalk;   // notices a linked chain that comes back on itself
    uint16_t fNullRow = 0;        // 1 while the table stands for a null row
    uint32_t dwRead = 0;          // records read over the whole execution
    uint32_t dwReadThisScan = 0;  // records read in the current scan

    std::vector<uint16_t> slots;      // column slots of this table
    std::vector<uint16_t> fieldAggs;  // referenced columns that copy a column slot of this table

    decode::TableState decode;  // related records and per-record values of record decoding

    // A hash-joined table (sql::SRCTABLE::wHashNode): its rows by key, built
    // at its first scan of the execution; whether its current record is the
    // candidate's, prepared for decoding.
    std::unique_ptr<HashJoin> hash;
    bool hashRecordReady = false;
};

struct Runtime {
    std::vector<TableScan> tables;
    decode::ExecContext decode;  // what record decoding reads once per execution
    // Blocks that value references are bound to when their own storage is too
    // small (texts, long aggregate results, column slot buffers). Allocated at
    // binding, never per row.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    // Referenced columns that are not column slots: copied at every level.
    std::vector<uint16_t> otherAggs;
    // The output record of grouped statements (and of statements whose result
    // columns do not lie as the row record does).
    std::vector<uint8_t> outRecord;
    bool rowIsOutput = true;
    // The result columns as bound to their sources (the statement's own
    // result columns are pointed into the first row buffer for fetch).
    std::vector<sql::ValueRef> resultSources;  // the row record is already the output record

    // Data files held open by the statement.
    std::vector<store::OpenRequest> openList;
    std::vector<int> heldOptional;  // optional files (49..138) held for the scan
    bool filesOpen = false;
    // Files whose descriptors the statement asked to keep between its
    // executions (store::KeepDescriptor), until it is dropped.
    std::vector<int> keptFiles;

    bool bound = false;        // the statement was bound by the last execution
    bool anySelected = false;  // a record was selected since the aggregates were reset

    uint8_t* Allocate(size_t n);
};

}  // namespace vantor::exec
