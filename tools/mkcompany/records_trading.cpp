// Trading records: contacts "CONTACT.DTA" (127 bytes) with their indexes,
// delivery addresses "SALDA.DTA", "PURDA.DTA", "COMDA.DTA" (832 bytes) with
// theirs, price lists "PRLST.DTA" (336 bytes) and prices "PRICE.DTA" (119
// bytes) with their indexes.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

namespace contact {
// Offsets are bytes into the 127-byte record; the kind byte holds the character that also starts
// both contact index keys.
constexpr size_t kKind = 0;  // 'C' customer, 'S' supplier
constexpr TextField kAccountRef{1, 9};
constexpr TextField kTelephone{10, 31};
constexpr TextField kName{41, 31};
constexpr TextField kDelegated{72, 33};
constexpr size_t kFollowUp = 105;
constexpr size_t kCallDate = 107;
constexpr size_t kStart = 113;     // 32-bit seconds since midnight
constexpr size_t kEnd = 117;       // 32-bit seconds since midnight
constexpr size_t kDuration = 121;  // 32-bit seconds
// Sits between the call date at 107 and the start time at 113, filling bytes 109 to 112; 0 means
// the contact has no notes.
constexpr size_t kDetails = 109;   // unsigned 32-bit: first record of the notes in "CONTMEMO.DTA"
}  // namespace contact

namespace delivery {
// Bytes below 13 are never written here, so they keep what Clear left in them.
constexpr size_t kAddressRef = 13;  // 32-bit
constexpr TextField kName{21, 61};
constexpr TextField kDescription{82, 61};
constexpr TextField kAccountRef{143, 9};
constexpr size_t kAddress = 152;  // five lines of 61 bytes
constexpr TextField kTelephone{457, 31};
constexpr TextField kFax{488, 31};
constexpr TextField kContact{519, 31};
constexpr TextField kEmail{550, 256};
constexpr size_t kTaxCode = 806;  // 16-bit code number
constexpr TextField kCountry{808, 3};
// The VAT number ends at byte 831, the last byte of the 832-byte record.
constexpr TextField kVatReg{811, 21};
}  // namespace delivery

namespace price_list {
constexpr size_t kType = 0;  // one character
constexpr TextField kRef{1, 9};
constexpr TextField kName{10, 61};
constexpr size_t kCurrency = 71;      // 8-bit
constexpr size_t kStaticPrices = 72;  // 16-bit
}  // namespace price_list

namespace price {
// Holds the key built by PriceKey: 1 type byte, 8 padded reference bytes and up to 31 stock code
// bytes, exactly the 40 bytes of the field.
constexpr TextField kKey{0, 40};  // the record's index key: type, list, stock code
constexpr size_t kType = 40;      // one character
constexpr TextField kRef{41, 9};
constexpr TextField kStockCode{50, 31};
constexpr size_t kMethod = 81;  // 32-bit
constexpr size_t kValue = 85;   // doubles from here on
constexpr size_t kStored = 93;
constexpr size_t kRounderMethod = 101;     // 8-bit
constexpr size_t kRounderDirection = 102;  // 8-bit
constexpr size_t kMultipleOf = 103;
constexpr size_t kAdjustment = 111;
}  // namespace price

// Key parts padded to their widths: "C" + "ABB001  " and so on.
std::string Pad(const std::string& s, size_t width) {
    // Longer strings are cut as well, since resize drops the tail: "ABCDEFGHIJ" at width 8 becomes
    // "ABCDEFGH".
    std::string r = s;
    r.resize(width, ' ');
    return r;
}

std::string PriceKey(char type, const std::string& ref, const std::string& stock) {
    // Only the reference is padded; the stock code goes last, so its length does not shift the
    // other parts. For type 'S', ref "A1" and code "X" the key is "SA1", six spaces, then "X".
    return std::string(1, type) + Pad(ref, 8) + stock;
}

// Writes one delivery address list to its data file and builds the index over it; the three lists
// share this layout and differ only in the files named.
void WriteAddressFile(DataDir& dir, const std::vector<DeliveryAddress>& list, FileNo file,
                      FileNo index_file) {
    using namespace delivery;
    auto w = dir.Open(file);
    IndexBuilder index(index_file);
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < list.size(); ++i) {
        const DeliveryAddress& d = list[i];
        // A deleted entry still takes its slot as a record cleared with 0xFF, so later entries
        // keep record number i + 1, but it gets no index key.
        if (d.deleted) {
            r.Clear(0xFF);
            w->Append(r);
            continue;
        }
        r.Clear();
        r.I32(kAddressRef, d.address_ref);
        r.Text(kName, d.name);
        r.Text(kDescription, d.description);
        r.Text(kAccountRef, d.account_ref);
        for (int k = 0; k < 5; ++k) r.Text(kAddress + k * 61, 61, d.address.line[k]);
        r.Text(kTelephone, d.telephone);
        r.Text(kFax, d.fax);
        r.Text(kContact, d.contact);
        r.Text(kEmail, d.email);
        r.I16(kTaxCode, d.tax_code);
        r.Text(kCountry, d.country);
        r.Text(kVatReg, d.vat_reg);
        w->Append(r);
        char number[16];
        // The key is the account reference padded to 8, then the address number in at least four
        // zero-filled digits: "ABB001" with 7 gives "ABB001  0007".
        std::snprintf(number, sizeof number, "%04d", d.address_ref);
        index.AddText(Pad(d.account_ref, 8) + number, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
}

}  // namespace

// Writes contacts, their notes and two indexes in one pass; both keys point at record i + 1 and
// begin with the kind and padded account reference, the second adding the call date.
void WriteContacts(DataDir& dir, const CompanyModel& m) {
    using namespace contact;
    auto w = dir.Open(kContactDta);
    auto memo = dir.Open(kContMemoDta);
    IndexBuilder by_account(kContIndADta), by_date(kContIndDDta);
    Record r(kFileSet[kContactDta].record_length);
    for (size_t i = 0; i < m.contacts.size(); ++i) {
        const ContactEntry& c = m.contacts[i];
        r.Clear();
        r.U8(kKind, static_cast<uint8_t>(c.kind));
        r.Text(kAccountRef, c.account_ref);
        r.Text(kTelephone, c.telephone);
        r.Text(kName, c.name);
        r.Text(kDelegated, c.delegated);
        r.Date(kFollowUp, c.follow_up);
        r.Date(kCallDate, c.call_date);
        r.U32(kStart, c.start);
        r.U32(kEnd, c.end);
        r.U32(kDuration, c.duration);
        r.U32(kDetails, c.details_record);
        w->Append(r);
        // Notes are appended as contacts are met, so each contact's first notes record must be the
        // next free one in the memo file; a contact out of step stops the run rather than pointing
        // at another contact's notes.
        if (c.details_record != 0) {
            if (memo->records() + 1 != c.details_record)
                throw std::logic_error("contact notes out of order");
            AppendMemo(*memo, c.details);
        }
        const std::string key = std::string(1, c.kind) + Pad(c.account_ref, 8);
        by_account.AddText(key, static_cast<uint32_t>(i + 1));
        // The date part is eight digits, year then month then day, so keys for one account sort by
        // call date.
        int y, mo, d;
        CivilDate(c.call_date, &y, &mo, &d);
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", y, mo, d);
        by_date.AddText(key + date, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    memo->Close();
    by_account.Write(dir);
    by_date.Write(dir);
}

void WriteDeliveryAddresses(DataDir& dir, const CompanyModel& m) {
    WriteAddressFile(dir, m.sales_del, kSalDaDta, kSalDaIdxDta);
    WriteAddressFile(dir, m.purchase_del, kPurDaDta, kPurDaIdxDta);
    WriteAddressFile(dir, m.company_del, kComDaDta, kComDaIdxDta);
}

void WritePriceLists(DataDir& dir, const CompanyModel& m) {
    using namespace price_list;
    auto w = dir.Open(kPrLstDta);
    IndexBuilder index(kPrLstIdxDta);
    Record r(kFileSet[kPrLstDta].record_length);
    for (size_t i = 0; i < m.price_lists.size(); ++i) {
        const PriceList& l = m.price_lists[i];
        // Deleted lists keep their record slot filled with 0xFF and are left out of the index, as
        // in WriteAddressFile.
        if (l.deleted) {
            r.Clear(0xFF);
            w->Append(r);
            continue;
        }
        r.Clear();
        r.U8(kType, static_cast<uint8_t>(l.type));
        r.Text(kRef, l.ref);
        r.Text(kName, l.name);
        r.U8(kCurrency, l.currency);
        r.I16(kStaticPrices, l.static_prices);
        w->Append(r);
        // The key is the type character followed by the reference exactly as stored, without
        // padding to 8.
        index.AddText(std::string(1, l.type) + l.ref, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
}

void WritePrices(DataDir& dir, const CompanyModel& m) {
    using namespace price;
    auto w = dir.Open(kPriceDta);
    IndexBuilder index(kPriceIdxDta);
    Record r(kFileSet[kPriceDta].record_length);
    for (size_t i = 0; i < m.prices.size(); ++i) {
        const Price& p = m.prices[i];
        if (p.deleted) {
            r.Clear(0xFF);
            w->Append(r);
            continue;
        }
        // Built once and used both as the stored key field and as the index key, so the two cannot
        // differ.
        const std::string key = PriceKey(p.type, p.ref, p.stock_code);
        r.Clear();
        r.PaddedText(kKey, key);
        r.U8(kType, static_cast<uint8_t>(p.type));
        r.Text(kRef, p.ref);
        r.Text(kStockCode, p.stock_code);
        r.I32(kMethod, p.method);
        r.F64(kValue, p.value);
        r.F64(kStored, p.stored);
        r.U8(kRounderMethod, p.rounder_method);
        r.U8(kRounderDirection, p.rounder_direction);
        r.F64(kMultipleOf, p.multiple_of);
        r.F64(kAdjustment, p.adjustment);
        w->Append(r);
        index.AddText(key, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
}

}  // namespace vantor::mkcompany
