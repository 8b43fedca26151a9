#pragma once
// What a successful logon leaves in the connection: the setup record, the data
// version, the user's access rights, the VAT cash mode and the labels read from
// the application's settings file; and the rule that reads a table's right
// from the rights (the compiler checks it for every table a statement names).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

constexpr size_t kSetupRecordLen = 10473;  // record 1 of "SETUP.DTA"
constexpr size_t kRightsLen = 483;         // 480 rights bytes, a 16-bit and an 8-bit value
constexpr size_t kLabelLen = 61;

// Fields of the setup record the logon and the record decoding use.
constexpr size_t kSetupAdminPwdLenOff = 369;    // 16-bit signed: length of the enciphered password
constexpr size_t kSetupAdminPwdOff = 371;       // the administrator's enciphered password
constexpr size_t kSetupAccessControlOff = 911;  // 16-bit: non-zero = named users with rights
constexpr size_t kSetupVatCashOff = 3360;       // 8-bit: non-zero = VAT cash accounting
constexpr size_t kSetupSessionKeyOff = 4637;    // 76 bytes: the session key blob
constexpr size_t kSetupSessionKeyLen = 76;
static_assert(kSetupSessionKeyOff + kSetupSessionKeyLen <= kSetupRecordLen);

struct Session {
    std::vector<uint8_t> setupRecord = std::vector<uint8_t>(kSetupRecordLen);
    uint16_t dataVersion = 0;  // low byte major, high byte minor
    uint16_t vatCashMode = 0;  // 0, 1 or 2
    char invoiceLabel[kLabelLen + 1] = {};
    char creditLabel[kLabelLen + 1] = {};
    char discountLabel[kLabelLen + 1] = {};
    char paymentLabel[kLabelLen + 1] = {};
    // The rights vector: 480 bytes, one per function area of the application,
    // then a 16-bit and an 8-bit value; all 0xFF (everything granted) unless a
    // user of the users file logged on.
    std::array<uint8_t, kRightsLen> rights = [] {
        std::array<uint8_t, kRightsLen> r{};
        r.fill(0xFF);
        return r;
    }();
    bool netMessages = false;  // "NetMessages" in the application's settings
    // "<key file>: <which check refused it>" when the last logon had no key
    // pair because the key file was refused or missing; empty otherwise.
    std::string keyFileRefusal;
};

// Index of the rights byte a table needs (by its table id), or -1 when the
// table needs no right.
int RightsByteForTable(uint16_t tableId);

// Whether the logged-on user may read the table: the bit of value 4 of the
// table's rights byte, always true for tables that need no right.
bool UserMayRead(const Session& session, uint16_t tableId);

}  // namespace vantor
