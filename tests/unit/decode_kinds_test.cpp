// Decode kinds against the dictionary: every kind a column uses is one the
// code names (and so has its rule: the rule switch covers every named kind),
// and each trait is given only to kinds of tables whose records provide what
// the trait asks for.

#include "schema/decode_kinds.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <set>
#include <string>

#include "decode/state.h"
#include "schema/dictionary.h"

namespace vantor::schema {
namespace {

// Every column of every table of both constant lists, with its table.
template <typename F>
void ForEachColumn(F f) {
    for (const TABLEDEF* list : {kBaseTables, kRemittanceTables})
        for (const TABLEDEF* t = list; t->name != nullptr; ++t)
            for (const COLUMNDEF& c : TableColumns(*t)) f(*t, c);
}

TEST(DecodeKinds, EveryKindTheDictionaryUsesIsNamed) {
    std::set<uint16_t> used;
    ForEachColumn([&](const TABLEDEF& t, const COLUMNDEF& c) {
        used.insert(c.kind);
        EXPECT_NE(DecodeKindName(c.kind), nullptr)
            << t.name << "." << c.name << " uses kind " << c.kind << ", which has no rule";
    });
    EXPECT_GT(used.size(), 1u);  // the walk saw computed columns, not only stored fields
}

TEST(DecodeKinds, NamesAreTheEnumerators) {
    const struct {
        uint16_t number;
        const char* name;  // null: no kind has this number
    } cases[] =
        {
            {0, "Stored"},         {1, "TransactionTypeName"}, {43, "ItemText"},
            {281, "TaxSlotRate1"}, {305, "TaxSlotTax5"},       {373, "CreditPositionName"},
            {32, nullptr},  // the layouts define no rule for 32 to 34
            {84, nullptr},  // a gap inside the aged-balance traits' range
            {999, nullptr},
        };
    for (const auto& c : cases) {
        const char* name = DecodeKindName(c.number);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.number;
        else
            EXPECT_STREQ(name, c.name) << c.number;
    }
}

// The tables whose records give what a trait asks for: the split's header
// (split tables), the aged block (audit headers and splits), the document's
// item chain and totals (documents), the bill of materials (stock), the line
// kind (items).
TEST(DecodeKinds, TraitsAreUsedOnlyByTablesThatProvideThem) {
    const struct {
        KindTrait trait;
        std::initializer_list<uint16_t> tables;
    } cases[] = {
        {kTraitSplitHeader, {table::AUDIT_SPLIT, table::AUDIT_JOURNAL, table::AUDIT_VAT}},
        {kTraitAging, {table::AUDIT_HEADER, table::AUDIT_SPLIT}},
        {kTraitTaxAnalysis, {table::INVOICE, table::SALES_ORDER, table::PURCHASE_ORDER}},
        {kTraitDocumentTotal, {table::INVOICE, table::SALES_ORDER, table::PURCHASE_ORDER}},
        {kTraitMakeup, {table::STOCK}},
        {kTraitNullByLine, {table::INVOICE_ITEM, table::SOP_ITEM, table::POP_ITEM}},
    };
    for (const auto& c : cases) {
        const std::set<uint16_t> allowed(c.tables);
        bool used = false;
        ForEachColumn([&](const TABLEDEF& t, const COLUMNDEF& col) {
            if (!KindHas(col.kind, c.trait)) return;
            used = true;
            EXPECT_TRUE(allowed.count(t.id))
                << t.name << "." << col.name << " (kind " << col.kind << ") has trait " << c.trait
                << " but its table does not provide it";
        });
        EXPECT_TRUE(used) << "no column has trait " << c.trait;
    }
}

// Every rule of the trait table covers a kind some column uses: a rule whose
// range was mistyped (reversed, or moved off its family) would cover none.
TEST(DecodeKinds, EveryTraitRuleCoversAUsedKind) {
    std::set<uint16_t> used;
    ForEachColumn([&](const TABLEDEF&, const COLUMNDEF& c) { used.insert(c.kind); });
    for (const KindTraitRule& r : kKindTraitRules) {
        EXPECT_LE(KindNumber(r.first), KindNumber(r.last)) << DecodeKindName(KindNumber(r.first));
        bool covers = false;
        for (uint16_t k : used) covers = covers || KindIn(k, r.first, r.last);
        EXPECT_TRUE(covers) << "the rule from " << DecodeKindName(KindNumber(r.first))
                            << " covers no kind of the dictionary";
    }
}

// The ends of each family: a kind just outside has none of the family's traits.
TEST(DecodeKinds, TraitsAtTheEndsOfEachFamily) {
    const struct {
        uint16_t kind;
        uint16_t traits;
    } cases[] = {
        {30, 0},
        {31, kTraitSplitHeader},
        {47, 0},
        {48, kTraitSplitHeader},
        {50, kTraitSplitHeader},
        {51, 0},
        {69, kTraitSplitHeader},
        {40, 0},
        {41, kTraitNullByLine},
        {43, kTraitNullByLine},
        {44, 0},
        {80, 0},
        {81, kTraitAging},
        {98, kTraitAging},
        {99, 0},
        {359, 0},
        {360, kTraitAging},
        {370, kTraitAging},
        {371, 0},
        {118, kTraitMakeup},
        {141, 0},
        {142, kTraitDocumentTotal | kTraitForeignCurrency},
        {148, kTraitDocumentTotal | kTraitForeignCurrency},
        {149, 0},
        {150, kTraitDocumentTotal},
        {156, kTraitDocumentTotal},
        {157, 0},
        {280, 0},
        {281, kTraitTaxAnalysis},
        {305, kTraitTaxAnalysis},
        {306, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(KindTraits(c.kind), c.traits) << "kind " << c.kind;
}

// Families whose member i indexes an array of the decoding state: each
// family has as many members as the array has entries, so no member reads
// past it and none is left without a column.
TEST(DecodeKinds, FamiliesMatchTheArraysTheyIndex) {
    const decode::ExecContext cx;
    const decode::TableState ds;
    const struct {
        const char* family;
        DecodeKind first, last;
        size_t entries;
    } cases[] = {
        {"control accounts", DecodeKind::ControlDebtors, DecodeKind::ControlSuspense,
         std::size(cx.control)},
        {"settings texts", DecodeKind::InvoiceText, DecodeKind::PaymentText, std::size(cx.labels)},
        {"tax slot rates", DecodeKind::TaxSlotRate1, DecodeKind::TaxSlotRate5, ds.taxSlots.size()},
        {"tax slot nets", DecodeKind::TaxSlotNet1, DecodeKind::TaxSlotNet5, ds.taxSlots.size()},
        {"tax slot taxes", DecodeKind::TaxSlotTax1, DecodeKind::TaxSlotTax5, ds.taxSlots.size()},
        {"foreign aged balances", DecodeKind::ForeignAgedBalance, DecodeKind::ForeignAgedCum90,
         std::size(ds.aged.foreign)},
        {"VAT amounts by transaction kind", DecodeKind::VatAmountInvoice,
         DecodeKind::VatAmountJournal, 4},  // VAT transaction kinds 1 to 4
    };
    for (const auto& c : cases) EXPECT_EQ(KindOrdinal(c.last, c.first) + 1, c.entries) << c.family;
}

}  // namespace
}  // namespace vantor::schema
