// Tokenizer: cuts a statement text into tokens and, in the same pass, takes
// out the statement keyword, the TOP count and the clause keywords, so that the
// parser receives one token list per clause (CompiledStatement::tokens and
// clauseStart). It knows no grammar beyond that and never looks inside a
// clause: tokens carry no type, a quoted string, a name and a number are all
// plain token texts.

#include <strings.h>

#include <cstring>

#include "sql/compiler.h"

namespace vantor::sql {

namespace {

constexpr const char* kDelimiters = "{}()?,;/+-&|^";
constexpr const char* kOperatorChars = "<>=!*";
constexpr const char* kWhitespace = " \r\n\t";

bool IsOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// One row of the statement table: the statement keyword, a second keyword that
// must follow it (empty: none), the keyword that ends the first clause.
struct StatementRow {
    const char* keyword;
    const char* second;
    const char* firstClauseEnd;
    const char* clauses[4];  // clause keywords in their required order
};

// Only SELECT can be prepared: the driver never writes.
constexpr StatementRow kStatements[] = {
    {"SELECT", "", "FROM", {"WHERE", "GROUP", "HAVING", "ORDER"}},
};

// The TOP count: leading decimal digits, none giving 0.
uint32_t ReadCount(const std::string& t) {
    uint64_t n = 0;
    for (char c : t) {
        if (!IsDigit(c)) break;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    }
    return static_cast<uint32_t>(n);
}

class Tokenizer {
public:
    Tokenizer(CompiledStatement& cs, const char* text, size_t len)
        : cs_(cs), text_(text), len_(len) {}

    int Run();

private:
    // What the keyword step did with a completed token.
    enum class Step { Stays, Consumed, Fail };

    Step KeywordStep(const std::string& tok);
    // A sign right after the "E" of a number's exponent ("1.0E+39") belongs
    // to the number.
    bool ExponentSign(char c) const {
        if ((c != '+' && c != '-') || !building_ || cur_.size() < 2) return false;
        const char last = cur_.back();
        if (last != 'e' && last != 'E') return false;
        if (!IsDigit(cur_[0]) && cur_[0] != '.') return false;
        for (size_t i = 0; i + 1 < cur_.size(); ++i)
            if (!IsDigit(cur_[i]) && cur_[i] != '.') return false;
        return true;
    }
    void CloseList() { cs_.tokens.push_back(Token{std::string(), true}); }
    void StartClause() {
        if (clauseNo_ < kClauseCount) cs_.clauseStart[clauseNo_++] = int32_t(cs_.tokens.size());
    }
    void Emit() {
        cs_.tokens.push_back(Token{cur_, false});
        cur_.clear();
        building_ = false;
    }

    CompiledStatement& cs_;
    const char* text_;
    size_t len_;

    std::string cur_;        // the token being built
    bool building_ = false;  // a token has been started (it may be empty only by quotes)
    size_t tokenStart_ = 0;  // input position where the current token began

    int keywordPos_ = 0;  // which keyword of the statement row comes next
    int clauseNo_ = 1;    // next free clause start
    int clauseListPos_ = 0;
    int topState_ = 0;
};

Tokenizer::Step Tokenizer::KeywordStep(const std::string& tok) {
    const char* t = tok.c_str();
    if (keywordPos_ == 0) {
        for (size_t row = 0; row < std::size(kStatements); ++row) {
            if (strcasecmp(t, kStatements[row].keyword) == 0) {
                cs_.wStmtKind = static_cast<uint16_t>(row);
                keywordPos_ = kStatements[row].second[0] ? 1 : 2;
                if (row == 0) topState_ = 1;
                return Step::Consumed;
            }
        }
        return Step::Fail;
    }
    const StatementRow& row = kStatements[cs_.wStmtKind];
    if (keywordPos_ == 1) {
        if (strcasecmp(t, row.second) != 0) return Step::Fail;
        keywordPos_ = 2;
        return Step::Consumed;
    }
    if (keywordPos_ == 2) {
        if (topState_ == 1) {
            if (strcasecmp(t, "TOP") == 0) {
                topState_ = 2;
                return Step::Consumed;
            }
            // "SELECT DISTINCT TOP n": the set quantifier stays a token of
            // the select list and TOP may still follow it.
            if (strcasecmp(t, "DISTINCT") == 0 || strcasecmp(t, "ALL") == 0) return Step::Stays;
            topState_ = 0;
        } else if (topState_ == 2) {
            cs_.dwRowLimit = ReadCount(tok);
            topState_ = 0;
            return Step::Consumed;
        }
        if (strcasecmp(t, row.firstClauseEnd) == 0) {
            CloseList();
            StartClause();
            keywordPos_ = 3;
            return Step::Consumed;
        }
    }
    // Clause keywords: searched from the current list position onwards only,
    // so a keyword out of order stays an ordinary token of its clause.
    for (int j = clauseListPos_; j < int(std::size(row.clauses)); ++j) {
        if (row.clauses[j] && strcasecmp(t, row.clauses[j]) == 0) {
            CloseList();
            for (int k = clauseListPos_; k < j; ++k) {  // skipped clauses: empty lists
                StartClause();
                CloseList();
            }
            StartClause();
            clauseListPos_ = j + 1;
            return Step::Consumed;
        }
    }
    return Step::Stays;
}

int Tokenizer::Run() {
    // Trailing semicolons directly at the end are dropped.
    while (len_ > 0 && text_[len_ - 1] == ';') --len_;
    cs_.clauseStart[0] = 0;

    bool inQuote = false;
    bool opToken = false;  // the token being built consists of operator characters
    for (size_t i = 0; i < len_ && text_[i] != '\0'; ++i) {
        const char c = text_[i];
        bool endByQuote = false;
        if (IsQuote(c)) {
            inQuote = !inQuote;
            if (inQuote && !building_) continue;  // an opening quote at a boundary
            endByQuote = true;
        }
        bool isDelim = false;
        if (!inQuote) {
            if (IsOneOf(c, kDelimiters) && !ExponentSign(c))
                isDelim = true;
            else if (c == '.')
                isDelim = IsQualifierDot(text_, len_, building_ ? tokenStart_ : i, i) != 0;
        }
        bool startsOp = false;
        bool endedOp = false;
        if (!inQuote && IsOneOf(c, kOperatorChars)) {
            if (opToken) {
                cur_ += c;
                building_ = true;
                continue;
            }
            startsOp = true;
        } else if (opToken) {
            Emit();  // an operator token is never compared with keywords
            opToken = false;
            endedOp = true;
        }
        const bool isSpace = !inQuote && IsOneOf(c, kWhitespace);

        if (!endByQuote && !isSpace && !startsOp && !isDelim) {
            if (!building_) {
                building_ = true;
                tokenStart_ = i;
            }
            cur_ += c;
            continue;
        }
        if (endByQuote) {
            // The quote is dropped; a quoted token is not compared with keywords.
            if (!endedOp) Emit();
            continue;
        }
        if (building_) {
            std::string tok;
            tok.swap(cur_);
            building_ = false;
            Step st = KeywordStep(tok);
            if (st == Step::Fail) return -1;
            if (st == Step::Consumed) {
                if (startsOp) opToken = true;  // flag stays set without a character
                continue;
            }
            cs_.tokens.push_back(Token{std::move(tok), false});
        }
        // No token being built: whitespace is skipped, an operator character
        // or a delimiter starts a new token.
        if (isSpace) continue;
        building_ = true;
        tokenStart_ = i;
        cur_ += c;
        if (startsOp) {
            opToken = true;
        } else {
            Emit();  // a delimiter is a token by itself
        }
    }
    // The last token is not compared with keywords.
    if (building_ && !cur_.empty()) Emit();
    CloseList();
    return cs_.wStmtKind != kNone ? 0 : -1;
}

}  // namespace

int IsQualifierDot(const char* text, size_t len, size_t tokenStart, size_t dot) {
    for (size_t k = tokenStart; k < dot; ++k)
        if (!IsDigit(text[k])) return 1;
    if (dot + 1 >= len) return 0;
    // Digits, then an exponent ("1.0E39", "2.5e-3"), then the token's end.
    size_t k = dot + 1;
    while (k < len && IsDigit(text[k])) ++k;
    if (k < len && (text[k] == 'e' || text[k] == 'E')) {
        size_t e = k + 1;
        if (e < len && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < len && IsDigit(text[e])) {
            k = e;
            while (k < len && IsDigit(text[k])) ++k;
        }
    }
    if (k >= len || text[k] == '\0') return 0;
    const char c = text[k];
    if (IsOneOf(c, kWhitespace) || IsOneOf(c, kDelimiters) || IsOneOf(c, kOperatorChars)) return 0;
    return 1;
}

int TokenizeStatement(CompiledStatement& cs, const char* text, size_t len, uint32_t rowLimit) {
    cs.wStmtKind = kNone;
    for (auto& c : cs.clauseStart) c = kNoClause;
    cs.tokens.clear();
    cs.tokens.reserve(len / 2 + 4);
    cs.dwRowLimit = rowLimit;
    Tokenizer t(cs, text, len);
    return t.Run();
}

}  // namespace vantor::sql
