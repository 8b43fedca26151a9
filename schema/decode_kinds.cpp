// Names of the decode kinds, made from the one list of kinds.

#include "schema/decode_kinds.h"

namespace vantor::schema {

const char* DecodeKindName(uint16_t kind) {
    switch (static_cast<DecodeKind>(kind)) {
#define VANTOR_DECODE_KIND_NAME(name, value) \
    case DecodeKind::name:                   \
        return #name;
        VANTOR_DECODE_KINDS(VANTOR_DECODE_KIND_NAME)
#undef VANTOR_DECODE_KIND_NAME
    }
    return nullptr;
}

}  // namespace vantor::schema
