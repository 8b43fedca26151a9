// Connection-string parsing and the output connection string.

#include "connect/connect_string.h"

#include <strings.h>

#include <cstring>

namespace vantor {

namespace {

constexpr const char* kPasswordMask = "********";

bool KeywordAt(const char* text, size_t pos, size_t len, const char* keyword) {
    size_t n = std::strlen(keyword);
    return len - pos >= n && strncasecmp(text + pos, keyword, n) == 0;
}

}  // namespace

void UpdatePresence(ConnStrBlock& block) {
    for (ConnStrSlot& s : block.slots) s.present = s.value[0] != '\0';
    block.dsnLess = block.Present(kSlotDriver) && !block.Present(kSlotDsn);
}

void ParseConnectionString(ConnStrBlock& block, const char* text, size_t len) {
    for (ConnStrSlot& s : block.slots) std::memset(s.value, 0, sizeof s.value);
    ConnStrSlot* target = &block.slots[kSlotDsn];
    size_t write = 0;
    size_t pos = 0;
    if (!text) len = 0;
    while (pos < len && text[pos] != '\0') {
        for (ConnStrSlot& s : block.slots) {
            if (KeywordAt(text, pos, len, s.keyword)) {
                pos += std::strlen(s.keyword);
                target = &s;
                write = 0;
                break;
            }
        }
        if (pos >= len || text[pos] == '\0') break;
        // A ";" ends the value; what follows it lands behind that end and
        // so does not count, until the next keyword. Nothing is written past
        // the field.
        if (write < kConnValueLen) target->value[write] = text[pos] == ';' ? '\0' : text[pos];
        if (write < kConnValueLen) ++write;
        ++pos;
    }
    if (write < kConnValueLen) target->value[write] = '\0';
    UpdatePresence(block);
}

void BuildOutputString(ConnStrBlock& block) {
    std::string out;
    for (int i = 0; i < kSlotCount; ++i) {
        const ConnStrSlot& s = block.slots[i];
        if (s.value[0] != '\0' || i == kSlotUid || i == kSlotPwd) {
            out += s.keyword;
            out += s.value;
            out += ';';
        }
    }
    if (out.size() > kConnOutputLen) out.resize(kConnOutputLen);
    std::memcpy(block.output, out.c_str(), out.size() + 1);
}

std::string MaskPasswords(const char* text, size_t len) {
    std::string out;
    if (!text) return out;
    size_t pos = 0;
    while (pos < len && text[pos] != '\0') {
        if (KeywordAt(text, pos, len, "PWD=")) {
            out.append(text + pos, 4);
            pos += 4;
            while (pos < len && text[pos] != '\0' && text[pos] != ';') ++pos;
            out += kPasswordMask;
            continue;
        }
        out += text[pos++];
    }
    return out;
}

}  // namespace vantor
