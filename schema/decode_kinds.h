#pragma once
// Decode kinds: the rule that gives a column its value (COLUMNDEF::kind). The
// dictionary assigns them by number (schema/columns.cpp, docs/dictionary.md,
// docs/computed-columns.md keep the numbers); code names them through
// DecodeKind. decode/columns.cpp holds each kind's rule; the traits below say
// what a kind needs beyond its own record, each rule of that kind in one
// place.
//
// VANTOR_DECODE_KINDS is the one list of kinds: it makes the enum and the name
// lookup, so a kind cannot be named in one and missing in the other. Members
// of a family (aged bands, tax slots, control accounts...) stand in their
// stored order; code reaches member i of a family through KindOrdinal, never
// by arithmetic on numbers.

#include <cstddef>
#include <cstdint>

namespace vantor::schema {

// clang-format off
#define VANTOR_DECODE_KINDS(X)                                                                     \
    X(Stored,                        0)  /* the stored field at the column's offset */             \
    /* codes and labels */                                                                         \
    X(TransactionTypeName,           1)  /* "SI", "SC", ... of the type byte */                    \
    X(StockMovementTypeName,         5)  /* "AI", "AO", ... of a stock movement */                 \
    X(InvoiceTypeName,              11)                                                            \
    X(InvoiceOrCredit,              12)                                                            \
    X(SalesOrderOrQuote,            13)                                                            \
    X(PurchaseOrderOrQuote,         14)                                                            \
    X(AllocatedStatusCode,         131)                                                            \
    X(AllocatedStatus,             132)                                                            \
    X(DespatchStatusCode,          133)                                                            \
    X(DespatchStatus,              134)                                                            \
    X(OrderStatusCode,             135)                                                            \
    X(OrderStatus,                 136)                                                            \
    X(DeliveryStatusCode,          137)                                                            \
    X(DeliveryStatus,              138)                                                            \
    X(DepreciationMethodName,      181)                                                            \
    X(CreditPositionName,          373)                                                            \
    X(YesNoFlag,                    46)  /* "Y" or "N" of a flag byte */                           \
    X(DocumentFlag,                 53)  /* "Y" or the empty text */                               \
    X(HeaderBankFlag,               45)  /* "R" or "N": bank reconciled */                         \
    X(SplitBankFlag,                51)                                                            \
    X(HeaderPaidStatus,             47)  /* "Y", "P" or "N" */                                     \
    X(SplitPaidStatus,              56)                                                            \
    X(TaxCodeText,                 110)  /* "T%u" of a 16-bit code */                              \
    X(CurrencyNumber,              183)  /* stored byte + 1 */                                     \
    X(LeftTrimmedText,             306)                                                            \
    X(PriceType,                   307)  /* one character */                                       \
    X(EmuMember,                   350)  /* bit 0 of the byte */                                   \
    X(BaseCurrency,                351)  /* bit 1 of the byte */                                   \
    /* record numbers */                                                                           \
    X(RecordNumber,                  2)                                                            \
    X(CategoryNumber,                3)  /* the record number, 16-bit */                           \
    X(DepartmentNumber,              4)  /* record number - 1: departments count from 0 */         \
    X(JoinKeyA,                      6)  /* both: the record number the master of a linked */      \
    X(JoinKeyB,                      7)  /* join supplies */                                       \
    X(HeaderTranNumber,            371)  /* of the header's first split */                         \
    X(HistoryHeaderTranNumber,     372)                                                            \
    /* related records */                                                                          \
    X(AccountStatusText,            15)                                                            \
    X(DepartmentName,              119)                                                            \
    X(StockCategoryName,           166)                                                            \
    X(CourierName,                 330)                                                            \
    X(HeaderBankName,               65)                                                            \
    X(StockDescription,              9)  /* of the line's stock code */                            \
    X(ContactNotes,                340)                                                            \
    /* audit headers and splits */                                                                 \
    X(HeaderAccountRef,             80)                                                            \
    X(SplitHeaderAccountRef,        49)  /* read from the split's header */                        \
    X(SplitHeaderBankCode,          50)                                                            \
    X(SplitHeaderInvRef,            48)                                                            \
    X(StatementText,                52)                                                            \
    X(SplitVatFlag,                 44)                                                            \
    X(HeaderOutstanding,            66)                                                            \
    X(SplitOutstanding,             68)                                                            \
    X(HeaderPayment,                67)                                                            \
    X(SplitPayment,                 69)                                                            \
    X(HeaderDateFlag,              163)                                                            \
    X(SplitDateFlag,               168)                                                            \
    X(ReportDateFrom,              164)                                                            \
    X(ReportDateTo,                165)                                                            \
    X(ReportDateBroughtForward,    169)                                                            \
    /* money signing: split and header amounts */                                                  \
    X(SplitDebit,                   57)                                                            \
    X(SplitCredit,                  58)                                                            \
    X(SplitSigned,                  59)                                                            \
    X(SplitGrossDebit,              61)                                                            \
    X(SplitGrossCredit,             62)                                                            \
    X(SplitGrossSigned,             63)                                                            \
    X(SplitGrossStored,             64)                                                            \
    X(HeaderDebit,                  71)                                                            \
    X(HeaderCredit,                 72)                                                            \
    X(HeaderSigned,                 73)                                                            \
    X(HeaderGrossDebit,             75)                                                            \
    X(HeaderGrossCredit,            76)                                                            \
    X(HeaderGrossSigned,            77)                                                            \
    X(HeaderGrossStored,            78)                                                            \
    X(HeaderGrossBank,              79)                                                            \
    X(HeaderForeignGrossSigned,    352)                                                            \
    X(SplitForeignGrossSigned,     353)                                                            \
    X(HeaderForeignGrossBank,      354)                                                            \
    /* journal postings */                                                                         \
    X(PostingNominalCode,           31)                                                            \
    X(PostingAmount,                35)                                                            \
    X(PostingForeignAmount,         36)                                                            \
    /* aged balances: the base half, then the foreign half */                                      \
    X(AgedBalance,                  81)                                                            \
    X(AgedFuture,                   82)                                                            \
    X(AgedCurrent,                  83)                                                            \
    X(Aged30,                       91)                                                            \
    X(Aged60,                       92)                                                            \
    X(Aged90,                       93)                                                            \
    X(AgedOlder,                    94)                                                            \
    X(AgedCumCurrent,               95)                                                            \
    X(AgedCum30,                    96)                                                            \
    X(AgedCum60,                    97)                                                            \
    X(AgedCum90,                    98)                                                            \
    X(ForeignAgedBalance,          360)                                                            \
    X(ForeignAgedFuture,           361)                                                            \
    X(ForeignAgedCurrent,          362)                                                            \
    X(ForeignAged30,               363)                                                            \
    X(ForeignAged60,               364)                                                            \
    X(ForeignAged90,               365)                                                            \
    X(ForeignAgedOlder,            366)                                                            \
    X(ForeignAgedCumCurrent,       367)                                                            \
    X(ForeignAgedCum30,            368)                                                            \
    X(ForeignAgedCum60,            369)                                                            \
    X(ForeignAgedCum90,            370)                                                            \
    /* document totals in the document's currency, then in base currency */                        \
    X(ForeignItemsGross,           142)                                                            \
    X(ForeignCarriageGross,        143)                                                            \
    X(ForeignSettlementDiscount,   144)                                                            \
    X(ForeignSettlementTotal,      145)                                                            \
    X(ForeignInvoiceNet,           146)                                                            \
    X(ForeignInvoiceTax,           147)                                                            \
    X(ForeignInvoiceGross,         148)                                                            \
    X(ItemsGross,                  150)                                                            \
    X(CarriageGross,               151)                                                            \
    X(InvoiceNet,                  152)                                                            \
    X(InvoiceTax,                  153)                                                            \
    X(InvoiceGross,                154)                                                            \
    X(SettlementDiscount,          155)                                                            \
    X(SettlementTotal,             156)                                                            \
    /* tax-rate analysis of a document: five slots each */                                         \
    X(TaxSlotRate1,                281)                                                            \
    X(TaxSlotRate2,                282)                                                            \
    X(TaxSlotRate3,                283)                                                            \
    X(TaxSlotRate4,                284)                                                            \
    X(TaxSlotRate5,                285)                                                            \
    X(TaxSlotNet1,                 291)                                                            \
    X(TaxSlotNet2,                 292)                                                            \
    X(TaxSlotNet3,                 293)                                                            \
    X(TaxSlotNet4,                 294)                                                            \
    X(TaxSlotNet5,                 295)                                                            \
    X(TaxSlotTax1,                 301)                                                            \
    X(TaxSlotTax2,                 302)                                                            \
    X(TaxSlotTax3,                 303)                                                            \
    X(TaxSlotTax4,                 304)                                                            \
    X(TaxSlotTax5,                 305)                                                            \
    /* invoice and order items */                                                                  \
    X(ItemLineKind,                  8)                                                            \
    X(ProductLineField,             41)  /* the stored field, NULL on service lines */             \
    X(ServiceLineField,             42)  /* the stored field, NULL on other lines */               \
    X(ItemText,                     43)  /* long memo text, NULL on product lines */               \
    X(ItemForeignGross,            141)                                                            \
    X(ItemGross,                   149)                                                            \
    X(ItemForeignDiscount,         261)                                                            \
    X(ItemDiscountRate,            262)                                                            \
    X(ItemDiscountAmount,          263)                                                            \
    /* stock and fixed assets */                                                                   \
    X(AssemblyCode,                111)                                                            \
    X(ComponentCode,               112)                                                            \
    X(ComponentCodeIndented,       113)                                                            \
    X(ComponentQty,                114)                                                            \
    X(ComponentLevel,              115)                                                            \
    X(HasNoComponent,              116)                                                            \
    X(HasBillOfMaterials,          308)                                                            \
    X(QtyMakeup,                   118)                                                            \
    X(AverageCostPrice,            167)                                                            \
    X(SignedStockQuantity,         271)                                                            \
    X(NextDepreciation,            182)                                                            \
    /* company and periods (the setup record) */                                                   \
    X(CompactAddress1,             121)                                                            \
    X(CompactAddress2,             122)                                                            \
    X(CompactAddress3,             123)                                                            \
    X(CompactAddress4,             124)                                                            \
    X(CompactAddress5,             125)                                                            \
    X(LabelName,                   251)                                                            \
    X(LabelAddress1,               252)                                                            \
    X(LabelAddress2,               253)                                                            \
    X(LabelAddress3,               254)                                                            \
    X(LabelAddress4,               255)                                                            \
    X(LabelAddress5,               256)                                                            \
    X(EndOfReportText,             171)                                                            \
    X(InvoiceText,                 172)  /* settings texts, in the order of ExecContext */         \
    X(CreditText,                  173)                                                            \
    X(DiscountText,                174)                                                            \
    X(PaymentText,                 175)                                                            \
    X(StartMonth,                  176)                                                            \
    X(FinancialYear,               177)                                                            \
    X(ControlDebtors,              310)  /* control accounts, in stored order */                   \
    X(ControlCreditors,            311)                                                            \
    X(ControlSalesTax,             312)                                                            \
    X(ControlPurchaseTax,          313)                                                            \
    X(ControlSalesDiscount,        314)                                                            \
    X(ControlPurchaseDiscount,     315)                                                            \
    X(ControlDefaultBank,          316)                                                            \
    X(ControlDefaultSales,         317)                                                            \
    X(ControlRetainedEarnings,     318)                                                            \
    X(ControlCreditCharges,        319)                                                            \
    X(ControlBadDebts,             320)                                                            \
    X(ControlAccruals,             321)                                                            \
    X(ControlPrepayments,          322)                                                            \
    X(ControlMispostings,          323)                                                            \
    X(ControlSuspense,             324)                                                            \
    X(PeriodNumber,                161)                                                            \
    X(PeriodDescription,           162)                                                            \
    /* charts of accounts */                                                                       \
    X(ChartNumber,                  21)                                                            \
    X(ChartLineCategory,            22)                                                            \
    X(ChartLineAssetLiability,      25)                                                            \
    X(TitleCategory,                23)                                                            \
    X(CategoryTitle,                24)                                                            \
    /* tax codes: row i is entry i of the tax table */                                             \
    X(TaxCodeName,                 101)                                                            \
    X(TaxCodeRate,                 103)                                                            \
    X(TaxCodeVatInclude,           104)                                                            \
    X(TaxCodeEuroSales,            105)                                                            \
    X(TaxCodeEuroPurchase,         106)                                                            \
    X(TaxCodeRelatedCode,          107)                                                            \
    X(TaxCodeRelatedRate,          108)                                                            \
    X(TaxCodeDescription,          109)                                                            \
    /* VAT */                                                                                      \
    X(VatAmount,                   201)                                                            \
    X(VatBox,                      202)                                                            \
    X(VatBoxName,                  203)                                                            \
    X(VatTranKind,                 204)                                                            \
    X(VatTranName,                 205)                                                            \
    X(VatAmountInvoice,            206)  /* one column per VAT transaction kind, 1 to 4 */         \
    X(VatAmountCredit,             207)                                                            \
    X(VatAmountBank,               208)                                                            \
    X(VatAmountJournal,            209)                                                            \
    X(VatInclude,                  210)                                                            \
    X(VatHeadingInvoice,           211)                                                            \
    X(VatHeadingCredit,            212)                                                            \
    X(VatHeadingBank,              213)                                                            \
    X(VatHeadingJournal,           214)
// clang-format on

#define VANTOR_DECODE_KIND_MEMBER(name, value) name = value,
enum class DecodeKind : uint16_t { VANTOR_DECODE_KINDS(VANTOR_DECODE_KIND_MEMBER) };
#undef VANTOR_DECODE_KIND_MEMBER

// The number the dictionary stores for a kind.
constexpr uint16_t KindNumber(DecodeKind k) {
    return static_cast<uint16_t>(k);
}

// The name of a kind the code knows, or null for a number no rule has.
const char* DecodeKindName(uint16_t kind);

// Whether a kind lies in the family [first, last] (both ends included).
constexpr bool KindIn(uint16_t kind, DecodeKind first, DecodeKind last) {
    return kind >= KindNumber(first) && kind <= KindNumber(last);
}

// Member i of a family that starts at `first` (the tax slot, aged band,
// address line or control account the kind stands for). The caller has
// checked that the kind belongs to the family.
constexpr size_t KindOrdinal(uint16_t kind, DecodeKind first) {
    return size_t(kind) - KindNumber(first);
}
constexpr size_t KindOrdinal(DecodeKind kind, DecodeKind first) {
    return KindOrdinal(KindNumber(kind), first);
}

// ---- traits: what a kind needs or allows beyond its own record ----

enum KindTrait : uint16_t {
    kTraitSplitHeader = 1u << 0,      // on a split table: the split's header record
    kTraitAging = 1u << 1,            // the aged balance block of the record
    kTraitTaxAnalysis = 1u << 2,      // the tax-rate analysis of a document's items
    kTraitMakeup = 1u << 3,           // the quantity an assembly can be made up to
    kTraitNullByLine = 1u << 4,       // NULL on some item lines, even as a tinyint
    kTraitDocumentTotal = 1u << 5,    // a total worked out from a document record
    kTraitForeignCurrency = 1u << 6,  // with kTraitDocumentTotal: in the document's currency
};

struct KindTraitRule {
    DecodeKind first;
    DecodeKind last;
    uint16_t traits;
};

// One rule a line: a kind or a family of kinds and the traits they have. A
// kind no rule names has none.
inline constexpr KindTraitRule kKindTraitRules[] = {
    {DecodeKind::SplitHeaderInvRef, DecodeKind::SplitHeaderBankCode, kTraitSplitHeader},
    {DecodeKind::PostingNominalCode, DecodeKind::PostingNominalCode, kTraitSplitHeader},
    {DecodeKind::SplitPayment, DecodeKind::SplitPayment, kTraitSplitHeader},
    {DecodeKind::AgedBalance, DecodeKind::AgedCum90, kTraitAging},
    {DecodeKind::ForeignAgedBalance, DecodeKind::ForeignAgedCum90, kTraitAging},
    {DecodeKind::TaxSlotRate1, DecodeKind::TaxSlotTax5, kTraitTaxAnalysis},
    {DecodeKind::QtyMakeup, DecodeKind::QtyMakeup, kTraitMakeup},
    {DecodeKind::ProductLineField, DecodeKind::ItemText, kTraitNullByLine},
    {DecodeKind::ForeignItemsGross, DecodeKind::ForeignInvoiceGross,
     kTraitDocumentTotal | kTraitForeignCurrency},
    {DecodeKind::ItemsGross, DecodeKind::SettlementTotal, kTraitDocumentTotal},
};

// The traits of a kind (every rule that names it).
constexpr uint16_t KindTraits(uint16_t kind) {
    uint16_t traits = 0;
    for (const KindTraitRule& r : kKindTraitRules)
        if (KindIn(kind, r.first, r.last)) traits |= r.traits;
    return traits;
}

constexpr bool KindHas(uint16_t kind, KindTrait trait) {
    return (KindTraits(kind) & trait) != 0;
}

}  // namespace vantor::schema
