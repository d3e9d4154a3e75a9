/*
 * Checks the bill arithmetic against worked figures, then the split of a discount over lines, and
 * last the numbering of documents. Amounts are whole paise and rates are hundredths of a percent,
 * so 500 is 5%. The bill cases go through one loop that compares the results and also tests sums
 * that must hold for each bill. Only the sequence test needs a database, which it makes in a
 * temporary folder.
 */
#include "billing/bill.hpp"
#include "storage/db.hpp"
#include "storage/numbering.hpp"
#include "support/edge_process.hpp"

#include <gtest/gtest.h>

namespace edge::test {
namespace {

// The six amounts are filled by position and have the same type, so swapping two of them in a case
// still compiles. The expected rows leave out those without tax.
struct BillCase {
    const char* name;
    BillInput in;
    std::int64_t discount, taxable, tax, serviceCharge, roundOff, total;
    std::vector<TaxRow> rows;  // expected rows with tax (rate, taxable, tax, cgst, sgst)
};

// Each line is an amount and its tax rate. With inclusive set, the amount already holds the tax:
// 32000 at 5% splits into 30476 and 1524.
BillInput gst(std::vector<BillLine> lines, bool inclusive = false) {
    BillInput in;
    in.lines = std::move(lines);
    in.gst = true;
    in.pricesIncludeTax = inclusive;
    return in;
}

// Leaves the tax settings at their defaults; the cases built on it use rate 0 and expect no tax.
BillInput plain(std::vector<BillLine> lines) {
    BillInput in;
    in.lines = std::move(lines);
    return in;
}

// Takes the input by value, so the change touches only this copy and a case can be written as a
// single expression inside the table.
template <typename F>
BillInput with(BillInput in, F change) {
    change(in);
    return in;
}

TEST(Bill, ComputesEachCaseToThePaisa) {
    const std::vector<BillCase> cases = {
        {"exclusive, one rate",
         gst({{32000, 500}}),
         0,
         32000,
         1600,
         0,
         0,
         33600,
         {{500, 32000, 1600, 800, 800}}},
        {"inclusive, one rate: the price holds the tax",
         gst({{32000, 500}}, true),
         0,
         30476,
         1524,
         0,
         0,
         32000,
         {{500, 30476, 1524, 762, 762}}},
        {"two rates",
         gst({{32000, 500}, {7000, 1800}}),
         0,
         39000,
         2860,
         0,
         0,
         41860,
         {{500, 32000, 1600, 800, 800}, {1800, 7000, 1260, 630, 630}}},
        {"odd-paisa tax: CGST takes the half paisa",
         gst({{2100, 500}}),
         0,
         2100,
         105,
         0,
         0,
         2205,
         {{500, 2100, 105, 53, 52}}},
        {"amount discount spread by largest remainder",
         with(gst({{32000, 500}, {7000, 1800}, {4500, 1800}}),
              [](BillInput& b) {
                  // The discount comes off before tax. The lines become 31264, 6839 and 4397, and
                  // the two at 18% share a row of 11236, taxed 2022.48, so 2022.
                  b.discountKind = "amount";
                  b.discountValue = 1000;
              }),
         1000,
         42500,
         3585,
         0,
         0,
         46085,
         {{500, 31264, 1563, 782, 781}, {1800, 11236, 2022, 1011, 1011}}},
        {"inclusive with a percent discount and two rates",
         with(gst({{32000, 500}, {7000, 1800}}, true),
              [](BillInput& b) {
                  // 10% of 39000 is 3900, taken from the prices with tax inside. That leaves 28800
                  // and 6300; 28800 / 1.05 gives 27429 taxable and 1371 tax, and 6300 / 1.18 gives
                  // 5339 and 961.
                  b.discountKind = "percent";
                  b.discountValue = 1000;
              }),
         3900,
         32768,
         2332,
         0,
         0,
         35100,
         {{500, 27429, 1371, 686, 685}, {1800, 5339, 961, 481, 480}}},
        {"percent discount rounds half up",
         with(plain({{12345, 0}}),
              [](BillInput& b) {
                  // 12.5% of 12345 is 1543.125, which becomes 1543 and leaves 10802.
                  b.discountKind = "percent";
                  b.discountValue = 1250;
              }),
         1543,
         10802,
         0,
         0,
         0,
         10802,
         {}},
        {"service charge without tax",
         with(plain({{32000, 0}}), [](BillInput& b) { b.serviceChargeBp = 1000; }),
         0,
         32000,
         0,
         3200,
         0,
         35200,
         {}},
        {"service charge joins its rate's row",
         with(gst({{32000, 500}}),
              [](BillInput& b) {
                  // The charge of 3200 has the same rate as the dishes, so both form one row: 5%
                  // of 35200 is 1760.
                  b.serviceChargeBp = 1000;
                  b.serviceTaxBp = 500;
              }),
         0,
         35200,
         1760,
         3200,
         0,
         36960,
         {{500, 35200, 1760, 880, 880}}},
        {"inclusive prices: the service charge holds its tax too, in its rate's row",
         with(gst({{32000, 500}}, true),
              [](BillInput& b) {
                  // The charge is 10% of the price with tax inside, 3200, and holds tax itself:
                  // 35200 / 1.05 gives 33524 taxable and 1676 tax, and the total stays 35200.
                  b.serviceChargeBp = 1000;
                  b.serviceTaxBp = 500;
              }),
         0,
         33524,
         1676,
         3200,
         0,
         35200,
         {{500, 33524, 1676, 838, 838}}},
        {"a row is taxed once on its whole taxable value",
         with(gst({{2110, 500}}),
              [](BillInput& b) {
                  // Dishes and charge make 2321, and 5% of that is 116.05, so 116. Taxing 2110 and
                  // 211 apart would round to 106 and 11, one paisa more.
                  b.serviceChargeBp = 1000;
                  b.serviceTaxBp = 500;
              }),
         0,
         2321,
         116,
         211,
         0,
         2437,
         {{500, 2321, 116, 58, 58}}},
        {"service charge at the default rate beside dishes at another",
         with(gst({{10000, 1800}}),
              [](BillInput& b) {
                  // The charge of 500 gets a row of its own at 5%, after the dishes' row at 18%,
                  // so rows are not sorted by rate. Its tax of 25 splits into 13 and 12.
                  b.serviceChargeBp = 500;
                  b.serviceTaxBp = 500;
              }),
         0,
         10500,
         1825,
         500,
         0,
         12325,
         {{1800, 10000, 1800, 900, 900}, {500, 500, 25, 13, 12}}},
        {"service charge waived",
         with(gst({{32000, 500}}),
              [](BillInput& b) {
                  // The rates stay set, so this shows that the waiver overrides them and that
                  // neither the charge nor its tax reaches the bill.
                  b.serviceChargeBp = 1000;
                  b.serviceTaxBp = 500;
                  b.serviceChargeWaived = true;
              }),
         0,
         32000,
         1600,
         0,
         0,
         33600,
         {{500, 32000, 1600, 800, 800}}},
        {"service charge on the discounted subtotal",
         with(plain({{10000, 0}}),
              [](BillInput& b) {
                  // 5% of the remaining 8999 is 449.95, so 450. On the full 10000 it would be 500.
                  b.discountKind = "amount";
                  b.discountValue = 1001;
                  b.serviceChargeBp = 500;
              }),
         1001,
         8999,
         0,
         450,
         0,
         9449,
         {}},
        {"no rounding", plain({{12345, 0}}), 0, 12345, 0, 0, 0, 12345, {}},
        {"nearest 50 paise",
         with(plain({{12345, 0}}), [](BillInput& b) { b.roundToMinor = 50; }),
         0,
         12345,
         0,
         0,
         5,
         12350,
         {}},
        {"nearest rupee, down",
         with(plain({{12345, 0}}), [](BillInput& b) { b.roundToMinor = 100; }),
         0,
         12345,
         0,
         0,
         -45,
         12300,
         {}},
        {"nearest rupee, a half goes up",
         with(plain({{12350, 0}}), [](BillInput& b) { b.roundToMinor = 100; }),
         0,
         12350,
         0,
         0,
         50,
         12400,
         {}},
        {"nearest 5 rupees",
         with(plain({{12345, 0}}), [](BillInput& b) { b.roundToMinor = 500; }),
         0,
         12345,
         0,
         0,
         155,
         12500,
         {}},
        {"nearest 10 rupees",
         with(plain({{12345, 0}}), [](BillInput& b) { b.roundToMinor = 1000; }),
         0,
         12345,
         0,
         0,
         -345,
         12000,
         {}},
        {"rounding applies after tax",
         with(gst({{2100, 500}}), [](BillInput& b) { b.roundToMinor = 100; }),
         0,
         2100,
         105,
         0,
         -5,
         2200,
         {{500, 2100, 105, 53, 52}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bill b = computeBill(c.in);
        EXPECT_EQ(b.discountMinor, c.discount);
        EXPECT_EQ(b.taxableMinor, c.taxable);
        EXPECT_EQ(b.taxMinor, c.tax);
        EXPECT_EQ(b.serviceChargeMinor, c.serviceCharge);
        // The round-off is signed: a total of 12345 rounded to 100 becomes 12300 with -45, while
        // 12350 becomes 12400 with 50.
        EXPECT_EQ(b.roundOffMinor, c.roundOff);
        EXPECT_EQ(b.totalMinor, c.total);
        // The printed rows add up: tax inside the prices is shown, not added.
        std::int64_t added = c.in.gst && !c.in.pricesIncludeTax ? b.taxMinor : 0;
        // With the percent discount on inclusive prices this reads 39000 - 3900 = 35100; adding
        // its tax of 2332 again would charge it twice.
        EXPECT_EQ(b.totalMinor, b.subtotalMinor - b.discountMinor + b.serviceChargeMinor + added +
                                    b.roundOffMinor);
        // One row per rate, and the rows make up the bill's taxable value and tax.
        std::int64_t rowsTaxable = 0, rowsTax = 0;
        for (std::size_t i = 0; i < b.taxRows.size(); ++i) {
            rowsTaxable += b.taxRows[i].taxableMinor;
            rowsTax += b.taxRows[i].taxMinor;
            // Compares each row with the earlier ones, so two rows of the same rate fail wherever
            // they stand.
            for (std::size_t j = 0; j < i; ++j) EXPECT_NE(b.taxRows[i].rateBp, b.taxRows[j].rateBp);
        }
        // The row sums are required only of bills with GST, so the plain cases say nothing about
        // their rows.
        if (c.in.gst) {
            EXPECT_EQ(rowsTaxable, b.taxableMinor);
            EXPECT_EQ(rowsTax, b.taxMinor);
        }
        std::vector<TaxRow> taxed;
        // Rows without tax are dropped before comparing, so a plain case can expect an empty list
        // whether or not the bill holds a row at rate 0.
        for (const auto& r : b.taxRows)
            if (r.taxMinor > 0) taxed.push_back(r);
        // Stops the test when the counts differ, which keeps the index into the expected rows
        // within range.
        ASSERT_EQ(taxed.size(), c.rows.size());
        for (std::size_t i = 0; i < taxed.size(); ++i) {
            EXPECT_EQ(taxed[i].rateBp, c.rows[i].rateBp) << "row " << i;
            EXPECT_EQ(taxed[i].taxableMinor, c.rows[i].taxableMinor) << "row " << i;
            EXPECT_EQ(taxed[i].taxMinor, c.rows[i].taxMinor) << "row " << i;
            EXPECT_EQ(taxed[i].cgstMinor, c.rows[i].cgstMinor) << "row " << i;
            EXPECT_EQ(taxed[i].sgstMinor, c.rows[i].sgstMinor) << "row " << i;
        }
    }
}

TEST(Bill, DiscountSharesAddUpAndFavourTheLargestRemainder) {
    BillInput in = plain({{32000, 0}, {7000, 0}, {4500, 0}});
    in.discountKind = "amount";
    in.discountValue = 1000;
    // The exact shares are 735.63, 160.92 and 103.45. Rounded down they make 998, and the two
    // paise left go to the largest remainders, the second line and then the first.
    EXPECT_EQ(computeBill(in).lineDiscounts, (std::vector<std::int64_t>{736, 161, 103}));
    // Equal remainders: the earlier line takes the paisa.
    in = plain({{100, 0}, {100, 0}, {100, 0}});
    // The discount is set again because the assignment above replaced the whole input. Each share
    // is 33.33, which leaves one paisa to hand out.
    in.discountKind = "amount";
    in.discountValue = 100;
    EXPECT_EQ(computeBill(in).lineDiscounts, (std::vector<std::int64_t>{34, 33, 33}));
}

TEST(Numbering, FinancialYearRunsAprilToMarch) {
    // The last day of March still belongs to the year that began the April before, and the next
    // day starts a new one.
    EXPECT_EQ(financialYear("2026-03-31"), "2526");
    EXPECT_EQ(financialYear("2026-04-01"), "2627");
    EXPECT_EQ(financialYear("2027-03-31"), "2627");
    // Both halves keep two digits, so the year after 2099 is written 00.
    EXPECT_EQ(financialYear("2099-12-31"), "9900");
}

TEST(Numbering, EachOutletAndFinancialYearHasItsOwnGaplessSequence) {
    TempDir dir;
    Db db((dir.path() / "n.sqlite").string());
    // The counters table is the only one the numbering needs here, so the test makes it alone
    // instead of the full schema.
    db.exec("CREATE TABLE counters (scope TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    EXPECT_EQ(nextDocumentNumber(db, "out_a", "invoice", "INV", "2027-03-31"), "INV/2627/000001");
    EXPECT_EQ(nextDocumentNumber(db, "out_a", "invoice", "INV", "2027-03-31"), "INV/2627/000002");
    // The year comes from the date passed in, not from the clock, so one day later the count
    // starts again at 1.
    EXPECT_EQ(nextDocumentNumber(db, "out_a", "invoice", "INV", "2027-04-01"), "INV/2728/000001");
    // The other outlet gets the same text as the line before, so a number is unique only within
    // its outlet.
    EXPECT_EQ(nextDocumentNumber(db, "out_b", "invoice", "INV", "2027-04-01"), "INV/2728/000001");
    EXPECT_EQ(nextDocumentNumber(db, "out_a", "credit_note", "CN", "2027-04-01"), "CN/2728/000001");
    // Continues at 2, so the calls for the other outlet and for the credit note did not use up a
    // number of this sequence.
    EXPECT_EQ(nextDocumentNumber(db, "out_a", "invoice", "INV", "2027-04-01"), "INV/2728/000002");
}

}  // namespace
}  // namespace edge::test
