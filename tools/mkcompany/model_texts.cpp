// Long texts: the notes of contact calls ("CONTMEMO.DTA") and the texts of
// service lines and product lines with text ("SRVTEXT.DTA", shared by the
// invoice, sales order and purchase order lines, in that order). Each text
// gets its first record in its memo file; the texts vary in length from one
// line to nearly 2,000 characters, so that readers must take them in pieces.

#include <string>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/names.h"
#include "tools/mkcompany/rng.h"

namespace vantor::mkcompany {

namespace {

const char* const kCallNotes[] = {
    "Asked for a copy of last month's statement; sent by post.",
    "Queried the discount on the last invoice. Agreed to credit the difference.",
    "Chased the overdue balance. Promised payment by the end of the week.",
    "New contact for purchase orders from next month.",
    "Wants delivery moved to the rear entrance; drivers to call ahead.",
    "Price list for next year requested.",
};

const char* const kServiceNotes[] = {
    "Work carried out on site by two engineers.",
    "Includes travel and parking.",
    "Parts used are invoiced separately.",
    "Labour charged at the standard hourly rate.",
    "Follow-up visit booked for next month at no charge.",
};

// A long note: numbered lines while they fit in `length` characters.
std::string LongNote(Rng& rng, const char* const* lines, size_t count, size_t length) {
    std::string text;
    for (int n = 1;; ++n) {
        std::string line = std::to_string(n) + ". " + lines[rng.Below(static_cast<uint32_t>(count))];
        if (text.size() + 2 + line.size() > length) return text;
        if (!text.empty()) text += "\r\n";
        text += line;
    }
}

std::string CallNote(Rng& rng, size_t i) {
    constexpr size_t kCount = sizeof kCallNotes / sizeof kCallNotes[0];
    // Every fifth call has no notes; every seventh has long ones.
    if (i % 5 == 4) return std::string();
    // Long notes stay under 2,000 characters: with unixODBC 2.3.11 a client
    // reading wide characters from an ODBC 2 driver (pyodbc's default) has
    // one wide character written past its buffer for texts of 2,047 or more.
    if (i % 7 == 3) return LongNote(rng, kCallNotes, kCount, 1500 + rng.Below(500));
    std::string text = kCallNotes[rng.Below(kCount)];
    if (rng.Percent(50)) text += "\r\n" + std::string(kCallNotes[rng.Below(kCount)]);
    return text;
}

std::string LineText(Rng& rng, const DocItem& it, size_t i) {
    constexpr size_t kCount = sizeof kServiceNotes / sizeof kServiceNotes[0];
    std::string text = it.description;
    if (i % 9 == 5) return text + "\r\n" + LongNote(rng, kServiceNotes, kCount, 600 + rng.Below(600));
    const int lines = rng.Between(0, 2);
    for (int k = 0; k < lines; ++k) text += "\r\n" + std::string(kServiceNotes[rng.Below(kCount)]);
    return text;
}

}  // namespace

void BuildLongTexts(Rng& rng, CompanyModel& m) {
    uint32_t next = 1;
    for (size_t i = 0; i < m.contacts.size(); ++i) {
        ContactEntry& c = m.contacts[i];
        c.details = CallNote(rng, i);
        if (c.details.empty()) continue;
        c.details_record = next;
        next += MemoRecords(c.details);
    }
    next = 1;
    size_t lines = 0;
    for (DocumentFile* f : {&m.invoices, &m.sales_orders, &m.purchase_orders}) {
        for (DocItem& it : f->items) {
            if (it.line_kind != 1 && it.line_kind != 2) continue;
            it.text = LineText(rng, it, lines++);
            it.text_record = next;
            next += MemoRecords(it.text);
        }
    }
}

}  // namespace vantor::mkcompany
