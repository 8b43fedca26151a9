#pragma once
// The record writers: one function per file or family of files, each placing
// the model's values at the offsets of its record layout. Offsets are named
// constants at the top of each writer's source file.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/data_dir.h"

namespace vantor::mkcompany {

// What the cipher produced for this company: the session key blob of the
// setup record and every stored password, enciphered.
struct Secrets {
    std::array<uint8_t, 76> session_key_blob{};
    std::vector<uint8_t> admin_password;
    std::vector<std::vector<uint8_t>> user_passwords;  // in the order of model.users
};

// records_setup.cpp
void WriteSetupFile(DataDir& dir, const CompanyModel& m, const Secrets& secrets);
void WriteUsersFile(DataDir& dir, const CompanyModel& m, const Secrets& secrets);
void WriteAccountFile(DataDir& dir, const CompanyModel& m);

// records_ledgers.cpp
void WriteNominalLedger(DataDir& dir, const CompanyModel& m);
void WriteBankAccounts(DataDir& dir, const CompanyModel& m);
void WriteSalesLedger(DataDir& dir, const CompanyModel& m);
void WritePurchaseLedger(DataDir& dir, const CompanyModel& m);

// records_audit.cpp
void WriteAuditTrail(DataDir& dir, const CompanyModel& m);
void WriteAuditHistory(DataDir& dir, const CompanyModel& m);
void WriteClearedTrail(DataDir& dir, const CompanyModel& m);

// records_stock.cpp
void WriteStock(DataDir& dir, const CompanyModel& m);
void WriteStockTrans(DataDir& dir, const CompanyModel& m);

// records_documents.cpp
void WriteInvoices(DataDir& dir, const CompanyModel& m);
void WriteSalesOrders(DataDir& dir, const CompanyModel& m);
void WritePurchaseOrders(DataDir& dir, const CompanyModel& m);
void WriteLineTexts(DataDir& dir, const CompanyModel& m);
void WriteGoodsNotes(DataDir& dir, const CompanyModel& m);
void WriteIntrastat(DataDir& dir, const CompanyModel& m);

// records_trading.cpp
void WriteContacts(DataDir& dir, const CompanyModel& m);
void WriteDeliveryAddresses(DataDir& dir, const CompanyModel& m);
void WritePriceLists(DataDir& dir, const CompanyModel& m);
void WritePrices(DataDir& dir, const CompanyModel& m);

// records_projects.cpp
void WriteProjects(DataDir& dir, const CompanyModel& m);

// records_codes.cpp
void WriteCodeLists(DataDir& dir, const CompanyModel& m);
void WriteAssets(DataDir& dir, const CompanyModel& m);
void WriteDeferralsAndRecurring(DataDir& dir, const CompanyModel& m);
void WriteCharts(DataDir& dir, const CompanyModel& m);

// records_reports.cpp
void WriteReportFiles(DataDir& dir, const CompanyModel& m);

// Writes the whole company: every writer above, then the files of the set
// that stay empty.
void WriteCompany(DataDir& dir, const CompanyModel& m, const Secrets& secrets);

}  // namespace vantor::mkcompany
