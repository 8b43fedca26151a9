// Narrowing the arguments and widening the results of the W entry points.

#include "driver/wide_text.h"

#include <cstring>

#include "platform/codepage.h"

namespace vantor {

namespace codepage = platform::codepage;

namespace {

// Bytes of the SQLSTATE with its terminating zero.
constexpr size_t kSqlStateSize = 6;

}  // namespace

NarrowArg::NarrowArg(const SQLWCHAR* text, SQLLEN len) {
    if (text == nullptr) {
        isNull_ = true;
        length_ = len;
        return;
    }
    if (len < 0 && len != SQL_NTS) {
        length_ = len;
        return;
    }
    const size_t units = len == SQL_NTS
                             ? codepage::UnitLength(text, std::numeric_limits<size_t>::max())
                             : static_cast<size_t>(len);
    text_.resize(units);
    const codepage::NarrowResult r = codepage::Narrow(text, units, text_.data());
    ok_ = r.ok;
    unrepresentable_ = r.unrepresentable;
    length_ = len == SQL_NTS ? SQL_NTS : static_cast<SQLLEN>(units);
}

const NarrowArg* FirstUnrepresentable(std::initializer_list<const NarrowArg*> args) {
    for (const NarrowArg* a : args)
        if (!a->Ok()) return a;
    return nullptr;
}

template <class Handle>
SQLRETURN RefuseArgument(Handle* h, const NarrowArg& arg) {
    return SetError(h, Err::CharacterNotRepresentable,
                    codepage::CodePointName(arg.Unrepresentable()));
}
template SQLRETURN RefuseArgument<DBC>(DBC*, const NarrowArg&);
template SQLRETURN RefuseArgument<STMT>(STMT*, const NarrowArg&);

WideResult::WideResult(SQLPOINTER buf, SQLLEN max, WideUnit unit)
    : buf_(buf), max_(max), unit_(unit) {
    // A negative size goes on as it is, for the ANSI code to treat as it
    // does from ANSI clients; otherwise the characters the buffer holds.
    SQLLEN chars =
        max < 0 ? max : (unit == WideUnit::Bytes ? max / SQLLEN(codepage::kUnitBytes) : max);
    constexpr SQLLEN kMax = std::numeric_limits<SQLSMALLINT>::max();
    if (chars > kMax) chars = kMax;
    narrowMax_ = static_cast<SQLSMALLINT>(chars);
    if (buf_) scratch_.assign(chars > 0 ? static_cast<size_t>(chars) : 1, '\0');
}

void WideResult::Widen() {
    if (!buf_ || narrowMax_ < 1) return;
    const size_t n = strnlen(scratch_.data(), static_cast<size_t>(narrowMax_) - 1);
    codepage::Widen(scratch_.data(), n, buf_);
    codepage::StoreUnit(buf_, n, 0);
}

SQLLEN WideResult::ClientLength() const {
    const SQLLEN chars = narrowLen_;
    return unit_ == WideUnit::Bytes ? chars * SQLLEN(codepage::kUnitBytes) : chars;
}

void WidenSqlState(const SQLCHAR* state, SQLWCHAR* out) {
    codepage::Widen(reinterpret_cast<const char*>(state), kSqlStateSize, out);
}

}  // namespace vantor
