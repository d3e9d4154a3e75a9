/*
 * Checks GST numbers, bills and credit notes, first by calling the billing functions directly and
 * then through the server's API. Amounts are in minor units (32000 is 320.00) and rates in basis
 * points (500 is 5%). The API tests set the tax mode first, since an order's bill is worked out
 * under the settings in force, then place an order and name a customer, cancel, pay or refund.
 * Changes to an order quote its version, so a test has to take the latest one after each step that
 * moves it on.
 */
#include "billing/gstin.hpp"
#include "billing/tax_document.hpp"
#include "support/billing.hpp"

#include <regex>

namespace edge::test {
namespace {

// The label comes from the first two digits alone. An unused code such as 25 or 00, or an empty
// string, gives an empty label and not an error.
TEST(Gstin, NamesTheStateOfItsFirstTwoDigits) {
    struct Case {
        const char* gstin;
        const char* label;  // "" for no state
    };
    for (const Case& c :
         std::vector<Case>{{"29ABCDE1234F1Z5", "Karnataka (29)"},
                           {"27AAPFU0939F1ZV", "Maharashtra (27)"},
                           {"07AAACI1681G1ZM", "Delhi (07)"},
                           {"26AAACI1681G1ZM", "Dadra and Nagar Haveli and Daman and Diu (26)"},
                           {"38AAACI1681G1ZM", "Ladakh (38)"},
                           {"97AAACI1681G1ZM", "Other Territory (97)"},
                           {"25AAACI1681G1ZM", ""},
                           {"00AAACI1681G1ZM", ""},
                           {"", ""}}) {
        SCOPED_TRACE(c.gstin);
        EXPECT_EQ(stateLabel(c.gstin), c.label);
    }
    // The 37 state and territory codes in use, and no other.
    int known = 0;
    // Tries each two-digit text from "00" to "99". The leading zero matters: 7 becomes '0' and
    // '7', the form in which a GSTIN holds it.
    for (int code = 0; code < 100; ++code) {
        char text[3] = {static_cast<char>('0' + code / 10), static_cast<char>('0' + code % 10), 0};
        if (gstState(text)) ++known;
    }
    EXPECT_EQ(known, 37);
}

// The check is strict: lower case, a 14th character other than Z and a missing character all get
// the format message. Tidying up typed input is therefore the caller's job, as the bill-to test
// shows with a padded lower-case number. For code 28 the message is about the state, although the
// changed digit also upsets the check character.
TEST(Gstin, ChecksItsFormatAndItsCheckCharacter) {
    struct Case {
        const char* gstin;
        const char* problem;  // a part of the message, or "" when valid
    };
    for (const Case& c : std::vector<Case>{
             {"27AAPFU0939F1ZV", ""},
             {"29AAACR5055K1Z3", ""},
             {"27AAPFU0939F1ZW", "check character is wrong: it should be V"},
             {"27AAPFU0938F1ZV", "check character is wrong"},
             {"28AAPFU0939F1ZV", "name no state"},
             {"27aapfu0939f1zv", "15-character"},
             {"27AAPFU0939F1YV", "15-character"},
             {"27AAPFU0939F1Z", "15-character"},
         }) {
        SCOPED_TRACE(c.gstin);
        auto checked = checkGstin(c.gstin);
        if (std::string(c.problem).empty()) {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // read on a valid result.
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            // Has to stop the test here, because the next line reads error(), which a valid result
            // doesn't have.
            ASSERT_FALSE(checked.has_value());
            EXPECT_NE(checked.error().find(c.problem), std::string::npos) << checked.error();
        }
    }
}

// Taxable value, CGST and SGST over the rows must equal the refund to the last minor unit, even
// where there is no tax to reverse or the bill has no rows.
TEST(CreditNote, ItsRowsAlwaysAddUpToTheAmount) {
    BillInput twoRates;
    twoRates.gst = true;
    // Each line is an amount and its rate: 32000 at 5% bears 1600 and 7000 at 18% bears 1260, so
    // the whole bill is 41860, the full refund used below.
    twoRates.lines = {{32000, 500}, {7000, 1800}};
    BillInput nothingTaxable = twoRates;
    nothingTaxable.lines = {{0, 500}};
    struct Case {
        const char* name;
        Bill bill;
        std::int64_t amount;
    };
    for (const Case& c :
         std::vector<Case>{{"part of two rates", computeBill(twoRates), 10001},
                           {"all of two rates", computeBill(twoRates), 41860},
                           {"a bill with nothing taxable", computeBill(nothingTaxable), 500},
                           {"no rows at all", Bill{}, 700}}) {
        SCOPED_TRACE(c.name);
        std::int64_t sum = 0;
        // The uneven amount 10001 forces rounding: the 5% share is 1600 × 10001 / 41860 = 382.27.
        // Whatever rounding drops or adds has to turn up in another part of the rows.
        for (const auto& row : creditNoteRows(c.bill, c.amount, {"9963", "1905"}))
            sum += row.taxableMinor + row.cgstMinor + row.sgstMinor;
        EXPECT_EQ(sum, c.amount);
    }
    // The whole bill refunded reverses exactly its tax, rate by rate.
    auto whole = creditNoteRows(computeBill(twoRates), 41860, {"9963", "1905"});
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].taxableMinor, 32000);
    EXPECT_EQ(whole[0].cgstMinor + whole[0].sgstMinor, 1600);
    EXPECT_EQ(whole[1].taxableMinor, 7000);
    EXPECT_EQ(whole[1].cgstMinor + whole[1].sgstMinor, 1260);
    // The codes are matched to the rows by position, so the second row takes the second code.
    EXPECT_EQ(whole[1].hsnSac, "1905");
}

using GstDocuments = BillingTest;

TEST_F(GstDocuments, ATaxInvoiceCarriesTheSellerBlockAndItsCreditNoteTheRowsPerRate) {
    // Moves this item to 18% before ordering, so that the bill has two rates. Its code 1905 later
    // shows up on the credit note's 18% row.
    ASSERT_EQ(staff(owner, "PATCH", "/invoicing/items/itm_ind_18",
                    json::object{{"tax_rate_id", "gst18"}, {"hsn_sac", "1905"}})
                  .status,
              200u);
    // 5% service charge on 390.00 of food gives 19.50.
    useGst({{"service_charge_bp", 500}});
    // 320.00 at 5% and 70.00 at 18%; the 19.50 service charge joins the 5% row.
    json::object o = order(cashier, {line("itm_ind_1", 1), line("itm_ind_18", 1)});
    const json::value& bill = o.at("billing");
    EXPECT_EQ(bill.at("seller_address"), "12, 100 Feet Road, Indiranagar, Bengaluru 560038");
    EXPECT_EQ(bill.at("seller_state"), "Karnataka (29)");
    EXPECT_EQ(bill.at("place_of_supply"), "Karnataka (29)");
    EXPECT_EQ(bill.at("reverse_charge"), false);
    EXPECT_EQ(bill.at("invoice_cancelled"), false);
    EXPECT_TRUE(std::regex_match(std::string(bill.at("invoice_date").as_string()),
                                 std::regex("\\d{4}-\\d{2}-\\d{2}")));
    EXPECT_EQ(bill.at("taxable_minor").as_int64(), 40950);
    // The 5% row is 32000 + 1950 = 33950, with tax of 1697.5 rounded to 1698 and halved to 849
    // each. The 18% row is 7000 with 1260. Together 40950 + 1698 + 1260 = 43908, the total below.
    EXPECT_EQ(bill.at("tax_lines"), (json::array{json::object{{"rate_bp", 500},
                                                              {"taxable_minor", 33950},
                                                              {"tax_minor", 1698},
                                                              {"cgst_minor", 849},
                                                              {"sgst_minor", 849}},
                                                 json::object{{"rate_bp", 1800},
                                                              {"taxable_minor", 7000},
                                                              {"tax_minor", 1260},
                                                              {"cgst_minor", 630},
                                                              {"sgst_minor", 630}}}));
    EXPECT_EQ(o.at("total_minor").as_int64(), 43908);

    ASSERT_EQ(pay(o, 43908).status, 200u);
    // The version is read again through stored, because o still holds the one from before the
    // payment.
    Reply r = staff(manager, "POST", "/orders/" + idOf(o) + "/refunds",
                    json::object{{"method", "cash"},
                                 {"amount_minor", 10000},
                                 {"reason", "dish returned"},
                                 {"version", stored(o.at("id")).at("version")}},
                    newKey());
    ASSERT_EQ(r.status, 200u) << r.body;
    json::value note = r.json().at("billing").at("refunds").at(0);
    // Each rate's tax in proportion to 100.00 of 439.08, the rest taxable value
    // spread by the rates' taxable values.
    EXPECT_EQ(note.at("tax_rows"), (json::array{json::object{{"rate_bp", 500},
                                                             {"hsn_sac", "9963"},
                                                             {"taxable_minor", 7732},
                                                             {"cgst_minor", 194},
                                                             {"sgst_minor", 193}},
                                                json::object{{"rate_bp", 1800},
                                                             {"hsn_sac", "1905"},
                                                             {"taxable_minor", 1594},
                                                             {"cgst_minor", 144},
                                                             {"sgst_minor", 143}}}));
    EXPECT_EQ(note.at("taxable_minor").as_int64(), 7732 + 1594);
    EXPECT_EQ(note.at("cgst_minor").as_int64(), 194 + 144);
    EXPECT_EQ(note.at("sgst_minor").as_int64(), 193 + 143);
}

// Switching to GST needs an outlet address, either stored already or sent with the settings. The
// first save has neither and is refused with a message that names the field.
TEST_F(GstDocuments, GstBillingAsksForTheOutletAddressWhileItHasNone) {
    ASSERT_EQ(
        staff(owner, "PATCH", "/outlets/" + std::string(kOutlet1), json::object{{"address", ""}})
            .status,
        200u);
    Reply refused = saveSettings({{"tax_mode", "gst"},
                                  {"legal_name", "Spice Route Foods Pvt Ltd"},
                                  {"gstin", "29ABCDE1234F1Z5"}});
    EXPECT_EQ(refused.status, 400u) << refused.body;
    EXPECT_NE(refused.body.find("address"), std::string::npos) << refused.body;

    // The address sent here becomes the outlet's own, trimmed at both ends, and later bills print
    // it as the seller's.
    Reply saved = saveSettings({{"tax_mode", "gst"},
                                {"legal_name", "Spice Route Foods Pvt Ltd"},
                                {"gstin", "29ABCDE1234F1Z5"},
                                {"address", "  1 MG Road, Bengaluru  "}});
    ASSERT_EQ(saved.status, 200u) << saved.body;
    EXPECT_EQ(saved.json().at("outlet_address"), "1 MG Road, Bengaluru");
    // Once it has one, the address need not be sent again, and without GST it
    // is never asked for.
    EXPECT_EQ(saveSettings({{"service_charge_bp", 250}}).status, 200u);
    EXPECT_EQ(order(cashier, {line("itm_ind_1", 1)}).at("billing").at("seller_address"),
              "1 MG Road, Bengaluru");
}

// An invoice counts as issued tax from the moment it is billed, paid or not. A cancelled one drops
// out of the tax figures but keeps its number and is listed by it.
TEST_F(GstDocuments, TheDailyReportShowsTaxIssuedReversedAndNetAndTheCancelledInvoices) {
    useGst();
    // Three invoices of 320.00 + 16.00: one settled, one open, one cancelled.
    json::object paid = order(cashier, {line("itm_ind_1", 1)});
    json::object open = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_2");
    json::object gone = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_3");
    Reply cancel = staff(
        cashier, "PATCH", "/orders/" + idOf(gone) + "/status",
        json::object{
            {"status", "cancelled"}, {"version", gone.at("version")}, {"reason", "guest left"}},
        newKey());
    ASSERT_EQ(cancel.status, 200u) << cancel.body;
    EXPECT_EQ(cancel.json().at("billing").at("invoice_number"),
              gone.at("billing").at("invoice_number"));
    EXPECT_EQ(cancel.json().at("billing").at("invoice_cancelled"), true);
    ASSERT_EQ(pay(paid, 33600).status, 200u);
    Reply refund = staff(manager, "POST", "/orders/" + idOf(paid) + "/refunds",
                         json::object{{"method", "cash"},
                                      {"amount_minor", 10000},
                                      {"reason", "dish returned"},
                                      {"version", stored(paid.at("id")).at("version")}},
                         newKey());
    ASSERT_EQ(refund.status, 200u) << refund.body;

    json::value report = staff(cashier, "GET", "/reports/daily").json();
    // Builds the single 5% row that both rate tables should hold. The tax is the sum of its
    // halves, so each comparison also checks that they agree.
    auto rate = [](std::int64_t taxable, std::int64_t cgst, std::int64_t sgst) {
        return json::array{json::object{{"rate_bp", 500},
                                        {"taxable_minor", taxable},
                                        {"cgst_minor", cgst},
                                        {"sgst_minor", sgst},
                                        {"tax_minor", cgst + sgst}}};
    };
    // Two invoices count, the settled and the open one: 2 × 32000 taxable and 2 × 1600 tax. With
    // the cancelled one it would be 4800.
    EXPECT_EQ(report.at("tax_minor").as_int64(), 3200);
    EXPECT_EQ(report.at("by_tax_rate"), rate(64000, 1600, 1600));
    // 100.00 of 336.00 reverses 4.76 of the settled bill's tax.
    EXPECT_EQ(report.at("credit_notes_by_rate"), rate(9524, 238, 238));
    EXPECT_EQ(report.at("tax_reversed_minor").as_int64(), 476);
    EXPECT_EQ(report.at("tax_net_minor").as_int64(), 3200 - 476);
    // Only the settled invoice's 1600 counts as paid, so the open one is in the net figure above
    // but not in this one.
    EXPECT_EQ(report.at("tax_net_paid_minor").as_int64(), 1600 - 476);
    EXPECT_EQ(report.at("cancelled_invoices"),
              (json::array{gone.at("billing").at("invoice_number")}));
}

// Customer details can be set while the order is unpaid, are frozen by settlement and then carry
// over to the refund's answer. Bad fields give 400, a stale version 409 and an order in the wrong
// state 422.
TEST_F(GstDocuments, ABusinessIsBilledBeforeSettlementAndNamedOnItsCreditNote) {
    useGst();
    json::object o = order(cashier, {line("itm_ind_1", 1)});
    std::string path = "/orders/" + idOf(o) + "/bill-to";
    // Takes fields by value, so adding the version leaves the caller's object as it was.
    auto billTo = [&](json::object fields, std::int64_t version, const std::string& key) {
        fields["version"] = version;
        return staff(cashier, "POST", path, fields, key);
    };
    // The padded lower-case GSTIN is deliberate: it must be accepted and come back trimmed and in
    // capitals.
    json::object business{{"name", "Acme Traders Pvt Ltd"},
                          {"gstin", " 29aaacr5055k1z3 "},
                          {"address", "4 Residency Road, Bengaluru"}};
    struct Case {
        const char* name;
        json::object change;
        const char* problem;  // a part of the message
    };
    // Each case overrides one field of a valid business, so the expected message can only come
    // from that field. The last one fails because a bill of 336.00 is far below the 50,000 from
    // which a customer without a GSTIN may be named.
    for (const Case& c : std::vector<Case>{
             {"one character changed", {{"gstin", "29AAACR5055K1Z4"}}, "should be 3"},
             {"a state no GSTIN has", {{"gstin", "28AAACR5055K1Z3"}}, "no state"},
             {"not a GSTIN", {{"gstin", "29AAACR5055K1"}}, "15-character"},
             {"no name", {{"name", "  "}}, "legal name"},
             {"no address", {{"address", ""}}, "address"},
             {"unregistered on a small bill", {{"gstin", ""}}, "50,000"},
         }) {
        SCOPED_TRACE(c.name);
        json::object body = business;
        for (const auto& [k, v] : c.change) body[k] = v;
        // Version 1 stays right for all the cases, since a refused request doesn't move the order
        // on. A new key each time keeps one case from being answered with another's result.
        Reply r = billTo(body, 1, newKey());
        EXPECT_EQ(r.status, 400u) << r.body;
        EXPECT_NE(r.body.find(c.problem), std::string::npos) << r.body;
    }
    std::string key = newKey();
    Reply saved = billTo(business, 1, key);
    ASSERT_EQ(saved.status, 200u) << saved.body;
    EXPECT_EQ(saved.json().at("billing").at("bill_to"),
              (json::object{{"name", "Acme Traders Pvt Ltd"},
                            {"gstin", "29AAACR5055K1Z3"},
                            {"address", "4 Residency Road, Bengaluru"},
                            {"state", "Karnataka (29)"}}));
    EXPECT_EQ(saved.json().at("version").as_int64(), 2);
    // The same request again answers the same; a new one on the old version is stale.
    EXPECT_EQ(billTo(business, 1, key).json().at("version").as_int64(), 2);
    EXPECT_EQ(billTo(business, 1, newKey()).status, 409u);

    ASSERT_EQ(pay(o, 33600).status, 200u);
    // Quotes the current version, so the 422 is due to the settlement and not to a stale request.
    EXPECT_EQ(billTo(business, stored(o.at("id")).at("version").as_int64(), newKey()).status, 422u);
    Reply refund = staff(manager, "POST", "/orders/" + idOf(o) + "/refunds",
                         json::object{{"method", "card"},
                                      {"amount_minor", 33600},
                                      {"reason", "wrong table billed"},
                                      {"version", stored(o.at("id")).at("version")}},
                         newKey());
    ASSERT_EQ(refund.status, 200u) << refund.body;
    // Must stay a named value, because bill below is a reference into it.
    json::value answer = refund.json();
    const json::value& bill = answer.at("billing");
    EXPECT_EQ(bill.at("bill_to").at("gstin"), "29AAACR5055K1Z3");
    // A whole refund reverses exactly the invoice's tax.
    EXPECT_EQ(bill.at("refunds").at(0).at("tax_rows"),
              (json::array{json::object{{"rate_bp", 500},
                                        {"hsn_sac", "9963"},
                                        {"taxable_minor", 32000},
                                        {"cgst_minor", 800},
                                        {"sgst_minor", 800}}}));
}

// Without a GSTIN a name is accepted here because the bill is above 50,000. The same empty field
// was refused on a bill of 336.00.
TEST_F(GstDocuments, AnUnregisteredCustomerIsNamedOnlyOnALargeBill) {
    useGst();
    // 8 × 20 × 320.00 = 51,200.00 before tax.
    json::array lines;
    for (int i = 0; i < 8; ++i) lines.push_back(line("itm_ind_1", 20));
    json::object o = order(cashier, lines);
    Reply r = staff(cashier, "POST", "/orders/" + idOf(o) + "/bill-to",
                    json::object{{"name", "R. Sharma"},
                                 {"gstin", ""},
                                 {"address", "9 Park Street, Kolkata"},
                                 {"version", o.at("version")}},
                    newKey());
    ASSERT_EQ(r.status, 200u) << r.body;
    EXPECT_EQ(r.json().at("billing").at("bill_to").at("gstin"), "");
    // The state is taken from the GSTIN and not from the address, so it stays empty even though
    // the address names a city.
    EXPECT_EQ(r.json().at("billing").at("bill_to").at("state"), "");
    // Cleared again with empty fields.
    Reply cleared = staff(
        cashier, "POST", "/orders/" + idOf(o) + "/bill-to",
        json::object{
            {"name", ""}, {"gstin", ""}, {"address", ""}, {"version", r.json().at("version")}},
        newKey());
    ASSERT_EQ(cleared.status, 200u) << cleared.body;
    EXPECT_FALSE(cleared.json().at("billing").as_object().contains("bill_to"));
    // Plain bills name nobody.
    Reply plain = staff(owner, "PATCH", "/invoicing/settings", [&] {
        json::object body = settings();
        body["tax_mode"] = "none";
        return body;
    }());
    ASSERT_EQ(plain.status, 200u) << plain.body;
    json::object bill = order(cashier, {line("itm_ind_1", 1)}, "tbl_ind_2");
    // The GSTIN is a valid one and the version is current, so the refusal comes from the bill
    // having no GST.
    EXPECT_EQ(staff(cashier, "POST", "/orders/" + idOf(bill) + "/bill-to",
                    json::object{{"name", "Acme"},
                                 {"gstin", "29AAACR5055K1Z3"},
                                 {"address", "x"},
                                 {"version", bill.at("version")}},
                    newKey())
                  .status,
              422u);
}

}  // namespace
}  // namespace edge::test
