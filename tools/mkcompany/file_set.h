#pragma once
// The company's file set as the generator writes it: every file of the
// application's data directory with its fixed number and record length. The
// numbers are the application's own; the generator writes every file of the
// set, empty where it has nothing to put in it.

#include <cstddef>
#include <cstdint>

namespace vantor::mkcompany {

enum FileNo : uint16_t {
    kSetupDta = 0,
    kInvoiceDta = 1,
    kInvIndexDta = 2,
    kInvItemDta = 3,
    kStockDta = 4,
    kStkIndexDta = 5,
    kStkTransDta = 6,
    kStkCatDta = 7,
    kSalesDta = 8,
    kPurchaseDta = 9,
    kNominalDta = 10,
    kBankDta = 11,
    kHeaderDta = 12,
    kSalIndexDta = 13,
    kPurIndexDta = 14,
    kNomIndexDta = 15,
    kBnkIndexDta = 16,
    kCategoryDta = 17,
    kAccountDta = 18,
    kDepartmDta = 19,
    kCurrencyDta = 20,
    kRecurDta = 21,
    kPrepayDta = 22,
    kAccrualDta = 23,
    kAssetsDta = 24,
    kSaOrderDta = 25,
    kSaoIndexDta = 26,
    kSaoItemDta = 27,
    kPuOrderDta = 28,
    kPuoIndexDta = 29,
    kPuoItemDta = 30,
    kAccessDta = 31,
    kQueueDta = 32,
    kAstIndexDta = 33,
    kAstDataDta = 34,
    kAstCatDta = 35,
    kSplitsDta = 36,
    kUsageDta = 37,
    kContactDta = 38,
    kContIndDDta = 39,
    kContIndADta = 40,
    kContMemoDta = 41,
    kCredMemoDta = 42,
    kTodoDta = 43,
    kTodoIdxDta = 44,
    kTodoMemoDta = 45,
    kBillsDta = 46,
    kSrvTextDta = 47,
    kFinRatesDta = 48,
    kAccStatDta = 49,
    kCourWwwDta = 50,
    kBankWwwDta = 51,
    kCredWwwDta = 52,
    kMiscWwwDta = 53,
    kRemitDta = 54,
    kRemitIdxDta = 55,
    kPrLstDta = 56,
    kPrLstIdxDta = 57,
    kPriceDta = 58,
    kPriceIdxDta = 59,
    kSalDaDta = 60,
    kSalDaIdxDta = 61,
    kPurDaDta = 62,
    kPurDaIdxDta = 63,
    kComDaDta = 64,
    kComDaIdxDta = 65,
    kGnDataDta = 66,
    kGnIndexDta = 67,
    kBnkRemDaDta = 68,
    kBnkRemIxDta = 69,
    kCountryDta = 70,
    kCtryIdxDta = 71,
    kCashFlowDta = 72,
    kInvRecurDta = 73,
    kInvRecItDta = 74,
    kInvRecIxDta = 75,
    kSopRecurDta = 76,
    kSopRecItDta = 77,
    kSopRecIxDta = 78,
    kPopRecurDta = 79,
    kPopRecItDta = 80,
    kPopRecIxDta = 81,
    kDispReasDta = 82,
    kProjectDta = 83,
    kProjIxDta = 84,
    kPrjUnqIxDta = 85,
    kPcStatDta = 86,
    kPcStatIxDta = 87,
    kPcSUnqIxDta = 88,
    kPcResrceDta = 89,
    kPcResIxDta = 90,
    kPcRsUnIxDta = 91,
    kPcCostCdDta = 92,
    kPcCostIxDta = 93,
    kPcCUnqIxDta = 94,
    kPcRevCdDta = 95,
    kPcRevIxDta = 96,
    kPcRUnqIxDta = 97,
    kPcTransDta = 98,
    kPcTranIxDta = 99,
    kPcOnTrnsDta = 100,
    kPcOnTrnxDta = 101,
    kPcRTypeDta = 102,
    kPcRTypIxDta = 103,
    kGdnDataDta = 104,
    kGdnIndexDta = 105,
    kColmnDatDta = 106,
    kColIndexDta = 107,
    kSplitIdxDta = 108,
    kCatEvDatDta = 109,
    kCatEvIdxDta = 110,
    kClTraDatDta = 111,
    kPcTrnPIxDta = 112,
    kPcTrnCIxDta = 113,
    kPcTrnAIxDta = 114,
    kPcTrnSIxDta = 115,
    kPcOTrnRxDta = 116,
    kCntHisDaDta = 117,
    kCntHisIxDta = 118,
    kCntHiPIxDta = 119,
    kAclChngDta = 120,
    kAclChngXDta = 121,
    kAclJrnlDta = 122,
    kAclJrnlXDta = 123,
    kAclJChgXDta = 124,
    kAclMemoDta = 125,
    kAclGMemoDta = 126,
    kAclMChgDta = 127,
    kAclMChgXDta = 128,
    kAclMMemoDta = 129,
    kAclCMemoDta = 130,
    kHeaderHiDth = 131,
    kSplitsHiDth = 132,
    kSplHiIdxDth = 133,
    kUsageHiDth = 134,
    kCntHiMemDta = 135,
    kIntrastdDta = 136,
    kInvPrecXDta = 137,
    kSopPrecXDta = 138,
    kFileCount = 139,
};

// How an index file compares its keys.
enum class KeyType : uint8_t { Text = 0, U32 = 1 };

struct FileSpec {
    uint16_t number;
    const char* name;
    uint32_t record_length;
    bool duplicate_keys;  // an index whose keys may repeat
    KeyType key_type;
    bool mandatory;  // must exist for the company to open
};

// Row n describes file number n.
extern const FileSpec kFileSet[kFileCount];

// Files whose names are made from a number: the chart-of-accounts files
// "<chart>.COA" and the numbered output files "<stem>.<nnn>".
inline constexpr uint32_t kChartRecordLength = 79;
inline constexpr uint32_t kRemittanceRecordLength = 668;
inline constexpr uint32_t kUpdateLedgerRecordLength = 430;
inline constexpr uint32_t kVatSummaryRecordLength = 36;
inline constexpr uint32_t kVatReturnRecordLength = 26;

}  // namespace vantor::mkcompany
