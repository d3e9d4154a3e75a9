/*
 * Builds on the edge fixture with owner, manager and cashier tokens and calls to the invoicing,
 * order and payment endpoints. Settings are changed by reading them, overlaying the changes and
 * sending the whole set back, and useGst goes through the same path.
 */
#pragma once
// Shortcuts for tests of billing: the settings body, switching an outlet to
// GST, and reading one order back.
#include "fixture.hpp"

namespace edge::test {

class BillingTest : public EdgeTest {
protected:
    using EdgeTest::EdgeTest;
    std::string owner = edge_.login("owner@demo.example");
    std::string manager = edge_.login("manager@demo.example");
    std::string cashier = edge_.login("cashier@demo.example");

    json::object settings() {
        Reply r = staff(owner, "GET", "/invoicing/settings");
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().at("settings").as_object();
    }

    // The current settings with `changes` applied, as the settings form sends them.
    Reply saveSettings(const json::object& changes, const std::string& token = {}) {
        json::object body = settings();
        for (const auto& [k, v] : changes) body[k] = v;
        // An empty token stands for the owner; pass another to test who may save.
        return staff(token.empty() ? owner : token, "PATCH", "/invoicing/settings", body);
    }

    void useGst(json::object changes = {}) {
        json::object gst{{"tax_mode", "gst"},
                         {"default_tax_rate_id", "gst5"},
                         {"legal_name", "Spice Route Foods Pvt Ltd"},
                         {"gstin", "29ABCDE1234F1Z5"},
                         {"fssai_number", "11223344556677"}};
        // Applied last, so a caller can override any of the GST values above.
        for (const auto& [k, v] : changes) gst[k] = v;
        Reply r = saveSettings(gst);
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_EQ(r.status, 200u) << r.body;
    }

    // Returns an empty object when the order is not listed, without recording a failure.
    json::object stored(const json::value& id) {
        json::value all = staff(owner, "GET", "/orders").json();
        for (const auto& o : all.at("orders").as_array())
            if (o.at("id") == id) return o.as_object();
        return {};
    }

    static std::string idOf(const json::object& o) { return std::string(o.at("id").as_string()); }
    static std::int64_t billField(const json::object& o, const char* name) {
        return o.at("billing").at(name).as_int64();
    }

    // Each call uses a new key, so two equal payments are two payments.
    Reply pay(const json::object& o, std::int64_t amount, const std::string& method = "cash") {
        return staff(cashier, "POST", "/orders/" + idOf(o) + "/payments",
                     json::object{{"method", method}, {"amount_minor", amount}}, newKey());
    }
};

}  // namespace edge::test
