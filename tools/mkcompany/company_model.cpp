// Building the company model: calendar helpers and the order of the build.

#include "tools/mkcompany/company_model.h"

#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

uint16_t DayNumber(int year, int month, int day) {
    return static_cast<uint16_t>(DaysFromCivil(year, month, day) + 1);
}

void CivilDate(uint16_t day_number, int* year, int* month, int* day) {
    int64_t z = static_cast<int64_t>(day_number) - 1 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

int PeriodOf(const Company& c, uint16_t date) {
    if (date < c.year_start) return 0;
    int y, m, d;
    CivilDate(date, &y, &m, &d);
    int months = (y - c.financial_year) * 12 + (m - 1 - c.start_month);
    return months >= 12 ? 13 : months + 1;
}

void BuildCompany(const ModelOptions& options, CompanyModel& model) {
    model.seed = options.seed;
    model.scale = options.scale;
    model.company.vat_cash = options.vat_cash;
    // Each part draws from its own stream, so adding records to one part does
    // not change what the others generate.
    Rng masters(options.seed * 16 + 1), audit(options.seed * 16 + 2), stock(options.seed * 16 + 3),
        documents(options.seed * 16 + 4), sundries(options.seed * 16 + 5),
        reports(options.seed * 16 + 6), texts(options.seed * 16 + 7);
    BuildMasters(masters, model);
    BuildAuditTrail(audit, model);
    BuildStockTrans(stock, model);
    BuildDocuments(documents, model);
    BuildSundries(sundries, model);
    BuildReports(reports, model);
    BuildLongTexts(texts, model);
}

uint32_t MemoRecords(const std::string& text) {
    return 1 + static_cast<uint32_t>((text.size() + 3) / 4);
}

}  // namespace vantor::mkcompany
