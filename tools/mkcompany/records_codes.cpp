// Code lists and small files: departments, currencies, countries, dispute
// reasons, account statuses, web links, finance rates; fixed assets and
// their categories; prepayments, accruals and recurring entries; the chart
// list "CATEGORY.DTA" and the chart files "<chart>.COA".

#include <string>

#include "tools/mkcompany/file_set.h"
#include "tools/mkcompany/index_writer.h"
#include "tools/mkcompany/record.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

// Writes the company's code lists, fixed assets and their categories, prepayments, accruals,
// recurring entries and charts of accounts as fixed-length record files, at the byte offsets and
// widths declared in the namespaces below. Each writer opens a file through DataDir and sizes one
// Record from kFileSet's record length. For each entry it clears that record, fills it, appends
// it, and closes the file at the end. Where a code index is built, each key is paired with the
// 1-based number of the record just appended, and the index is written once the data file is
// closed. Charts produce one list file, plus a 720-record .COA file for each chart that is not
// deleted.
constexpr TextField kDepartmentName{0, 31};  // record n + 1 is department n

namespace currency {  // record n + 1 is currency n
constexpr TextField kName{0, 31};
constexpr TextField kCode{31, 4};
constexpr TextField kSymbol{35, 4};
constexpr size_t kRate = 39;   // double: units per unit of the base currency
constexpr size_t kFlags = 49;  // 8-bit: bit 0 EMU member, bit 1 base currency
}  // namespace currency

namespace country {
constexpr TextField kName{0, 31};
constexpr TextField kCode{31, 3};
// Written as 1 or 0 from the country's eu flag; the bytes between the code and this offset stay as
// Clear left them.
constexpr size_t kEuMember = 139;  // 16-bit
}  // namespace country

constexpr TextField kDisputeReason{0, 61};  // record n is reason n

namespace account_status {  // record n + 1 is status n
constexpr TextField kName{0, 61};
constexpr size_t kOnHold = 61;  // 8-bit: accounts with this status are held
}  // namespace account_status

namespace web_link {  // record n is link n
constexpr TextField kName{0, 61};
constexpr TextField kUrl{61, 512};
}  // namespace web_link

namespace finance_rate {
constexpr size_t kDate = 0;  // the day the rate applies from
constexpr size_t kRate = 2;  // double, percent
}  // namespace finance_rate

namespace asset {
constexpr TextField kRef{0, 9};
constexpr size_t kDetails = 9;  // three lines of 61 bytes
constexpr TextField kEmployee{192, 16};
constexpr TextField kSerial{208, 61};
constexpr TextField kPurchaseRef{269, 9};
constexpr TextField kBsNominal{278, 9};
constexpr TextField kPlNominal{287, 9};
constexpr size_t kMethod = 296;  // 16-bit: 1 straight, 2 reducing, 3 write off
constexpr size_t kPurchaseDate = 298;
constexpr size_t kCategory = 300;  // 16-bit record number in "ASTCAT.DTA"
constexpr size_t kDept = 302;      // 16-bit
constexpr size_t kRate = 306;      // doubles from here on
constexpr size_t kCost = 314;
constexpr size_t kDepLast = 322;
constexpr size_t kDepToDate = 330;
constexpr size_t kNetBook = 338;
}  // namespace asset

constexpr TextField kAssetCategoryName{0, 61};  // record n is category n

namespace deferral {
constexpr TextField kName{0, 61};
constexpr TextField kNominal1{61, 9};
constexpr TextField kNominal2{70, 9};
constexpr size_t kAmount = 79;  // double
constexpr size_t kDept = 87;    // 16-bit
constexpr size_t kMonths = 89;  // 16-bit
constexpr size_t kPosted = 91;  // 16-bit
}  // namespace deferral

namespace recurring {
constexpr size_t kType = 0;  // 8-bit transaction type
constexpr TextField kNominal{1, 9};
constexpr TextField kBank{10, 9};
constexpr TextField kReference{19, 9};
constexpr TextField kDetails{28, 61};
constexpr size_t kSuspended = 89;  // 8-bit
constexpr size_t kNet = 90;        // double
constexpr size_t kTax = 98;        // double
constexpr size_t kLastPosted = 106;
constexpr size_t kDept = 108;  // 16-bit
constexpr size_t kDay = 112;   // 16-bit day of the month
}  // namespace recurring

namespace chart {  // a "CATEGORY.DTA" record: the chart's name, then nine titles
constexpr TextField kName{0, 61};
constexpr size_t kTitles = 61;
constexpr size_t kTitleWidth = 61;
constexpr const char* kDeletedName = "@@DELETED-CHART@@";
}  // namespace chart

namespace chart_line {  // a ".COA" record; record (category - 1) * 80 + line + 1
constexpr TextField kName{0, 61};
constexpr TextField kLow{61, 9};
constexpr TextField kHigh{70, 9};
constexpr uint32_t kLinesPerCategory = 80;
constexpr uint32_t kRecords = 720;
}  // namespace chart_line

// Writes one record per link in list order, with the name and URL placed in their fixed fields; an
// empty list appends nothing. The four link files share this one layout.
void WriteWebLinks(DataDir& dir, FileNo file, const std::vector<WebLink>& links) {
    using namespace web_link;
    auto w = dir.Open(file);
    Record r(kFileSet[file].record_length);
    for (const WebLink& l : links) {
        r.Clear();
        r.Text(kName, l.name);
        r.Text(kUrl, l.url);
        w->Append(r);
    }
    w->Close();
}

// A file of fixed-width names, one a record.
void WriteNames(DataDir& dir, FileNo file, TextField field, const std::vector<std::string>& names,
                size_t first) {
    auto w = dir.Open(file);
    Record r(kFileSet[file].record_length);
    // Starting at names[first] makes record 1 hold names[first]. Departments pass 0, while dispute
    // reasons and asset categories pass 1, so record n holds names[n]. A first at or past the end
    // writes no records.
    for (size_t i = first; i < names.size(); ++i) {
        r.Clear();
        r.Text(field, names[i]);
        w->Append(r);
    }
    w->Close();
}

}  // namespace

void WriteCodeLists(DataDir& dir, const CompanyModel& m) {
    WriteNames(dir, kDepartmDta, kDepartmentName, m.departments, 0);
    WriteNames(dir, kDispReasDta, kDisputeReason, m.dispute_reasons, 1);
    {
        using namespace currency;
        auto w = dir.Open(kCurrencyDta);
        Record r(kFileSet[kCurrencyDta].record_length);
        for (const Currency& c : m.currencies) {
            r.Clear();
            r.Text(kName, c.name);
            r.Text(kCode, c.code);
            r.Text(kSymbol, c.symbol);
            r.F64(kRate, c.rate);
            // Bit 0 comes from emu and bit 1 from base: a base currency that is also an EMU member
            // stores 3, and a base currency alone stores 2.
            r.U8(kFlags, static_cast<uint8_t>((c.emu ? 1 : 0) | (c.base ? 2 : 0)));
            w->Append(r);
        }
        w->Close();
    }
    {
        using namespace country;
        auto w = dir.Open(kCountryDta);
        IndexBuilder index(kCtryIdxDta);
        Record r(kFileSet[kCountryDta].record_length);
        for (size_t i = 0; i < m.countries.size(); ++i) {
            const Country& c = m.countries[i];
            r.Clear();
            r.Text(kName, c.name);
            r.Text(kCode, c.code);
            r.I16(kEuMember, c.eu ? 1 : 0);
            w->Append(r);
            // The country code is the key and i + 1 the record, so countries[0] is found at record
            // 1.
            index.AddText(c.code, static_cast<uint32_t>(i + 1));
        }
        w->Close();
        index.Write(dir);
    }
    {
        using namespace account_status;
        auto w = dir.Open(kAccStatDta);
        Record r(kFileSet[kAccStatDta].record_length);
        for (size_t i = 0; i < m.account_statuses.size(); ++i) {
            r.Clear();
            r.Text(kName, m.account_statuses[i]);
            // Position decides the hold flag, not the status data: with five statuses, the first
            // three get 0 and the last two get 1.
            r.U8(kOnHold, i >= 3 ? 1 : 0);
            w->Append(r);
        }
        w->Close();
    }
    WriteWebLinks(dir, kCourWwwDta, m.couriers);
    WriteWebLinks(dir, kBankWwwDta, m.bank_links);
    WriteWebLinks(dir, kCredWwwDta, m.credit_links);
    WriteWebLinks(dir, kMiscWwwDta, m.misc_links);
    {
        using namespace finance_rate;
        auto w = dir.Open(kFinRatesDta);
        Record r(kFileSet[kFinRatesDta].record_length);
        for (const auto& [date, rate] : m.finance_rates) {
            r.Clear();
            r.Date(kDate, date);
            r.F64(kRate, rate);
            w->Append(r);
        }
        w->Close();
    }
}

// Writes one asset record per asset, with an index keyed on the asset reference, then writes the
// category name file whose record numbers the assets' category fields point at.
void WriteAssets(DataDir& dir, const CompanyModel& m) {
    using namespace asset;
    auto w = dir.Open(kAstDataDta);
    IndexBuilder index(kAstIndexDta);
    Record r(kFileSet[kAstDataDta].record_length);
    for (size_t i = 0; i < m.assets.size(); ++i) {
        const FixedAsset& a = m.assets[i];
        r.Clear();
        r.Text(kRef, a.ref);
        // Detail line k starts at 9 + k * 61, so at 9, 70 and 131; the last ends just before the
        // employee field at 192.
        for (int k = 0; k < 3; ++k) r.Text(kDetails + k * 61, 61, a.details[k]);
        r.Text(kEmployee, a.employee);
        r.Text(kSerial, a.serial);
        r.Text(kPurchaseRef, a.purchase_ref);
        r.Text(kBsNominal, a.bs_nominal);
        r.Text(kPlNominal, a.pl_nominal);
        r.I16(kMethod, a.method);
        r.Date(kPurchaseDate, a.purchase_date);
        r.I16(kCategory, a.category);
        r.I16(kDept, a.dept);
        r.F64(kRate, a.rate);
        // Money amounts pass through Money before they are stored, while the depreciation rate is
        // stored as given.
        r.F64(kCost, Money(a.cost));
        r.F64(kDepLast, Money(a.dep_last));
        r.F64(kDepToDate, Money(a.dep_to_date));
        // Net book value is derived rather than read from the model: a cost of 1000 less 250
        // depreciation to date stores 750.
        r.F64(kNetBook, Money(a.cost - a.dep_to_date));
        w->Append(r);
        index.AddText(a.ref, static_cast<uint32_t>(i + 1));
    }
    w->Close();
    index.Write(dir);
    // Starting from index 1, asset_categories[0] is never written, and record n holds
    // asset_categories[n], the number that asset records carry.
    WriteNames(dir, kAstCatDta, kAssetCategoryName, m.asset_categories, 1);
}

// Prepayments and accruals share one layout and one loop; recurring entries follow in their own
// file.
void WriteDeferralsAndRecurring(DataDir& dir, const CompanyModel& m) {
    // Each pair holds a file number and a pointer to a model list, so both lists go through the
    // same loop without the vectors being copied.
    for (const auto& [file, list] :
         {std::pair{kPrepayDta, &m.prepayments}, std::pair{kAccrualDta, &m.accruals}}) {
        using namespace deferral;
        auto w = dir.Open(file);
        Record r(kFileSet[file].record_length);
        for (const Deferral& d : *list) {
            r.Clear();
            r.Text(kName, d.name);
            r.Text(kNominal1, d.nominal1);
            r.Text(kNominal2, d.nominal2);
            r.F64(kAmount, Money(d.amount));
            r.I16(kDept, d.dept);
            r.I16(kMonths, d.months);
            r.I16(kPosted, d.posted);
            w->Append(r);
        }
        w->Close();
    }
    using namespace recurring;
    auto w = dir.Open(kRecurDta);
    Record r(kFileSet[kRecurDta].record_length);
    for (const RecurringEntry& e : m.recurring) {
        r.Clear();
        r.U8(kType, e.type);
        r.Text(kNominal, e.nominal);
        r.Text(kBank, e.bank);
        r.Text(kReference, e.reference);
        r.Text(kDetails, e.details);
        r.U8(kSuspended, e.suspended ? 1 : 0);
        r.F64(kNet, Money(e.net));
        r.F64(kTax, Money(e.tax));
        r.Date(kLastPosted, e.last_posted);
        r.I16(kDept, e.dept);
        r.I16(kDay, e.day);
        w->Append(r);
    }
    w->Close();
}

// Writes one list record per chart, deleted charts included, and a .COA file only for charts not
// deleted. A chart's file number is its 1-based position in the list.
void WriteCharts(DataDir& dir, const CompanyModel& m) {
    auto list = dir.Open(kCategoryDta);
    Record r(kFileSet[kCategoryDta].record_length);
    for (size_t k = 0; k < m.charts.size(); ++k) {
        const Chart& c = m.charts[k];
        r.Clear();
        // A deleted chart keeps its list slot under the marker name, with its titles left clear,
        // so the positions of later charts do not shift.
        r.Text(chart::kName, c.deleted ? chart::kDeletedName : c.name);
        if (!c.deleted) {
            for (int t = 0; t < 9; ++t)
                r.Text(chart::kTitles + t * chart::kTitleWidth, chart::kTitleWidth, c.titles[t]);
        }
        list->Append(r);
        // k still advances past a deleted chart: for charts A, deleted, C, the files written are
        // 1.COA and 3.COA, and there is no 2.COA.
        if (c.deleted) continue;
        using namespace chart_line;
        // All 720 records are prepared up front so that lines can be placed by position in any
        // order; slots that no line fills are written as they were constructed.
        std::vector<Record> lines(kRecords, Record(kChartRecordLength));
        for (const ChartLine& l : c.lines) {
            Record& line = lines[(l.category - 1) * kLinesPerCategory + l.line];
            line.Text(kName, l.name);
            line.Text(kLow, l.low);
            line.Text(kHigh, l.high);
        }
        // The record length is given explicitly, with a name built from the position; the third
        // chart, for example, gets "3.COA".
        auto f = dir.Open(std::to_string(k + 1) + ".COA", kChartRecordLength);
        for (const Record& line : lines) f->Append(line);
        f->Close();
    }
    list->Close();
}

}  // namespace vantor::mkcompany
