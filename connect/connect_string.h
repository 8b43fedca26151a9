#pragma once
// The connection-string block of SQLDriverConnect: five keyword slots, parsed
// from the client's string, completed by the connect prompt and turned back
// into the output connection string.

#include <cstddef>
#include <string>

namespace vantor {

constexpr size_t kConnValueLen = 131;   // characters of one value
constexpr size_t kConnOutputLen = 659;  // characters of the output string

enum ConnSlot { kSlotDriver, kSlotDsn, kSlotUid, kSlotPwd, kSlotDir, kSlotCount };

struct ConnStrSlot {
    const char* keyword;
    char value[kConnValueLen + 1];
    bool present;  // value not empty
    bool fixed;    // the prompt may not change it
};

struct ConnStrBlock {
    ConnStrSlot slots[kSlotCount] = {{"Driver=", {}, false, false},
                                     {"DSN=", {}, false, false},
                                     {"UID=", {}, false, false},
                                     {"PWD=", {}, false, false},
                                     {"DIR=", {}, false, false}};
    bool dsnLess = false;  // "Driver=" given without "DSN="
    char output[kConnOutputLen + 1] = {};

    const char* Value(ConnSlot s) const { return slots[s].value; }
    bool Present(ConnSlot s) const { return slots[s].present; }
};

// Parses len characters of text (stopping early at a zero) into the block.
// Keywords are recognised anywhere, without regard to case; text before any
// keyword is the data source name; ";" ends a value and text after it that
// starts no keyword is ignored. A value longer than its field is cut.
void ParseConnectionString(ConnStrBlock& block, const char* text, size_t len);

// Recomputes the present flags and the DSN-less flag from the values.
void UpdatePresence(ConnStrBlock& block);

// Builds the output string into block.output: "keyword" "value" ";" for each
// slot in keyword order whose value is not empty, "UID=" and "PWD=" always.
// Cut at the block's output length.
void BuildOutputString(ConnStrBlock& block);

// The connection string as the trace shows it: the value of every "PWD="
// (up to the next ";") replaced by a fixed mask.
std::string MaskPasswords(const char* text, size_t len);

}  // namespace vantor
