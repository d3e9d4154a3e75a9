/*
 * Checks the monthly GST return in two ways. The first tests call gstReturn directly on a
 * hand-written month, where amounts are whole paise, and compare each section with figures worked
 * out by hand. The route tests build bills, refunds and a cancellation through the HTTP API, then
 * hold the return against the daily report, the outlet's local midnight and the access rules. The
 * return carries rupees as decimals, so the sums turn every amount back into whole paise before
 * adding. The route tests need useGst() before the return is asked for, since without it the route
 * answers 409.
 */
#include "reports/gst_return.hpp"
#include "storage/db.hpp"
#include "support/billing.hpp"

namespace edge::test {
namespace {

// Amounts are compared as the portal reads them: parsed back from the text.
json::value reread(const json::value& v) { return json::parse(json::serialize(v)); }

// The result is in paise, although the rows hold rupees. Each amount is rounded to a whole paisa
// before it is added, so 544.77 becomes 54477 and no binary fraction builds up. The sums are
// therefore whole numbers held in a double, and comparing them with EXPECT_EQ is exact.
double sumOf(const json::array& rows, const char* field) {
    std::int64_t paise = 0;
    for (const auto& r : rows) paise += std::llround(r.at(field).to_number<double>() * 100);
    return static_cast<double>(paise);
}

TEST(GstReturn, SortsAMonthIntoItsSectionsToThePaisa) {
    // Each bill line reads rate in basis points, code, taxable value and the two halves of the
    // tax. The bill total is their sum: 32001 + 800 + 800 = 33601. An empty third field marks a
    // consumer, a filled one a registered business.
    MonthDocuments month{"29AAACR5055K1Z3", "2026-12", {}, {}, {}};
    // Two consumer bills at two rates, one business bill, one cancelled bill.
    month.invoices = {
        {"INV/2627/000001", "2026-12-01", "", 33601, false, {{500, "9963", 32001, 800, 800}}},
        {"INV/2627/000002",
         "2026-12-01",
         "",
         41860,
         false,
         {{500, "9963", 32000, 800, 800}, {1800, "1905", 7000, 630, 630}}},
        {"INV/2627/000003",
         "2026-12-02",
         "27AAPFU0939F1ZV",
         33600,
         false,
         {{500, "9963", 32000, 800, 800}}},
        {"INV/2627/000004", "2026-12-31", "", 33600, true, {{500, "9963", 32000, 800, 800}}},
    };
    // One credit note to the consumer, one to the business.
    month.creditNotes = {
        {"CN/2627/000001", "2026-12-03", "", 10000, {{500, "9963", 9524, 238, 238}}},
        {"CN/2627/000002",
         "2026-12-03",
         "27AAPFU0939F1ZV",
         33600,
         {{500, "9963", 32000, 800, 800}}},
    };
    // Two orders through one platform, which pays their tax.
    month.platformSupplies = {{"29AAFCB7707D1ZQ", 32000}, {"29AAFCB7707D1ZQ", 6001}};
    // The platform's 32000 + 6001 must stay out of the sections checked below: their expected
    // totals are made of bills and notes alone, so a leak of those orders into b2cs or hsn would
    // change them.
    json::value r = reread(gstReturn(month));

    EXPECT_EQ(r.at("gstin"), "29AAACR5055K1Z3");
    // The period is written month first without a separator, so 2026-12 becomes 122026.
    EXPECT_EQ(r.at("fp"), "122026");
    EXPECT_EQ(reread(json::object{{"v", rupees(33601)}}).at("v").as_double(), 336.01);

    // The expected value goes through reread as well. Both sides then hold the number kinds the
    // parser gives, and an integer such as 1 is not compared with a double of the same value.
    EXPECT_EQ(r.at("b2b"),
              reread(json::array{json::object{
                  {"ctin", "27AAPFU0939F1ZV"},
                  {"inv", json::array{json::object{
                              {"inum", "INV/2627/000003"},
                              {"idt", "02-12-2026"},
                              {"val", 336.0},
                              {"pos", "29"},
                              {"rchrg", "N"},
                              {"inv_typ", "R"},
                              {"itms", json::array{json::object{
                                           {"num", 1},
                                           {"itm_det", json::object{{"rt", 5.0},
                                                                    {"txval", 320.0},
                                                                    {"camt", 8.0},
                                                                    {"samt", 8.0},
                                                                    {"csamt", 0}}}}}}}}}}}));
    // Consumer sales by rate, net of the consumer's credit note; the
    // cancelled bill counts nowhere but in the documents issued.
    auto b2cs = [](double rt, double txval, double tax) {
        return json::object{{"sply_ty", "INTRA"}, {"pos", "29"}, {"typ", "OE"}, {"rt", rt},
                            {"txval", txval},     {"camt", tax}, {"samt", tax}, {"csamt", 0}};
    };
    // At 5 % the two consumer bills less the note give 32001 + 32000 - 9524 = 54477 paise, and
    // each tax half 800 + 800 - 238 = 1362. The 18 % row comes from the second line of one bill,
    // so a bill with two rates is split between rows.
    EXPECT_EQ(r.at("b2cs"), reread(json::array{b2cs(5.0, 544.77, 13.62), b2cs(18.0, 70.0, 6.3)}));
    const json::array& notes = r.at("cdnr").at(0).at("nt").as_array();
    // One note, although two were issued: the consumer's is already taken off b2cs, and listing it
    // here too would deduct it twice.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(r.at("cdnr").at(0).at("ctin"), "27AAPFU0939F1ZV");
    EXPECT_EQ(notes[0].at("nt_num"), "CN/2627/000002");
    EXPECT_EQ(notes[0].at("nt_dt"), "03-12-2026");
    EXPECT_EQ(notes[0].at("ntty"), "C");

    // The summary by code is every supply net of every note: 320.01 + 320 + 320
    // - 95.24 - 320 at 5 %.
    const json::array& hsn = r.at("hsn").at("data").as_array();
    ASSERT_EQ(hsn.size(), 2u);
    // The rows come out in order of code, although 9963 is the first code met in the bills.
    EXPECT_EQ(hsn[0].at("hsn_sc"), "1905");
    EXPECT_EQ(hsn[1].at("hsn_sc"), "9963");
    EXPECT_EQ(hsn[1].at("txval").as_double(), 544.77);
    EXPECT_EQ(hsn[1].at("camt").as_double(), 13.62);
    EXPECT_EQ(hsn[1].at("uqc"), "NA");

    // What b2b and b2cs show, less the business's notes, is what the hsn
    // summary shows, to the paisa.
    json::array b2bItems;
    for (const auto& i : r.at("b2b").at(0).at("inv").at(0).at("itms").as_array())
        b2bItems.push_back(i.at("itm_det"));
    json::array cdnrItems;
    for (const auto& i : notes[0].at("itms").as_array()) cdnrItems.push_back(i.at("itm_det"));
    // For txval this is 61477 + 32000 - 32000 = 61477 paise. The note is subtracted because cdnr
    // holds its amounts as positive numbers.
    for (const char* field : {"txval", "camt", "samt"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(sumOf(r.at("b2cs").as_array(), field) + sumOf(b2bItems, field) -
                      sumOf(cdnrItems, field),
                  sumOf(hsn, field));
    }

    // A cancelled bill keeps its place in the number series: the range runs from 1 to 4, totnum is
    // 4, and one cancelled leaves a net issue of 3. Credit notes form a series of their own.
    EXPECT_EQ(
        r.at("doc_issue").at("doc_det"),
        reread(json::array{
            json::object{{"doc_num", 1},
                         {"docs", json::array{json::object{{"num", 1},
                                                           {"from", "INV/2627/000001"},
                                                           {"to", "INV/2627/000004"},
                                                           {"totnum", 4},
                                                           {"cancel", 1},
                                                           {"net_issue", 3}}}}},
            json::object{{"doc_num", 5},
                         {"docs", json::array{json::object{{"num", 1},
                                                           {"from", "CN/2627/000001"},
                                                           {"to", "CN/2627/000002"},
                                                           {"totnum", 2},
                                                           {"cancel", 0},
                                                           {"net_issue", 2}}}}}}));
}

// Sections must be present and empty rather than left out, because at() throws for a missing key.
TEST(GstReturn, AMonthWithoutDocumentsHasEmptySections) {
    json::value r = gstReturn({"29AAACR5055K1Z3", "2027-04", {}, {}, {}});
    EXPECT_EQ(r.at("fp"), "042027");
    for (const char* section : {"b2b", "b2cs", "cdnr"})
        EXPECT_TRUE(r.at(section).as_array().empty());
    EXPECT_TRUE(r.at("hsn").at("data").as_array().empty());
    EXPECT_TRUE(r.at("doc_issue").at("doc_det").as_array().empty());
    EXPECT_TRUE(r.at("supeco").at("paytx").as_array().empty());
}

using GstReturnRoute = BillingTest;

// Three orders give a consumer bill refunded in part, a business bill refunded in full and a
// cancelled bill. Return and daily report are read separately and must agree in paise.
TEST_F(GstReturnRoute, TheMonthReconcilesWithItsDailyReport) {
    useGst();
    json::object consumer = order(cashier, {line("itm_ind_1", 1)});
    json::object business = order(cashier, {line("itm_ind_1", 2)}, "tbl_ind_2");
    json::object gone = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_3");
    ASSERT_EQ(staff(cashier, "POST", "/orders/" + idOf(business) + "/bill-to",
                    json::object{{"name", "Acme Traders Pvt Ltd"},
                                 {"gstin", "29AAACR5055K1Z3"},
                                 {"address", "4 Residency Road, Bengaluru"},
                                 {"version", business.at("version")}},
                    newKey())
                  .status,
              200u);
    ASSERT_EQ(staff(cashier, "PATCH", "/orders/" + idOf(gone) + "/status",
                    json::object{{"status", "cancelled"},
                                 {"version", gone.at("version")},
                                 {"reason", "guest left"}},
                    newKey())
                  .status,
              200u);
    ASSERT_EQ(pay(consumer, 33600).status, 200u);
    // The order is read again because the copy in business still carries the version from before
    // the bill-to change.
    ASSERT_EQ(pay(stored(business.at("id")), 67200).status, 200u);
    for (const auto& [o, amount] :
         std::vector<std::pair<json::object, std::int64_t>>{{consumer, 10000}, {business, 67200}}) {
        Reply r = staff(manager, "POST", "/orders/" + idOf(o) + "/refunds",
                        json::object{{"method", "cash"},
                                     {"amount_minor", amount},
                                     {"reason", "dish returned"},
                                     {"version", stored(o.at("id")).at("version")}},
                        newKey());
        ASSERT_EQ(r.status, 200u) << r.body;
    }

    json::value day = staff(manager, "GET", "/reports/daily").json();
    // Taking the month from the report's own date spares the test from working out the outlet's
    // local day. Comparing a month with one day holds only while the month has no documents from
    // other days.
    std::string month(day.at("date").as_string().subview().substr(0, 7));
    Reply answer = staff(manager, "GET", "/reports/gstr1?month=" + month);
    ASSERT_EQ(answer.status, 200u) << answer.body;
    json::value r = answer.json();

    auto paise = [](const json::value& v) { return std::llround(v.to_number<double>() * 100); };
    std::int64_t taxable = 0, tax = 0;
    // These rows are already net of the consumer's refund, so no consumer note is subtracted
    // later.
    for (const auto& row : r.at("b2cs").as_array()) {
        taxable += paise(row.at("txval"));
        tax += paise(row.at("camt")) + paise(row.at("samt"));
    }
    // The sign is 1 for bills and -1 for notes. The business was refunded all of its 67200, so its
    // bill and its note cancel out in both sums.
    auto addItems = [&](const json::value& doc, int sign) {
        for (const auto& i : doc.at("itms").as_array()) {
            taxable += sign * paise(i.at("itm_det").at("txval"));
            tax += sign * (paise(i.at("itm_det").at("camt")) + paise(i.at("itm_det").at("samt")));
        }
    };
    ASSERT_EQ(r.at("b2b").as_array().size(), 1u);
    EXPECT_EQ(r.at("b2b").at(0).at("ctin"), "29AAACR5055K1Z3");
    for (const auto& inv : r.at("b2b").at(0).at("inv").as_array()) addItems(inv, 1);
    ASSERT_EQ(r.at("cdnr").as_array().size(), 1u);
    for (const auto& note : r.at("cdnr").at(0).at("nt").as_array()) addItems(note, -1);

    std::int64_t dayTaxable = 0;
    // The daily report keeps sales and credit notes in separate lists, so the notes are taken off
    // here, while tax_net_minor is compared as it stands.
    for (const auto& row : day.at("by_tax_rate").as_array())
        dayTaxable += row.at("taxable_minor").as_int64();
    for (const auto& row : day.at("credit_notes_by_rate").as_array())
        dayTaxable -= row.at("taxable_minor").as_int64();
    EXPECT_EQ(taxable, dayTaxable);
    EXPECT_EQ(tax, day.at("tax_net_minor").as_int64());

    const json::value& invoices = r.at("doc_issue").at("doc_det").at(0).at("docs").at(0);
    EXPECT_EQ(invoices.at("totnum").as_int64(), 3);
    EXPECT_EQ(invoices.at("cancel").as_int64(),
              static_cast<std::int64_t>(day.at("cancelled_invoices").as_array().size()));
    EXPECT_EQ(invoices.at("net_issue").as_int64(), 2);
    EXPECT_EQ(r.at("doc_issue").at("doc_det").at(1).at("docs").at(0).at("totnum").as_int64(), 2);
}

// Neither order is paid here. Changing created_at alone moves a bill from one month to the other,
// so that instant decides the period.
TEST_F(GstReturnRoute, AMonthEndsAtTheOutletsMidnight) {
    useGst();
    json::object december = order(cashier, {line("itm_ind_1", 1)});
    json::object january = order(cashier, {line("itm_ind_1", 2)}, "tbl_ind_2");
    {
        // The outlet keeps Indian time: 18:30 UTC is midnight there.
        Db db((dir_.path() / "edge.sqlite").string());
        auto move = db.prepare("UPDATE orders SET created_at = ? WHERE id = ?");
        move.with("2026-12-31T18:29:59.999Z", idOf(december)).run();
        // The statement is reset before new values are bound, as SQLite requires of a statement
        // that has been stepped.
        move.reset();
        move.with("2026-12-31T18:30:00.000Z", idOf(january)).run();
    }
    auto b2csTaxable = [&](const char* month) {
        Reply r = staff(manager, "GET", std::string("/reports/gstr1?month=") + month);
        EXPECT_EQ(r.status, 200u) << r.body;
        json::value answer = r.json();
        std::int64_t sum = 0;
        for (const auto& row : answer.at("b2cs").as_array())
            sum += std::llround(row.at("txval").to_number<double>() * 100);
        return sum;
    };
    // The two instants are one millisecond apart: 23:59:59.999 on 31 December and 00:00 on 1
    // January, local time. The different quantities, 32000 against 64000 paise, show which order
    // landed in which month.
    EXPECT_EQ(b2csTaxable("2026-12"), 32000);
    EXPECT_EQ(b2csTaxable("2027-01"), 64000);
    json::value day = staff(manager, "GET", "/reports/daily?date=2026-12-31").json();
    EXPECT_EQ(day.at("by_tax_rate").at(0).at("taxable_minor").as_int64(), 32000);
}

TEST_F(GstReturnRoute, IsForManagersOfAnOutletWithAGstinAndAWellFormedMonth) {
    // This must come before useGst(): the owner has the right to read the return, so the 409 is
    // about the outlet's missing GST setup and not about the role.
    EXPECT_EQ(staff(owner, "GET", "/reports/gstr1?month=2026-12").status, 409u);
    useGst();
    EXPECT_EQ(staff(cashier, "GET", "/reports/gstr1?month=2026-12").status, 403u);
    // The form is strictly four digits, a dash and two digits for a real month. A missing zero, a
    // reversed order and a full date are refused like an empty value.
    for (const char* month : {"", "2026-13", "2026-1", "12-2026", "2026-12-01"}) {
        SCOPED_TRACE(month);
        EXPECT_EQ(staff(manager, "GET", std::string("/reports/gstr1?month=") + month).status, 400u);
    }
    EXPECT_EQ(staff(owner, "GET", "/reports/gstr1?month=2026-12").status, 200u);
}

}  // namespace
}  // namespace edge::test
