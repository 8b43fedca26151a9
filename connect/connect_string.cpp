// Connection-string parsing and the output connection string, by the ODBC
// connection-string grammar:
//
//   string    ::= [pair {";" pair}] [";"]
//   pair      ::= keyword "=" value
//   value     ::= text without ";"  |  "{" text "}"   ("}}" inside braces is "}")

#include "connect/connect_string.h"

#include <strings.h>

#include <cstring>
#include <string_view>

namespace vantor {

namespace {

constexpr const char* kPasswordMask = "********";

// One attribute pair as written: where it lies in the text and its parts.
struct Pair {
    std::string_view keyword;  // blanks around it dropped; empty when the pair has no "="
    std::string value;         // braces removed, "}}" made "}"
    size_t begin = 0;          // the pair's first character
    size_t valueBegin = 0;     // the value's first character as written (its "{")
    size_t end = 0;            // one past the pair's last character (its ";" not included)
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads the pair starting at pos; returns false at the end of the text.
bool NextPair(std::string_view text, size_t& pos, Pair& pair) {
    while (pos < text.size() && (text[pos] == ';' || IsBlank(text[pos]))) ++pos;
    if (pos >= text.size()) return false;
    pair = Pair();
    pair.begin = pos;
    size_t i = pos;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    if (i >= text.size() || text[i] == ';') {
        // No "=": the whole pair is a value without a keyword.
        pair.value.assign(Trim(text.substr(pos, i - pos)));
        pair.valueBegin = pos;
        pair.end = i;
        pos = i;
        return true;
    }
    pair.keyword = Trim(text.substr(pos, i - pos));
    ++i;  // the "="
    pair.valueBegin = i;
    size_t v = i;
    while (v < text.size() && IsBlank(text[v])) ++v;
    if (v < text.size() && text[v] == '{') {
        pair.valueBegin = v;
        size_t k = v + 1;
        for (; k < text.size(); ++k) {
            if (text[k] != '}') {
                pair.value += text[k];
            } else if (k + 1 < text.size() && text[k + 1] == '}') {
                pair.value += '}';
                ++k;
            } else {
                break;  // the closing brace
            }
        }
        // Whatever follows the closing brace up to the ";" is not part of it.
        while (k < text.size() && text[k] != ';') ++k;
        pair.end = k;
        pos = k;
        return true;
    }
    size_t k = i;
    while (k < text.size() && text[k] != ';') ++k;
    pair.value.assign(text.substr(i, k - i));
    pair.end = k;
    pos = k;
    return true;
}

// The text up to len characters or its first zero.
std::string_view Span(const char* text, size_t len) {
    if (!text) return {};
    return std::string_view(text, strnlen(text, len));
}

bool SameKeyword(std::string_view written, const char* slotKeyword) {
    const size_t n = std::strlen(slotKeyword) - 1;  // without its "="
    return written.size() == n && strncasecmp(written.data(), slotKeyword, n) == 0;
}

// Whether a value must go in braces to be read back unchanged.
bool NeedsBraces(std::string_view v) {
    if (v.empty()) return false;
    if (IsBlank(v.front()) || IsBlank(v.back())) return true;
    return v.find_first_of(";{}") != std::string_view::npos;
}

void AppendValue(std::string& out, std::string_view v, bool braces) {
    if (!braces) {
        out += v;
        return;
    }
    out += '{';
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
}

}  // namespace

void UpdatePresence(ConnStrBlock& block) {
    for (ConnStrSlot& s : block.slots) s.present = s.value[0] != '\0';
    block.dsnLess = block.Present(kSlotDriver) && !block.Present(kSlotDsn);
}

void ParseConnectionString(ConnStrBlock& block, const char* text, size_t len) {
    bool seen[kSlotCount] = {};
    for (ConnStrSlot& s : block.slots) std::memset(s.value, 0, sizeof s.value);
    const std::string_view in = Span(text, len);
    size_t pos = 0;
    Pair pair;
    bool first = true;
    while (NextPair(in, pos, pair)) {
        int slot = -1;
        if (pair.keyword.empty() && pair.valueBegin == pair.begin) {
            if (first) slot = kSlotDsn;  // a bare name first: the data source
        } else {
            for (int i = 0; i < kSlotCount; ++i)
                if (SameKeyword(pair.keyword, block.slots[i].keyword)) slot = i;
        }
        first = false;
        if (slot < 0 || seen[slot]) continue;  // unknown keyword, or not the first
        seen[slot] = true;
        const size_t n = pair.value.size() < kConnValueLen ? pair.value.size() : kConnValueLen;
        std::memcpy(block.slots[slot].value, pair.value.data(), n);
        block.slots[slot].value[n] = '\0';
    }
    UpdatePresence(block);
}

void BuildOutputString(ConnStrBlock& block) {
    std::string out;
    for (int i = 0; i < kSlotCount; ++i) {
        const ConnStrSlot& s = block.slots[i];
        if (s.value[0] != '\0' || i == kSlotUid || i == kSlotPwd) {
            out += s.keyword;
            const std::string_view v(s.value);
            AppendValue(out, v, (i == kSlotDriver && !v.empty()) || NeedsBraces(v));
            out += ';';
        }
    }
    if (out.size() > kConnOutputLen) out.resize(kConnOutputLen);
    std::memcpy(block.output, out.c_str(), out.size() + 1);
}

std::string MaskPasswords(const char* text, size_t len) {
    const std::string_view in = Span(text, len);
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    Pair pair;
    while (NextPair(in, pos, pair)) {
        if (!SameKeyword(pair.keyword, "PWD=")) continue;
        out.append(in.substr(copied, pair.valueBegin - copied));
        out += kPasswordMask;
        copied = pair.end;
    }
    out.append(in.substr(copied));
    // Then anything else that looks like a password, pair or not: what a
    // client meant as one never reaches the trace.
    std::string masked;
    for (size_t i = 0; i < out.size();) {
        if (out.size() - i >= 4 && strncasecmp(out.c_str() + i, "PWD=", 4) == 0) {
            masked.append(out, i, 4);
            i += 4;
            while (i < out.size() && out[i] != ';') ++i;
            masked += kPasswordMask;
            continue;
        }
        masked += out[i++];
    }
    return masked;
}

}  // namespace vantor
