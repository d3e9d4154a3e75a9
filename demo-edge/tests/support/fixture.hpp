/*
 * Runs each test deriving from EdgeTest against its own edge process and temporary data folder, so
 * changes made in one test can't leak into the next. Requests pass through staff(), which adds the
 * API prefix, token and outlet, and order() builds on it. The edge starts in this base's
 * constructor, so a derived fixture can log in from its own member initializers.
 */
#pragma once
// One fresh edge per test, plus shortcuts for the staff requests.
#include "edge_process.hpp"

#include <gtest/gtest.h>

namespace edge::test {

class EdgeTest : public ::testing::Test {
protected:
    explicit EdgeTest(std::vector<std::string> options = {})
        : edge_(dir_.path(), std::move(options)) {}

    Reply staff(const std::string& token, const std::string& method, const std::string& path,
                const json::value& body = nullptr, const std::string& key = {},
                const std::string& outlet = kOutlet1) {
        return edge_.send({method, "/api/v1" + path,
                           body.is_null() ? std::string() : json::serialize(body), token, outlet,
                           key});
    }

    // Creates an order on a table; returns the order record.
    json::object order(const std::string& token, const json::array& items,
                       const std::string& table = "tbl_ind_1") {
        Reply r = staff(token, "POST", "/orders",
                        json::object{{"table_id", table},
                                     {"source", "pos"},
                                     {"guest_name", ""},
                                     {"notes", ""},
                                     {"items", items}},
                        newKey());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions
        // returning void; a failed order therefore comes back as an empty object.
        EXPECT_EQ(r.status, 200u) << r.body;
        return r.json().is_object() ? r.json().as_object() : json::object{};
    }

    static json::object line(const std::string& item, int quantity) {
        return {{"menu_item_id", item}, {"quantity", quantity}, {"notes", ""}};
    }

    std::string newKey() {
        return "test-key-" + std::to_string(++keys_) + "-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    }

    static std::string errorCode(const Reply& r) {
        auto v = r.json();
        if (!v.is_object() || !v.as_object().contains("error")) return "<no error envelope>";
        return std::string(v.at("error").at("code").as_string());
    }

    // Declared before edge_, whose constructor needs the path; destruction runs in reverse, so the
    // edge goes before its folder is removed.
    TempDir dir_;
    EdgeProcess edge_;
    int keys_ = 0;
};

}  // namespace edge::test
