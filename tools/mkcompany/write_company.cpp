// Writing the whole company: every record writer in turn, then the files of
// the set that stay empty.

#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

// Writes a whole company into a data directory by calling each record writer once, in a fixed
// order, with the same model. Only the setup and users writers also take the secrets, which hold
// the enciphered session key and passwords. dir.CreateRemainingFiles runs last, after every writer
// has made its files. A writer that throws leaves the later ones unrun.
void WriteCompany(DataDir& dir, const CompanyModel& m, const Secrets& secrets) {
    WriteSetupFile(dir, m, secrets);
    WriteUsersFile(dir, m, secrets);
    WriteAccountFile(dir, m);
    WriteNominalLedger(dir, m);
    WriteBankAccounts(dir, m);
    WriteSalesLedger(dir, m);
    WritePurchaseLedger(dir, m);
    WriteAuditTrail(dir, m);
    WriteAuditHistory(dir, m);
    WriteClearedTrail(dir, m);
    WriteStock(dir, m);
    WriteStockTrans(dir, m);
    WriteInvoices(dir, m);
    WriteSalesOrders(dir, m);
    WritePurchaseOrders(dir, m);
    WriteLineTexts(dir, m);
    WriteGoodsNotes(dir, m);
    WriteIntrastat(dir, m);
    WriteContacts(dir, m);
    WriteDeliveryAddresses(dir, m);
    WritePriceLists(dir, m);
    WritePrices(dir, m);
    WriteProjects(dir, m);
    WriteCodeLists(dir, m);
    WriteAssets(dir, m);
    WriteDeferralsAndRecurring(dir, m);
    WriteCharts(dir, m);
    WriteReportFiles(dir, m);
    dir.CreateRemainingFiles();
}

}  // namespace vantor::mkcompany
