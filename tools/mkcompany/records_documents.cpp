// Invoices and orders: "INVOICE.DTA", "SAORDER.DTA" and "PUORDER.DTA"
// (1490-byte documents, one layout) with their number indexes, the item
// files "INVITEM.DTA", "SAOITEM.DTA" and "PUOITEM.DTA" (474-byte lines; record
// 1 is the file's header), goods received and despatched notes ("GNDATA.DTA",
// "GDNDATA.DTA" with their indexes) and "INTRASTD.DTA".

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

namespace document {
// Writes invoices, sales orders and purchase orders, their item lines and line texts, goods
// received and despatched notes, and Intrastat lines, as fixed-length records at the byte offsets
// declared below. The three document kinds share WriteDocumentFile, which writes the documents
// with a text index keyed on each document number and then the item file, whose record 1 is a
// header counting records and lines. Links between records, such as a document's first item, an
// item's next line and its text record, are copied from the model, not computed here.
// WriteLineTexts throws unless the model's text record numbers follow on one after another across
// all three item lists.
constexpr size_t kNumber = 0;  // 32-bit invoice or order number
constexpr TextField kAccountRef{4, 9};
constexpr TextField kName{13, 61};
constexpr size_t kAddress = 74;  // five lines of 61 bytes
constexpr TextField kDelName{379, 61};
constexpr size_t kDelAddress = 440;  // five lines of 61 bytes
constexpr TextField kContact{745, 31};
constexpr TextField kOtherRef{787, 8};  // order number, invoice number or reference
constexpr TextField kTakenBy{795, 61};
constexpr TextField kCustOrder{856, 31};
constexpr TextField kCustTel{887, 31};
constexpr size_t kNotes = 918;  // three lines of 61 bytes
constexpr TextField kPaymentRef{1101, 9};
constexpr TextField kCarrNominal{1110, 9};
constexpr TextField kGlobalNominal{1128, 9};
constexpr TextField kGlobalDetails{1137, 61};
constexpr size_t kType = 1198;             // 8-bit type code
// Each double takes eight bytes: foreign items net at 1201, tax at 1209, settlement rate at 1217,
// and so on up to items tax at 1265; prepaid resumes at 1281.
constexpr size_t kForeignItemsNet = 1201;  // doubles from here on
constexpr size_t kForeignItemsTax = 1209;
constexpr size_t kSettlementRate = 1217;
constexpr size_t kForeignPrepaid = 1225;
constexpr size_t kForeignCarrNet = 1233;
constexpr size_t kForeignCarrTax = 1241;
constexpr size_t kCustDiscRate = 1249;
constexpr size_t kItemsNet = 1257;
constexpr size_t kItemsTax = 1265;
constexpr size_t kPrepaid = 1281;
constexpr size_t kCarrNet = 1289;
constexpr size_t kCarrTax = 1297;
constexpr size_t kDate = 1313;
constexpr size_t kSettlementDays = 1315;  // 16-bit
constexpr size_t kSecondDate = 1317;      // despatch or delivery date
constexpr size_t kCarrTaxCode = 1319;     // 16-bit code numbers and departments
constexpr size_t kCarrDept = 1321;
constexpr size_t kGlobalTaxCode = 1323;
constexpr size_t kGlobalDept = 1325;
constexpr size_t kFirstItem = 1331;  // unsigned 32-bit record number in the item file
constexpr TextField kConsignment{1335, 31};
constexpr size_t kCourier = 1366;       // 16-bit record number in "COURWWW.DTA"
// A document's currency n is record n + 1 of the currency file, which is where that file stores
// currency n.
constexpr size_t kCurrency = 1368;      // 8-bit, currencies count from 0
constexpr size_t kCurrencyType = 1369;  // 8-bit
constexpr size_t kEuroGross = 1370;
constexpr size_t kEuroRate = 1378;
constexpr size_t kForeignRate = 1394;
constexpr size_t kPrinted = 1474;  // 8-bit
constexpr size_t kPosted = 1475;   // 8-bit
constexpr size_t kStatus = 1476;   // 8-bit order status
}  // namespace document

namespace item {
constexpr TextField kStockCode{0, 31};
constexpr TextField kDescription{31, 61};
constexpr TextField kComment1{92, 61};
constexpr TextField kComment2{153, 61};
constexpr TextField kUnit{214, 9};
constexpr size_t kQty = 223;  // doubles from here on
constexpr size_t kQtyAllocated = 231;
constexpr size_t kQtyDelivered = 239;
constexpr size_t kQtyDespatch = 247;
constexpr size_t kForeignUnitPrice = 255;
constexpr size_t kUnitPrice = 263;
constexpr size_t kDiscountRate = 271;
constexpr size_t kDiscountAmount = 279;  // in the document's currency
constexpr size_t kDeliveryDate = 287;
constexpr size_t kQtyLastDespatch = 297;
constexpr size_t kDocumentNumber = 305;  // 32-bit
constexpr size_t kItemNumber = 309;      // 16-bit
constexpr size_t kLineKind = 311;        // 8-bit: 0 product, 1 service, 2 product with text
constexpr size_t kTaxRate = 316;
constexpr size_t kForeignFullNet = 324;
constexpr size_t kForeignNet = 332;
constexpr size_t kForeignTax = 340;
constexpr size_t kAddDiscRate = 348;
constexpr size_t kFullNet = 356;
constexpr size_t kNet = 364;
constexpr size_t kTax = 372;
constexpr TextField kNominal{380, 9};
constexpr size_t kDept = 390;     // 16-bit
constexpr size_t kTaxCode = 392;  // 16-bit code number
// Zero means the line has no text, and WriteLineTexts skips such lines.
constexpr size_t kText = 394;     // unsigned 32-bit: first record of the text in "SRVTEXT.DTA"
constexpr size_t kNext = 398;     // unsigned 32-bit: next line of the document
constexpr TextField kJob{402, 21};
constexpr TextField kExtOrderRef{431, 31};
constexpr size_t kExtOrderLine = 462;  // 32-bit
constexpr size_t kProjectId = 466;     // 32-bit
}  // namespace item

// Record 1 of an item file: the number of records in use (the header
// included) and the number of lines.
namespace item_header {
constexpr size_t kRecordsInUse = 0;  // unsigned 32-bit
constexpr size_t kLines = 4;         // unsigned 32-bit
}  // namespace item_header

namespace grn {
constexpr size_t kOrderNumber = 0;  // 32-bit
constexpr size_t kNoteNumber = 4;   // 32-bit
constexpr size_t kItemNumber = 8;   // 32-bit
constexpr TextField kAccountRef{12, 9};
constexpr size_t kOrderItem = 21;  // 16-bit
constexpr TextField kStockCode{23, 31};
constexpr TextField kDescription{54, 61};
constexpr TextField kSupplierNote{115, 21};
constexpr size_t kDate = 136;
constexpr size_t kQty = 138;
constexpr size_t kQtyOnOrder = 146;
}  // namespace grn

namespace gdn {
// The despatched-note layout starts four bytes later than the received-note layout; bytes 0 to 3
// are left as Clear sets them.
constexpr size_t kOrderNumber = 4;
constexpr size_t kNoteNumber = 8;
constexpr size_t kItemNumber = 12;
constexpr TextField kAccountRef{16, 9};
constexpr size_t kOrderItem = 25;
constexpr TextField kStockCode{27, 31};
constexpr TextField kDescription{58, 61};
constexpr TextField kCustomerNote{119, 21};
constexpr size_t kDate = 140;
constexpr size_t kQty = 142;
constexpr size_t kQtyOnOrder = 150;
constexpr size_t kPrinted = 190;  // 8-bit
}  // namespace gdn

namespace intrastat {
constexpr TextField kOrderNumber{0, 8};
constexpr TextField kStockCode{8, 31};
constexpr TextField kDescription{39, 61};
constexpr size_t kQuantity = 100;
constexpr TextField kNotc{108, 4};
constexpr TextField kDeliveryTerms{112, 4};
constexpr size_t kNetMass = 116;
constexpr size_t kGoodsValue = 124;
// Three bytes, the same width as a country code in the country file.
constexpr TextField kCountry{132, 3};
constexpr size_t kUnit = 135;
constexpr TextField kDeliveryStatus{143, 9};
constexpr TextField kCommodity{152, 9};
constexpr size_t kQtyOrdered = 165;
constexpr size_t kQtyDelivered = 173;
constexpr size_t kQtyToConfirm = 181;
constexpr size_t kDate = 189;
constexpr TextField kAccountRef{191, 9};
}  // namespace intrastat

// Writes one document kind: first the document file and its number index, then the item file. Each
// document's index entry points at its 1-based record, and item i of f.items is record i + 2,
// because the header is record 1.
void WriteDocumentFile(DataDir& dir, const DocumentFile& f, FileNo file, FileNo index_file,
                       FileNo item_file) {
    {
        using namespace document;
        auto w = dir.Open(file);
        IndexBuilder index(index_file);
        Record r(kFileSet[file].record_length);
        for (size_t i = 0; i < f.documents.size(); ++i) {
            const Document& d = f.documents[i];
            r.Clear();
            r.U32(kNumber, d.number);
            r.Text(kAccountRef, d.account_ref);
            r.Text(kName, d.name);
            for (int k = 0; k < 5; ++k) {
                // Address and delivery line k start at 74 + k * 61 and 440 + k * 61. The last
                // lines (k = 4) take bytes 318 to 378 and 684 to 744, just short of the delivery
                // name at 379 and the contact at 745.
                r.Text(kAddress + k * 61, 61, d.address.line[k]);
                r.Text(kDelAddress + k * 61, 61, d.del_address.line[k]);
            }
            r.Text(kDelName, d.del_name);
            r.Text(kContact, d.contact);
            r.Text(kOtherRef, d.other_ref);
            r.Text(kTakenBy, d.taken_by);
            r.Text(kCustOrder, d.cust_order);
            r.Text(kCustTel, d.cust_tel);
            // Note line k starts at 918 + k * 61, so the three lines end at 1100, before the
            // payment reference at 1101.
            for (int k = 0; k < 3; ++k) r.Text(kNotes + k * 61, 61, d.notes[k]);
            r.Text(kPaymentRef, d.payment_ref);
            r.Text(kCarrNominal, d.carr_nominal);
            r.Text(kGlobalNominal, d.global_nominal);
            r.Text(kGlobalDetails, d.global_details);
            r.U8(kType, d.type);
            // Money amounts pass through Money, while the settlement, discount, euro and foreign
            // rates are stored as given.
            r.F64(kForeignItemsNet, Money(d.foreign_items_net));
            r.F64(kForeignItemsTax, Money(d.foreign_items_tax));
            r.F64(kSettlementRate, d.settlement_rate);
            r.F64(kForeignPrepaid, Money(d.foreign_prepaid));
            r.F64(kForeignCarrNet, Money(d.foreign_carr_net));
            r.F64(kForeignCarrTax, Money(d.foreign_carr_tax));
            r.F64(kCustDiscRate, d.cust_disc_rate);
            r.F64(kItemsNet, Money(d.items_net));
            r.F64(kItemsTax, Money(d.items_tax));
            r.F64(kPrepaid, Money(d.prepaid));
            r.F64(kCarrNet, Money(d.carr_net));
            r.F64(kCarrTax, Money(d.carr_tax));
            r.Date(kDate, d.date);
            r.I16(kSettlementDays, d.settlement_days);
            r.Date(kSecondDate, d.second_date);
            // Tax codes are stored unsigned and departments signed, in alternating 16-bit slots
            // from 1319 to 1325.
            r.U16(kCarrTaxCode, d.carr_tax_code);
            r.I16(kCarrDept, d.carr_dept);
            r.U16(kGlobalTaxCode, d.global_tax_code);
            r.I16(kGlobalDept, d.global_dept);
            // The model supplies this item-file record number; with the header at record 1,
            // f.items[0] is record 2.
            r.U32(kFirstItem, d.first_item);
            r.Text(kConsignment, d.consignment);
            r.I16(kCourier, d.courier);
            r.U8(kCurrency, d.currency);
            r.U8(kCurrencyType, d.currency_type);
            r.F64(kEuroGross, Money(d.euro_gross));
            r.F64(kEuroRate, d.euro_rate);
            r.F64(kForeignRate, d.foreign_rate);
            r.U8(kPrinted, d.printed ? 1 : 0);
            r.U8(kPosted, d.posted ? 1 : 0);
            r.U8(kStatus, d.status);
            w->Append(r);
            // Number indexes are text indexes: the number's decimal digits.
            index.AddText(std::to_string(d.number), static_cast<uint32_t>(i + 1));
        }
        w->Close();
        // The index is built alongside the document file and written only once that file is
        // closed.
        index.Write(dir);
    }
    using namespace item;
    auto w = dir.Open(item_file);
    Record r(kFileSet[item_file].record_length);
    // Twelve item lines give a header of 13 records in use and 12 lines; an empty list still
    // writes the header, with 1 and 0.
    r.U32(item_header::kRecordsInUse, static_cast<uint32_t>(f.items.size() + 1));
    r.U32(item_header::kLines, static_cast<uint32_t>(f.items.size()));
    w->Append(r);
    for (const DocItem& it : f.items) {
        // Clearing also wipes the header counts, which share bytes 0 to 7 with the stock code
        // field.
        r.Clear();
        r.Text(kStockCode, it.stock_code);
        r.Text(kDescription, it.description);
        r.Text(kComment1, it.comment1);
        r.Text(kComment2, it.comment2);
        r.Text(kUnit, it.unit);
        r.F64(kQty, it.qty);
        r.F64(kQtyAllocated, it.qty_allocated);
        r.F64(kQtyDelivered, it.qty_delivered);
        r.F64(kQtyDespatch, it.qty_despatch);
        r.F64(kForeignUnitPrice, it.foreign_unit_price);
        r.F64(kUnitPrice, it.unit_price);
        r.F64(kDiscountRate, it.discount_rate);
        r.F64(kDiscountAmount, Money(it.foreign_discount));
        r.Date(kDeliveryDate, it.delivery_date);
        r.F64(kQtyLastDespatch, it.qty_last_despatch);
        // Each line stores its owning document's number and its position in that document, beside
        // the next-line link.
        r.U32(kDocumentNumber, it.document_number);
        r.I16(kItemNumber, it.item_number);
        r.U8(kLineKind, it.line_kind);
        r.F64(kTaxRate, it.tax_rate);
        r.F64(kForeignFullNet, Money(it.foreign_full_net));
        r.F64(kForeignNet, Money(it.foreign_net));
        r.F64(kForeignTax, Money(it.foreign_tax));
        r.F64(kAddDiscRate, it.add_disc_rate);
        r.F64(kFullNet, Money(it.full_net));
        r.F64(kNet, Money(it.net));
        r.F64(kTax, Money(it.tax));
        r.Text(kNominal, it.nominal);
        r.I16(kDept, it.dept);
        r.U16(kTaxCode, it.tax_code);
        r.U32(kText, it.text_record);
        r.U32(kNext, it.next);
        r.Text(kJob, it.job);
        r.Text(kExtOrderRef, it.ext_order_ref);
        // The external order line and the project id are written signed, unlike the unsigned text
        // and next links.
        r.I32(kExtOrderLine, it.ext_order_line);
        r.I32(kProjectId, it.project_id);
        w->Append(r);
    }
    w->Close();
}

// Builds a note index key from the note and item numbers, each zero-padded to ten digits: note 42,
// item 3 gives "0000000042" then "0000000003", 20 characters in all. For numbers of up to ten
// digits, the padding makes text order match numeric order, note first and then item, and the
// 32-byte buffer holds the key and its terminator.
std::string NoteKey(const NoteItem& n) {
    char b[32];
    std::snprintf(b, sizeof b, "%010u%010u", n.note_number, n.item_number);
    return b;
}

}  // namespace

// Each of these three writers passes one model list, with its data, index and item file numbers,
// to WriteDocumentFile.
void WriteInvoices(DataDir& dir, const CompanyModel& m) {
    WriteDocumentFile(dir, m.invoices, kInvoiceDta, kInvIndexDta, kInvItemDta);
}

void WriteSalesOrders(DataDir& dir, const CompanyModel& m) {
    WriteDocumentFile(dir, m.sales_orders, kSaOrderDta, kSaoIndexDta, kSaoItemDta);
}

void WritePurchaseOrders(DataDir& dir, const CompanyModel& m) {
    WriteDocumentFile(dir, m.purchase_orders, kPuOrderDta, kPuoIndexDta, kPuoItemDta);
}

// Writes the texts of all item lines into one file: invoices first, then sales orders, then
// purchase orders, so text record numbers run on across the three lists.
void WriteLineTexts(DataDir& dir, const CompanyModel& m) {
    auto w = dir.Open(kSrvTextDta);
    for (const DocumentFile* f : {&m.invoices, &m.sales_orders, &m.purchase_orders}) {
        for (const DocItem& it : f->items) {
            // Lines without text are skipped and take no record.
            if (it.text_record == 0) continue;
            // Each text must start at the next free record: if the file holds 4 records, the next
            // text_record must be 5. The check runs against the records actually in the file, so
            // the model's numbers must allow for however many records each earlier AppendMemo call
            // appended.
            if (w->records() + 1 != it.text_record)
                throw std::logic_error("line texts out of order");
            AppendMemo(*w, it.text);
        }
    }
    w->Close();
}

// Writes received-note lines with their index, then despatched-note lines with theirs; both
// indexes are keyed on NoteKey and point at 1-based record numbers.
void WriteGoodsNotes(DataDir& dir, const CompanyModel& m) {
    {
        using namespace grn;
        auto w = dir.Open(kGnDataDta);
        IndexBuilder index(kGnIndexDta);
        Record r(kFileSet[kGnDataDta].record_length);
        for (size_t i = 0; i < m.grn_items.size(); ++i) {
            const NoteItem& n = m.grn_items[i];
            if (n.deleted) {
                r.Clear(0xFF);
                w->Append(r);
                continue;
            }
            r.Clear();
            r.U32(kOrderNumber, n.order_number);
            r.U32(kNoteNumber, n.note_number);
            r.U32(kItemNumber, n.item_number);
            r.Text(kAccountRef, n.account_ref);
            r.I16(kOrderItem, n.order_item);
            r.Text(kStockCode, n.stock_code);
            r.Text(kDescription, n.description);
            r.Text(kSupplierNote, n.supplier_note);
            r.Date(kDate, n.date);
            r.F64(kQty, n.qty);
            r.F64(kQtyOnOrder, n.qty_on_order);
            w->Append(r);
            // Only lines that are not deleted reach this point, so the index never points at a
            // 0xFF record.
            index.AddText(NoteKey(n), static_cast<uint32_t>(i + 1));
        }
        w->Close();
        index.Write(dir);
    }
    using namespace gdn;
    auto w = dir.Open(kGdnDataDta);
    IndexBuilder index(kGdnIndexDta);
    Record r(kFileSet[kGdnDataDta].record_length);
    for (size_t i = 0; i < m.gdn_items.size(); ++i) {
        const NoteItem& n = m.gdn_items[i];
        r.Clear();
        r.U32(kOrderNumber, n.order_number);
        r.U32(kNoteNumber, n.note_number);
        r.U32(kItemNumber, n.item_number);
        r.Text(kAccountRef, n.account_ref);
        r.I16(kOrderItem, n.order_item);
        r.Text(kStockCode, n.stock_code);
        r.Text(kDescription, n.description);
        r.Text(kCustomerNote, n.supplier_note);
        r.Date(kDate, n.date);
        r.F64(kQty, n.qty);
        r.F64(kQtyOnOrder, n.qty_on_order);
        // Despatched-note lines also store a printed flag at 190, which received-note lines lack.
        r.U8(kPrinted, n.printed ? 1 : 0);
        w->Append(r);
        index.AddText(NoteKey(n), static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
}

// Writes one Intrastat record per line in model order; no index is built for this file.
void WriteIntrastat(DataDir& dir, const CompanyModel& m) {
    using namespace intrastat;
    auto w = dir.Open(kIntrastdDta);
    Record r(kFileSet[kIntrastdDta].record_length);
    for (const IntrastatLine& l : m.intrastat) {
        r.Clear();
        r.Text(kOrderNumber, l.order_number);
        r.Text(kStockCode, l.stock_code);
        r.Text(kDescription, l.description);
        r.F64(kQuantity, l.quantity);
        r.Text(kNotc, l.notc);
        r.Text(kDeliveryTerms, l.delivery_terms);
        r.F64(kNetMass, l.net_mass);
        // Only the goods value passes through Money; the quantities, mass and unit are stored as
        // given.
        r.F64(kGoodsValue, Money(l.goods_value));
        r.Text(kCountry, l.country);
        r.F64(kUnit, l.unit);
        r.Text(kDeliveryStatus, l.delivery_status);
        r.Text(kCommodity, l.commodity);
        r.F64(kQtyOrdered, l.qty_ordered);
        r.F64(kQtyDelivered, l.qty_delivered);
        r.F64(kQtyToConfirm, l.qty_to_confirm);
        r.Date(kDate, l.date);
        r.Text(kAccountRef, l.account_ref);
        w->Append(r);
    }
    w->Close();
}

}  // namespace vantor::mkcompany
