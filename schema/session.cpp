// The access rights a table needs, by table id.

#include "schema/session.h"

namespace vantor {

namespace {

// Rights bit tested for reading a table.
constexpr uint8_t kReadRight = 4;

struct TableRight {
    uint16_t tableId;
    uint16_t rightsByte;
};
// Tables that need a right, by table id; every other table needs none.
constexpr TableRight kTableRights[] = {
    {11, 13},   // SALES_LEDGER
    {12, 32},   // PURCHASE_LEDGER
    {13, 50},   // NOMINAL_LEDGER
    {32, 77},   // BANK
    {41, 96},   // STOCK
    {51, 112},  // INVOICE
    {52, 136},  // SALES_ORDER
    {53, 157},  // PURCHASE_ORDER
    {62, 193},  // FIXED_ASSET
};

}  // namespace

int RightsByteForTable(uint16_t tableId) {
    for (const TableRight& r : kTableRights)
        if (r.tableId == tableId) return r.rightsByte;
    return -1;
}

bool UserMayRead(const Session& session, uint16_t tableId) {
    const int idx = RightsByteForTable(tableId);
    if (idx < 0) return true;
    return (session.rights[static_cast<size_t>(idx)] & kReadRight) != 0;
}

}  // namespace vantor
