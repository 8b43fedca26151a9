#pragma once
// The connection-string block of SQLDriverConnect: six keyword slots, parsed
// from the client's string, completed by the connect prompt and turned back
// into the output connection string.

#include <cstddef>
#include <string>

#include "store/datafile.h"

namespace vantor {

// Characters of one value: one more than the longest path, so that a longer
// path arrives too long (and is refused) rather than cut.
constexpr size_t kConnValueLen = vantor::store::kMaxPathLen + 1;
enum ConnSlot { kSlotDriver, kSlotDsn, kSlotUid, kSlotPwd, kSlotDir, kSlotCharset, kSlotCount };

// Characters of the output string: every keyword (31 characters together)
// with the longest value and its ";".
constexpr size_t kConnOutputLen = kSlotCount * (kConnValueLen + 1) + 31;

struct ConnStrSlot {
    const char* keyword;
    char value[kConnValueLen + 1];
    bool present;  // value not empty
    bool fixed;    // the prompt may not change it
};

struct ConnStrBlock {
    ConnStrSlot slots[kSlotCount] = {{"Driver=", {}, false, false}, {"DSN=", {}, false, false},
                                     {"UID=", {}, false, false},    {"PWD=", {}, false, false},
                                     {"DIR=", {}, false, false},    {"Charset=", {}, false, false}};
    bool dsnLess = false;  // "Driver=" given without "DSN="
    char output[kConnOutputLen + 1] = {};

    const char* Value(ConnSlot s) const { return slots[s].value; }
    bool Present(ConnSlot s) const { return slots[s].present; }
};

// Parses len characters of text (stopping early at a zero) into the block, by
// the ODBC connection-string grammar: attribute pairs "keyword=value"
// separated by ";"; a keyword only at the start of a pair (blanks around it
// dropped), without regard to case; a value in braces may hold ";" and "=",
// and "}}" inside braces is one "}". The first occurrence of a keyword counts;
// unknown keywords are ignored; a first pair without "=" is the data source
// name. A value longer than its field is cut.
void ParseConnectionString(ConnStrBlock& block, const char* text, size_t len);

// Recomputes the present flags and the DSN-less flag from the values.
void UpdatePresence(ConnStrBlock& block);

// Builds the output string into block.output: "keyword" "value" ";" for each
// slot in keyword order whose value is not empty, "UID=" and "PWD=" always.
// A value goes in braces when it needs them to be read back as it is (it
// holds ";" or a brace, or begins or ends with a blank), "}" doubled inside;
// the driver's name always does. Cut at the block's output length.
void BuildOutputString(ConnStrBlock& block);

// The connection string as the trace shows it: the value of every "PWD="
// pair (braced or not) replaced by a fixed mask.
std::string MaskPasswords(const char* text, size_t len);

}  // namespace vantor
