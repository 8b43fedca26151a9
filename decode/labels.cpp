// Label tables.

#include "decode/labels.h"

namespace vantor::decode {

namespace {

// Indexed by code - 1, so entry 0 is transaction type 1.
const char* const kTranTypes[] = {"SI", "SC", "SR", "SA", "SD", "PI", "PC", "PP", "PA", "PD",
                                  "BP", "BR", "CP", "CR", "JD", "JC", "VP", "VR", "CC", "CD"};

const char* const kStockTypes[] = {"AI", "AO", "GI", "GO", "MI", "MO", "GR", "DI", "DO", "WO"};

// Indexed by the code itself from 0, unlike the 1-based tables. There are eleven entries, so codes
// 0 to 10.
const char* const kInvoiceTypes[] = {
    "Product Invoice",       "Product Invoice (from SOP)", "Service Invoice",
    "Product Credit Note",   "Service Credit Note",        "Product Proforma",
    "Product Quotation",     "Service Proforma",           "Service Quotation",
    "Sales Order Quotation", "Purchase Order Quotation"};

// Indexed by the numbers AllocatedStatus and OrderStatus return: 3 "Cancelled", 4 "Held", 5 "On
// Order".
const char* const kOrderStatus[] = {"", "Part", "Full", "Cancelled", "Held", "On Order"};
const char* const kDespatchStatus[] = {"", "Part", "Complete"};

struct VatBox {
    const char* name;
    const char* description;
};
// Entry 0 is the fallback for any box outside 1 to 9, so the table has ten entries.
const VatBox kVatBoxes[] = {
    {"UNKNOWN_BOX", "Unknown box number"},
    {"VAT_DUE_PERIOD_SALES", "VAT due in this period on sales"},
    {"VAT_DUE_EC_ACQUISITIONS", "VAT due in this period on EC acquisitions"},
    {"TOTAL_VAT_DUE", "Total VAT due (sum of boxes 1 and 2)"},
    {"VAT_RECLAIMED_PERIOD_PURCHASES", "VAT reclaimed in this period on purchases"},
    {"NET_VAT_PAID", "Net VAT to be paid to Customs or reclaimed by you"},
    {"TOTAL_SALES", "Total value of sales, excluding VAT"},
    {"TOTAL_PURCHASES", "Total value of purchases, excluding VAT"},
    {"TOTAL_EC_SALES", "Total value of EC sales, excluding VAT"},
    {"TOTAL_EC_PURCHASES", "Total value of EC purchases, excluding VAT"},
};

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

}  // namespace

// The range check keeps code - 1 inside the twenty entries; 0 and 21 upward give "XX".
const char* TransactionType(uint8_t code) {
    return code >= 1 && code <= 20 ? kTranTypes[code - 1] : "XX";
}

const char* StockMovementType(uint8_t code) {
    return code >= 1 && code <= 10 ? kStockTypes[code - 1] : "XX";
}

// Codes are unsigned, so only the upper bound needs checking.
const char* InvoiceTypeName(uint8_t code) {
    return code <= 10 ? kInvoiceTypes[code] : "Unknown type";
}

const char* InvoiceOrCredit(uint8_t code) {
    switch (code) {
        case 0:
        case 1:
        case 2:
            return "Invoice";
        case 3:
        case 4:
            return "Credit Note";
        case 5:
        case 7:
            return "Proforma";
        case 6:
        case 8:
        case 9:
        case 10:
            return "Quotation";
        default:
            return "";
    }
}

// Codes 11 and 12 count as Proforma here, although InvoiceTypeName has no entry for them.
const char* OrderOrQuote(uint8_t code, bool sales) {
    switch (code) {
        case 5:
        case 7:
        case 11:
        case 12:
            return "Proforma";
        case 6:
        case 8:
        case 9:
        case 10:
            return "Quotation";
        default:
            return sales ? "Sales Order" : "Purchase Order";
    }
}

// Status bytes 0 to 8 keep their low two bits, so 6 gives 2 (full) and 7 gives 3 (cancelled).
// Bytes 9 and 10 mean held (4), and 11 upward give 0.
uint8_t AllocatedStatus(uint8_t s) {
    if (s == 9 || s == 10) return 4;
    if (s <= 8) return s & 3;
    return 0;
}

// Bytes 0 to 8 divide by four: 0 to 3 give 0, 4 to 7 give 1 and 8 gives 2. Byte 9 is part
// despatched, and 10 upward give 0.
uint8_t DespatchStatus(uint8_t s) {
    if (s == 9) return 1;
    if (s <= 8) return s / 4;
    return 0;
}

// Uses the same low two bits as AllocatedStatus but maps them onto the label numbers. Example:
// byte 6 has bits 2 and gives 5 ("On Order"), byte 7 has bits 3 and gives 3 ("Cancelled"). Bytes 9
// upward give 0.
uint8_t OrderStatus(uint8_t s) {
    const uint8_t t = s <= 8 ? (s & 3) : 0;
    switch (t) {
        case 2:
            return 5;
        case 3:
            return 3;
        default:
            return 0;
    }
}

// Only bytes 6, 7 and 8 report a delivery; every other byte gives 0.
uint8_t DeliveryStatus(uint8_t s) {
    if (s == 6 || s == 7) return 1;
    if (s == 8) return 2;
    return 0;
}

// Numbers of 6 upward give an empty label instead of reading past the table.
const char* OrderStatusLabel(uint8_t n) {
    return n < 6 ? kOrderStatus[n] : "";
}

const char* DespatchStatusLabel(uint8_t n) {
    return n < 3 ? kDespatchStatus[n] : "";
}

const char* DepreciationMethod(int16_t code) {
    switch (code) {
        case 1:
            return "Straight";
        case 2:
            return "Reducing";
        case 3:
            return "Write Off";
        default:
            return "";
    }
}

const char* CreditPosition(int16_t code) {
    switch (code) {
        case 0:
            return "Good";
        case 1:
            return "Reminder";
        case 2:
            return "Warning";
        case 3:
            return "Legal";
        default:
            return "";
    }
}

// A box outside 1 to 9 is replaced by index 0, so the lookup never leaves the table.
const char* VatBoxName(int box) {
    return kVatBoxes[box >= 1 && box <= 9 ? box : 0].name;
}

const char* VatBoxDescription(int box) {
    return kVatBoxes[box >= 1 && box <= 9 ? box : 0].description;
}

const char* VatTranName(int tran) {
    switch (tran) {
        case 1:
            return "Invoice";
        case 2:
            return "Credit";
        case 3:
            return "Bank";
        case 4:
            return "Journal";
        default:
            return "";
    }
}

// Month numbers are 1-based, so entry month - 1 is read.
const char* MonthName(int month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

}  // namespace vantor::decode
