// Project costing: projects, statuses, resources and their types, cost and
// revenue codes, project transactions and project-only transactions, each
// file with its reference index and its unique-id index.

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

namespace project {
// Project record offsets. The 32-bit unique id comes first, so the text fields start four bytes
// in: the reference at 4 to 12 and the name at 13 to 73.
constexpr size_t kId = 0;  // unsigned 32-bit
constexpr TextField kRef{4, 9};
constexpr TextField kName{13, 61};
constexpr size_t kStatusId = 74;  // unsigned 32-bit
// Start and end are two-byte dates.
constexpr size_t kStart = 78;
constexpr size_t kEnd = 80;
constexpr TextField kCustomer{338, 9};
constexpr TextField kOrderNumber{347, 31};
// Three 31-byte analysis fields run from 378 to 470, and the five 61-byte address lines run from
// 471 to 775.
constexpr size_t kAnalysis = 378;  // three fields of 31 bytes
constexpr size_t kAddress = 471;   // five lines of 61 bytes
constexpr TextField kContact{776, 31};
constexpr TextField kTelephone{807, 31};
constexpr TextField kFax{838, 31};
constexpr TextField kEmail{869, 256};
constexpr TextField kCountry{1125, 3};
constexpr size_t kLastBilled = 1128;
// Eight 8-byte doubles run from 1130 to 1193, ending with the variance. The last cost date follows
// at 1194 and the total cost at 1196.
constexpr size_t kTotalBilled = 1130;  // doubles up to 1194
constexpr size_t kBilledNet = 1138;
constexpr size_t kBilledTax = 1146;
constexpr size_t kOutstanding = 1154;
constexpr size_t kPriceQuoted = 1162;
constexpr size_t kProfit = 1170;
constexpr size_t kBudget = 1178;
constexpr size_t kVariance = 1186;
constexpr size_t kLastCost = 1194;
constexpr size_t kTotalCost = 1196;
}  // namespace project

namespace status {
// A 32-bit id at 0, then a 16-byte reference and a 31-byte name ending at 50. The three flags are
// 16-bit values at 51, 53 and 55.
constexpr size_t kId = 0;
constexpr TextField kRef{4, 16};
constexpr TextField kName{20, 31};
constexpr size_t kIsDefault = 51;  // 16-bit flags
constexpr size_t kAllowPosting = 53;
constexpr size_t kAllowDelete = 55;
}  // namespace status

namespace resource {
// Resource and type ids are 32-bit; the rate at 79 is a double.
constexpr size_t kId = 0;
constexpr TextField kRef{4, 9};
constexpr TextField kName{13, 31};
constexpr size_t kTypeId = 44;
constexpr TextField kUnit{48, 31};
constexpr size_t kRate = 79;  // double
}  // namespace resource

namespace resource_type {
constexpr size_t kId = 0;
// The name runs to the end of the 35-byte record.
constexpr TextField kName{4, 31};
}  // namespace resource_type

namespace code {  // cost codes and revenue codes
// Cost codes and revenue codes share this layout: a 32-bit id, a 9-byte reference, and a 61-byte
// description ending at 73.
constexpr size_t kId = 0;
constexpr TextField kRef{4, 9};
constexpr TextField kDescription{13, 61};
}  // namespace code

namespace tran {
// Six 32-bit ids fill bytes 0 to 23, and a two-byte date follows at 24.
constexpr size_t kId = 0;
constexpr size_t kAuditTrailId = 4;  // transaction number of a split, 0 for none
constexpr size_t kStockTrailId = 8;  // record number in "STKTRANS.DTA", 0 for none
constexpr size_t kProjectId = 12;
constexpr size_t kCostCodeId = 16;
constexpr size_t kRevenueCodeId = 20;
constexpr size_t kDate = 24;
}  // namespace tran

namespace only_tran {
// Quantity, rate and tax are doubles at 79, 87 and 95. The department at 186 is written as a
// signed 32-bit value.
constexpr size_t kId = 0;
constexpr size_t kType = 4;  // 8-bit transaction type
constexpr TextField kReference{5, 9};
constexpr TextField kDetails{14, 61};
constexpr size_t kResourceId = 75;
constexpr size_t kQuantity = 79;  // double
constexpr size_t kRate = 87;      // double
constexpr size_t kTax = 95;       // double
constexpr TextField kAccountRef{103, 9};
constexpr TextField kExtraRef{112, 61};
constexpr TextField kNominal{173, 9};
constexpr size_t kTaxCode = 182;  // 16-bit code number
constexpr size_t kDept = 186;     // 32-bit
}  // namespace only_tran

// Writes cost or revenue codes in vector order and builds two indexes, one by reference and one by
// id. Both point at the same 1-based record number, and both are written after the data file is
// closed.
void WriteCodes(DataDir& dir, const std::vector<ProjectCode>& codes, FileNo file, FileNo ref_index,
                FileNo id_index) {
    using namespace code;
    auto w = dir.Open(file);
    IndexBuilder by_ref(ref_index), by_id(id_index);
    Record r(kFileSet[file].record_length);
    for (size_t i = 0; i < codes.size(); ++i) {
        r.Clear();
        r.U32(kId, codes[i].id);
        r.Text(kRef, codes[i].ref);
        r.Text(kDescription, codes[i].description);
        w->Append(r);
        by_ref.AddText(codes[i].ref, static_cast<uint32_t>(i + 1));
        by_id.AddU32(codes[i].id, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    by_ref.Write(dir);
    by_id.Write(dir);
}

}  // namespace

// Writes the project costing files one after another, each in its own block so the names w, r and
// the index builders can be reused. Every record number is the item's 1-based position in its
// model vector. Each data file is closed before its indexes are written.
void WriteProjects(DataDir& dir, const CompanyModel& m) {
    {
        using namespace project;
        auto w = dir.Open(kProjectDta);
        IndexBuilder by_ref(kProjIxDta), by_id(kPrjUnqIxDta);
        Record r(kFileSet[kProjectDta].record_length);
        for (size_t i = 0; i < m.projects.size(); ++i) {
            const Project& p = m.projects[i];
            r.Clear();
            r.U32(kId, p.id);
            r.Text(kRef, p.ref);
            r.Text(kName, p.name);
            r.U32(kStatusId, p.status_id);
            r.Date(kStart, p.start);
            r.Date(kEnd, p.end);
            r.Text(kCustomer, p.customer);
            r.Text(kOrderNumber, p.order_number);
            for (int k = 0; k < 3; ++k) r.Text(kAnalysis + k * 31, 31, p.analysis[k]);
            for (int k = 0; k < 5; ++k) r.Text(kAddress + k * 61, 61, p.address.line[k]);
            r.Text(kContact, p.contact);
            r.Text(kTelephone, p.telephone);
            r.Text(kFax, p.fax);
            r.Text(kEmail, p.email);
            r.Text(kCountry, p.country);
            r.Date(kLastBilled, p.last_billed);
            // The totals are derived from the model. With quoted 1000, billed net 600, tax 120,
            // cost 400 and budget 500, the record gets total billed 720, outstanding 400, profit
            // 200 and variance 100.
            r.F64(kTotalBilled, Money(p.billed_net + p.billed_tax));
            r.F64(kBilledNet, Money(p.billed_net));
            r.F64(kBilledTax, Money(p.billed_tax));
            r.F64(kOutstanding, Money(p.price_quoted - p.billed_net));
            r.F64(kPriceQuoted, Money(p.price_quoted));
            r.F64(kProfit, Money(p.billed_net - p.cost));
            r.F64(kBudget, Money(p.budget));
            r.F64(kVariance, Money(p.budget - p.cost));
            r.Date(kLastCost, p.last_cost);
            r.F64(kTotalCost, Money(p.cost));
            w->Append(r);
            by_ref.AddText(p.ref, static_cast<uint32_t>(i + 1));
            by_id.AddU32(p.id, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        by_ref.Write(dir);
        by_id.Write(dir);
    }
    {
        using namespace status;
        auto w = dir.Open(kPcStatDta);
        IndexBuilder by_ref(kPcStatIxDta), by_id(kPcSUnqIxDta);
        Record r(kFileSet[kPcStatDta].record_length);
        for (size_t i = 0; i < m.project_statuses.size(); ++i) {
            const ProjectStatus& s = m.project_statuses[i];
            r.Clear();
            r.U32(kId, s.id);
            r.Text(kRef, s.ref);
            r.Text(kName, s.name);
            r.I16(kIsDefault, s.is_default);
            r.I16(kAllowPosting, s.allow_posting);
            r.I16(kAllowDelete, s.allow_delete);
            w->Append(r);
            by_ref.AddText(s.ref, static_cast<uint32_t>(i + 1));
            by_id.AddU32(s.id, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        by_ref.Write(dir);
        by_id.Write(dir);
    }
    {
        using namespace resource;
        auto w = dir.Open(kPcResrceDta);
        IndexBuilder by_ref(kPcResIxDta), by_id(kPcRsUnIxDta);
        Record r(kFileSet[kPcResrceDta].record_length);
        for (size_t i = 0; i < m.resources.size(); ++i) {
            const ProjectResource& s = m.resources[i];
            r.Clear();
            r.U32(kId, s.id);
            r.Text(kRef, s.ref);
            r.Text(kName, s.name);
            r.U32(kTypeId, s.type_id);
            r.Text(kUnit, s.unit);
            // The resource rate is stored as it stands, without Money.
            r.F64(kRate, s.rate);
            w->Append(r);
            by_ref.AddText(s.ref, static_cast<uint32_t>(i + 1));
            by_id.AddU32(s.id, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        by_ref.Write(dir);
        by_id.Write(dir);
    }
    {
        using namespace resource_type;
        auto w = dir.Open(kPcRTypeDta);
        // Resource types have no reference, so only an id index is built for them.
        IndexBuilder by_id(kPcRTypIxDta);
        Record r(kFileSet[kPcRTypeDta].record_length);
        for (size_t i = 0; i < m.resource_types.size(); ++i) {
            r.Clear();
            r.U32(kId, m.resource_types[i].id);
            r.Text(kName, m.resource_types[i].name);
            w->Append(r);
            by_id.AddU32(m.resource_types[i].id, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        by_id.Write(dir);
    }
    // Cost codes and revenue codes go through the shared writer, each with its own data file and
    // index files.
    WriteCodes(dir, m.cost_codes, kPcCostCdDta, kPcCostIxDta, kPcCUnqIxDta);
    WriteCodes(dir, m.revenue_codes, kPcRevCdDta, kPcRevIxDta, kPcRUnqIxDta);
    {
        using namespace tran;
        auto w = dir.Open(kPcTransDta);
        // Five indexes over the transactions: by id, project, cost code, audit trail and stock
        // trail.
        IndexBuilder by_id(kPcTranIxDta), by_project(kPcTrnPIxDta), by_cost(kPcTrnCIxDta),
            by_audit(kPcTrnAIxDta), by_stock(kPcTrnSIxDta);
        Record r(kFileSet[kPcTransDta].record_length);
        for (size_t i = 0; i < m.project_trans.size(); ++i) {
            const ProjectTran& t = m.project_trans[i];
            // n is the 1-based record number shared by every index entry this record gets.
            const uint32_t n = static_cast<uint32_t>(i + 1);
            r.Clear();
            r.U32(kId, t.id);
            r.U32(kAuditTrailId, t.audit_trail_id);
            r.U32(kStockTrailId, t.stock_trail_id);
            r.U32(kProjectId, t.project_id);
            r.U32(kCostCodeId, t.cost_code_id);
            r.U32(kRevenueCodeId, t.revenue_code_id);
            r.Date(kDate, t.date);
            w->Append(r);
            by_id.AddU32(t.id, n);
            by_project.AddU32(t.project_id, n);
            // A zero cost code, audit trail or stock trail id means none, and such records are
            // left out of that index, so those three indexes can hold fewer entries than the data
            // file. The id and project indexes get every record, and the revenue code is not
            // indexed.
            if (t.cost_code_id) by_cost.AddU32(t.cost_code_id, n);
            if (t.audit_trail_id) by_audit.AddU32(t.audit_trail_id, n);
            if (t.stock_trail_id) by_stock.AddU32(t.stock_trail_id, n);
        }
        w->Close();
        by_id.Write(dir);
        by_project.Write(dir);
        by_cost.Write(dir);
        by_audit.Write(dir);
        by_stock.Write(dir);
    }
    using namespace only_tran;
    auto w = dir.Open(kPcOnTrnsDta);
    IndexBuilder by_id(kPcOnTrnxDta), by_resource(kPcOTrnRxDta);
    Record r(kFileSet[kPcOnTrnsDta].record_length);
    for (size_t i = 0; i < m.project_only_trans.size(); ++i) {
        const ProjectOnlyTran& t = m.project_only_trans[i];
        r.Clear();
        r.U32(kId, t.id);
        r.U8(kType, t.type);
        r.Text(kReference, t.reference);
        r.Text(kDetails, t.details);
        r.U32(kResourceId, t.resource_id);
        // Quantity and rate are stored raw; only the tax passes through Money.
        r.F64(kQuantity, t.quantity);
        r.F64(kRate, t.rate);
        r.F64(kTax, Money(t.tax));
        r.Text(kAccountRef, t.account_ref);
        r.Text(kExtraRef, t.extra_ref);
        r.Text(kNominal, t.nominal);
        r.U16(kTaxCode, t.tax_code);
        r.I32(kDept, t.dept);
        w->Append(r);
        by_id.AddU32(t.id, static_cast<uint32_t>(i + 1));
        // Every record is added to the resource index without a check on its resource id, unlike
        // the zero checks on project transactions.
        by_resource.AddU32(t.resource_id, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    by_id.Write(dir);
    by_resource.Write(dir);
}

}  // namespace vantor::mkcompany
