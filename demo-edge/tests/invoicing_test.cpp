/*
 * Sends staff requests that change invoicing settings, tax rates and item assignments, then checks
 * what the replies and the bills of new orders carry. The tests share the BillingTest fixture,
 * whose helpers log in, save settings, place orders and pay. Saves to settings and tax rates are
 * tied to a version, so a body built on an older version is answered with 409. Order matters
 * within a test: the settings in force when an order is placed shape its bill, and a later save
 * must leave that bill as it was.
 */
#include "support/billing.hpp"

#include <regex>
#include <algorithm>
#include <thread>

namespace edge::test {

using Invoicing = BillingTest;

TEST_F(Invoicing, StartsWithoutTaxWithTheIndianRatesAndRestaurantSac) {
    Reply r = staff(cashier, "GET", "/invoicing/settings");
    ASSERT_EQ(r.status, 200u) << r.body;
    json::value v = r.json();
    EXPECT_EQ(v.at("settings").at("tax_mode"), "none");
    EXPECT_EQ(v.at("settings").at("default_tax_rate_id"), "");
    std::map<std::string, std::int64_t> rates;
    // Rates are in basis points, so 18% arrives as 1800. Collecting them by name makes the
    // comparison independent of the order in the reply, while a missing or extra name still fails
    // it.
    for (const auto& rate : v.at("tax_rates").as_array())
        rates[std::string(rate.at("name").as_string())] = rate.at("rate_bp").as_int64();
    EXPECT_EQ(rates, (std::map<std::string, std::int64_t>{{"GST 18%", 1800}, {"GST 5%", 500}}));
    // Without this check an empty item list would pass the loop below unnoticed.
    ASSERT_FALSE(v.at("items").as_array().empty());
    for (const auto& item : v.at("items").as_array()) EXPECT_EQ(item.at("hsn_sac"), "9963") << item;
}

TEST_F(Invoicing, OwnersAndManagersWriteOnTheVersionTheySaw) {
    EXPECT_EQ(saveSettings({{"service_charge_bp", 500}}, cashier).status, 403u);
    EXPECT_EQ(staff(cashier, "POST", "/invoicing/tax-rates",
                    json::object{{"name", "GST 12%"}, {"rate_bp", 1200}})
                  .status,
              403u);

    json::object before = settings();
    Reply saved = saveSettings({{"service_charge_bp", 500}}, manager);
    ASSERT_EQ(saved.status, 200u) << saved.body;
    EXPECT_EQ(saved.json().at("settings").at("version").as_int64(),
              before.at("version").as_int64() + 1);
    // The same change again on the version it was made on is stale.
    json::object stale = before;
    // The copy still holds the version read before the manager's save but asks for another value,
    // so finding 500 afterwards shows that the refused write stored nothing.
    stale["service_charge_bp"] = 1000;
    Reply again = staff(owner, "PATCH", "/invoicing/settings", stale);
    EXPECT_EQ(again.status, 409u) << again.body;
    EXPECT_EQ(settings().at("service_charge_bp").as_int64(), 500);

    Reply created = staff(manager, "POST", "/invoicing/tax-rates",
                          json::object{{"name", "GST 12%"}, {"rate_bp", 1200}});
    ASSERT_EQ(created.status, 200u) << created.body;
    std::string id(created.json().at("id").as_string());
    // A new rate starts at version 1. The first PATCH uses that version up, so the identical
    // second one gets 409, and the rate is left inactive for the assignment below.
    json::object change{{"name", "GST 12%"}, {"rate_bp", 1200}, {"active", false}, {"version", 1}};
    EXPECT_EQ(staff(owner, "PATCH", "/invoicing/tax-rates/" + id, change).status, 200u);
    EXPECT_EQ(staff(owner, "PATCH", "/invoicing/tax-rates/" + id, change).status, 409u);
    // An inactive rate is not offered for new assignments.
    EXPECT_EQ(staff(owner, "PATCH", "/invoicing/items/itm_ind_1",
                    json::object{{"tax_rate_id", id}, {"hsn_sac", "9963"}})
                  .status,
              400u);
    // The same item accepts an active rate, so the 400 above comes from the inactive rate and not
    // from the item or the role.
    EXPECT_EQ(staff(owner, "PATCH", "/invoicing/items/itm_ind_1",
                    json::object{{"tax_rate_id", "gst18"}, {"hsn_sac", "996331"}})
                  .status,
              200u);
}

TEST_F(Invoicing, RefusesSettingsATaxInvoiceCannotCarry) {
    struct Case {
        const char* name;
        json::object changes;
        const char* field;
    };
    // Each case breaks one rule and sits close to a valid value: 2501 is one basis point over 25%,
    // the GSTIN differs from the accepted one in its fourteenth character, and the FSSAI number is
    // one digit short of the 14 accepted below. A legal name of one space counts as missing.
    const std::vector<Case> cases = {
        {"GST without a legal name",
         {{"tax_mode", "gst"}, {"gstin", "29ABCDE1234F1Z5"}, {"legal_name", " "}},
         "legal_name"},
        {"GST with a malformed GSTIN",
         {{"tax_mode", "gst"}, {"gstin", "29ABCDE1234F1X5"}, {"legal_name", "A Ltd"}},
         "gstin"},
        {"a prefix with a slash", {{"invoice_prefix", "IN/V"}}, "invoice_prefix"},
        {"a service charge above 25%", {{"service_charge_bp", 2501}}, "service_charge_bp"},
        {"a rounding step not offered", {{"round_to_minor", 200}}, "round_to_minor"},
        {"an FSSAI number of 13 digits", {{"fssai_number", "1122334455667"}}, "fssai_number"},
    };
    for (const auto& c : cases) {
        Reply r = saveSettings(c.changes);
        EXPECT_EQ(r.status, 400u) << c.name << ": " << r.body;
        // The error field is read only from a refusal. On a success reply the lookup would throw
        // and end the remaining cases.
        if (r.status == 400u) {
            EXPECT_EQ(r.json().at("error").at("field"), c.field) << c.name;
        }
    }
    // Still at the starting version, so none of the six refused saves was stored, even in part.
    EXPECT_EQ(settings().at("version").as_int64(), 1);

    // Without GST, the seller fields are kept unchecked and inclusion is off.
    Reply plain = saveSettings({{"gstin", "29abcde"},
                                {"prices_include_tax", true},
                                {"fssai_number", "1122 3344 5566 77"}});
    ASSERT_EQ(plain.status, 200u) << plain.body;
    // Unchecked does not mean untouched: the short GSTIN is put in upper case, and the FSSAI
    // number loses its spaces.
    EXPECT_EQ(plain.json().at("settings").at("gstin"), "29ABCDE");
    EXPECT_EQ(plain.json().at("settings").at("prices_include_tax"), false);
    EXPECT_EQ(plain.json().at("settings").at("fssai_number"), "11223344556677");
}

TEST_F(Invoicing, AGstOrderIsATaxInvoiceThatLaterSettingsNeverChange) {
    // One dish moves to 18% before the order is placed, so the bill has to keep two rates apart.
    ASSERT_EQ(staff(owner, "PATCH", "/invoicing/items/itm_ind_18",
                    json::object{{"tax_rate_id", "gst18"}, {"hsn_sac", "1905"}})
                  .status,
              200u);
    useGst();
    json::object first = order(
        cashier, {line("itm_ind_1", 1), line("itm_ind_18", 1)});  // 320.00 at 5%, 70.00 at 18%
    const json::value& bill = first.at("billing");
    EXPECT_EQ(bill.at("invoice_kind"), "tax_invoice");
    EXPECT_TRUE(std::regex_match(std::string(bill.at("invoice_number").as_string()),
                                 std::regex("INV/\\d{4}/000001")))
        << bill.at("invoice_number");
    EXPECT_EQ(bill.at("tax_mode"), "gst");
    EXPECT_EQ(bill.at("seller_gstin"), "29ABCDE1234F1Z5");
    EXPECT_EQ(bill.at("seller_legal_name"), "Spice Route Foods Pvt Ltd");
    EXPECT_EQ(bill.at("seller_fssai"), "11223344556677");
    EXPECT_EQ(first.at("subtotal_minor").as_int64(), 39000);
    // Prices exclude tax here, so it is added on top: 32000 at 5% is 1600, 7000 at 18% is 1260,
    // and 39000 + 1600 + 1260 = 41860.
    EXPECT_EQ(first.at("total_minor").as_int64(), 41860);
    EXPECT_EQ(bill.at("taxable_minor").as_int64(), 39000);
    // One row per rate, lowest rate first. The array comparison depends on that order, and each
    // tax splits evenly into its two halves.
    json::array expectedLines{json::object{{"rate_bp", 500},
                                           {"taxable_minor", 32000},
                                           {"tax_minor", 1600},
                                           {"cgst_minor", 800},
                                           {"sgst_minor", 800}},
                              json::object{{"rate_bp", 1800},
                                           {"taxable_minor", 7000},
                                           {"tax_minor", 1260},
                                           {"cgst_minor", 630},
                                           {"sgst_minor", 630}}};
    EXPECT_EQ(bill.at("tax_lines"), expectedLines);
    EXPECT_EQ(bill.at("lines").at(0).at("hsn_sac"), "9963");
    EXPECT_EQ(bill.at("lines").at(1).at("hsn_sac"), "1905");

    // Everything changes afterwards: inclusion, service charge, rounding, the
    // rates themselves and the seller.
    useGst({{"prices_include_tax", true},
            {"service_charge_bp", 1000},
            {"round_to_minor", 500},
            {"legal_name", "Someone Else Ltd"}});
    // The rate keeps its id and its name but now charges 12%, so a bill that looked its rate up
    // again would show a different tax.
    ASSERT_EQ(
        staff(owner, "PATCH", "/invoicing/tax-rates/gst5",
              json::object{{"name", "GST 5%"}, {"rate_bp", 1200}, {"active", true}, {"version", 1}})
            .status,
        200u);
    json::object later = stored(first.at("id"));
    // Comparing the whole billing object catches a change in a field that the checks above do not
    // name.
    EXPECT_EQ(later.at("billing"), first.at("billing"));
    EXPECT_EQ(later.at("total_minor"), first.at("total_minor"));

    json::object second = order(cashier, {line("itm_ind_1", 1)});
    // The sequence carries on from the first invoice, although the settings were saved again in
    // between.
    EXPECT_TRUE(std::regex_match(std::string(second.at("billing").at("invoice_number").as_string()),
                                 std::regex("INV/\\d{4}/000002")));
    EXPECT_EQ(second.at("billing").at("prices_include_tax"), true);
    EXPECT_EQ(second.at("billing").at("service_charge_bp").as_int64(), 1000);
    // 320.00 and the service charge 32.00 both hold 12%, one row: 352.00 is
    // taxable 314.29 and tax 37.71, and rounds to 350.00.
    EXPECT_EQ(second.at("total_minor").as_int64(), 35000);
    // The rounding step is 500, and 35200 lies 200 above 35000 but 300 below 35500, so it goes
    // down and the difference is recorded as negative.
    EXPECT_EQ(second.at("billing").at("round_off_minor").as_int64(), -200);
    EXPECT_EQ(second.at("billing").at("taxable_minor").as_int64(), 31429);
    // A tax of 3771 cannot be halved evenly. The odd unit goes to cgst_minor, 1886 against 1885,
    // so that the two halves still add up to the tax.
    EXPECT_EQ(second.at("billing").at("tax_lines"),
              (json::array{json::object{{"rate_bp", 1200},
                                        {"taxable_minor", 31429},
                                        {"tax_minor", 3771},
                                        {"cgst_minor", 1886},
                                        {"sgst_minor", 1885}}}));
}

TEST_F(Invoicing, APlainBillKeepsItsSettlementNumber) {
    json::object o = order(cashier, {line("itm_ind_1", 2)});
    EXPECT_EQ(o.at("total_minor").as_int64(), 64000);
    EXPECT_EQ(o.at("billing").at("invoice_kind"), "bill");
    // A plain bill has no number while it is unpaid. It gets one from a separate B series once the
    // full 640.00 is paid.
    EXPECT_EQ(o.at("billing").at("invoice_number"), "");
    EXPECT_TRUE(o.at("billing").at("tax_lines").as_array().empty());
    Reply paid = pay(o, 64000);
    ASSERT_EQ(paid.status, 200u) << paid.body;
    EXPECT_EQ(paid.json().at("billing").at("invoice_number"), "B00001");
}

TEST_F(Invoicing, ConcurrentOrdersTakeEveryInvoiceNumberOnce) {
    useGst();
    constexpr int kThreads = 6, kEach = 4;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread orders for its own table, tbl_ind_1 to tbl_ind_6, so the threads
                // meet at the invoice counter and not at one table.
                json::object body{{"table_id", "tbl_ind_" + std::to_string(1 + t)},
                                  {"source", "pos"},
                                  {"guest_name", ""},
                                  {"notes", ""},
                                  {"items", json::array{line("itm_ind_1", 1)}}};
                Reply r =
                    edge_.send({"POST", "/api/v1/orders", json::serialize(body), cashier, kOutlet1,
                                "conc-" + std::to_string(t) + "-" + std::to_string(i)});
                // A failed order adds no number, which leaves the list short and makes the final
                // comparison fail.
                if (r.status == 200u)
                    numbers[t].emplace_back(
                        r.json().at("billing").at("invoice_number").as_string());
            }
        });
    // The lists may be read only after every thread has finished writing to them.
    for (auto& t : threads) t.join();
    std::vector<int> seqs;
    for (const auto& list : numbers)
        for (const auto& n : list) seqs.push_back(std::stoi(n.substr(n.rfind('/') + 1)));
    // Threads finish in no fixed order, so the numbers are sorted first. Equality with 1 to 24
    // then rules out both a repeated number and a gap.
    std::sort(seqs.begin(), seqs.end());
    std::vector<int> expected;
    for (int i = 1; i <= kThreads * kEach; ++i) expected.push_back(i);
    EXPECT_EQ(seqs, expected);
}

}  // namespace edge::test
