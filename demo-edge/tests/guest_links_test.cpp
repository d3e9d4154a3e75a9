// Guest table links: kept only as digests, and links made while they were
// still kept in clear keep opening after the upgrade.
#include "support/fixture.hpp"

#include "core/crypto.hpp"
#include "storage/db.hpp"

#include <algorithm>

namespace edge::test {
namespace {

std::string str(const json::value& v) { return std::string(v.as_string()); }

// The fourth and fifth request fields are the session token and the outlet. An unknown table gives
// an empty string, which the length check in the first test would catch.
std::string guestToken(const EdgeProcess& edge, const std::string& token,
                       const std::string& tableId) {
    json::value tables = edge.send({"GET", "/api/v1/tables", {}, token, kOutlet1}).json();
    for (const auto& t : tables.at("tables").as_array())
        if (t.at("id").as_string() == tableId) return std::string(t.at("guest_token").as_string());
    return {};
}

std::vector<std::string> columns(Db& db, const std::string& table) {
    std::vector<std::string> names;
    auto s = db.prepare("SELECT name FROM pragma_table_info(?)").with(table);
    while (s.step()) names.push_back(s.text(0));
    return names;
}

// Opens the table as a guest would, without a session, so the status depends on the link alone.
unsigned openTable(const EdgeProcess& edge, const std::string& link) {
    return edge.send({"GET", "/api/v1/public/tables/" + link}).status;
}

}  // namespace

using GuestLinks = EdgeTest;

TEST_F(GuestLinks, TheDatabaseKeepsOnlyADigestOfEachLink) {
    std::string owner = edge_.login("owner@demo.example");
    Reply added = staff(owner, "POST", "/tables",
                        json::object{{"number", 30}, {"label", "Patio"}, {"seats", 4}});
    ASSERT_EQ(added.status, 200u) << added.body;
    // A seeded table and one added through the API are both checked, since their links are created
    // in different ways.
    for (const std::string& id :
         std::vector<std::string>{"tbl_ind_1", str(added.json().at("id"))}) {
        SCOPED_TRACE(id);
        std::string link = guestToken(edge_, owner, id);
        ASSERT_GE(link.size(), 43u);
        EXPECT_EQ(openTable(edge_, link), 200u);
        Db db((dir_.path() / "edge.sqlite").string());
        auto row = db.prepare("SELECT token_hash FROM dining_tables WHERE id = ?").with(id);
        ASSERT_TRUE(row.step());
        // Hashing the link that staff are shown must give the stored value, which ties the two
        // together without the link itself being in the row.
        EXPECT_EQ(row.text(0), sha256Hex(link));
        auto names = columns(db, "dining_tables");
        EXPECT_EQ(std::find(names.begin(), names.end(), "guest_token"), names.end());
    }
    // One extra character must fail, so a link is matched as a whole and not by its beginning.
    EXPECT_EQ(openTable(edge_, guestToken(edge_, owner, "tbl_ind_1") + "x"), 404u);
}

// An outlet upgraded from the version that kept links in clear: printed QR
// codes must still open their table, and the clear links must be gone.
TEST(GuestLinksUpgrade, LinksKeptInClearStillOpenAndAreNoLongerStored) {
    // Both processes run on this directory: the first creates the database and ends, the test
    // rewrites it, and the second one upgrades it on start.
    TempDir dir;
    auto database = (dir.path() / "edge.sqlite").string();
    const std::string printed = "printedQrLinkOfTableOne_0123456789abcdefghij";
    { EdgeProcess first(dir.path()); }
    {
        // The tables as that version stored them.
        Db db(database);
        // The index is dropped first because it would follow the renamed table and keep its name,
        // and creating it again would then clash. Each table gets 'old-' plus its id, which
        // satisfies the UNIQUE column. The lowered user_version makes the next start treat the
        // file as an older one.
        db.exec(
            "DROP INDEX dining_tables_outlet;"
            "ALTER TABLE dining_tables RENAME TO dining_tables_now;"
            "CREATE TABLE dining_tables (id TEXT PRIMARY KEY, outlet_id TEXT NOT NULL REFERENCES "
            "outlets(id),"
            " number INTEGER NOT NULL, label TEXT NOT NULL, seats INTEGER NOT NULL, guest_token "
            "TEXT NOT NULL UNIQUE,"
            " active INTEGER NOT NULL DEFAULT 1);"
            "CREATE INDEX dining_tables_outlet ON dining_tables (outlet_id, number);"
            "INSERT INTO dining_tables SELECT id, outlet_id, number, label, seats, 'old-' || id, "
            "active"
            " FROM dining_tables_now;"
            "DROP TABLE dining_tables_now;"
            "PRAGMA user_version = 5;");
        db.prepare("UPDATE dining_tables SET guest_token = ? WHERE id = 'tbl_ind_1'")
            .with(printed)
            .run();
    }
    EdgeProcess upgraded(dir.path());
    std::string owner = upgraded.login("owner@demo.example");
    EXPECT_EQ(openTable(upgraded, printed), 200u);
    EXPECT_EQ(openTable(upgraded, "old-tbl_ind_2"), 200u);
    std::string shown = guestToken(upgraded, owner, "tbl_ind_1");
    // After the upgrade the table has two working links: the printed one and a new one, which is
    // what staff now see.
    EXPECT_NE(shown, printed);
    EXPECT_EQ(openTable(upgraded, shown), 200u);

    Db db(database);
    auto names = columns(db, "dining_tables");
    EXPECT_EQ(std::find(names.begin(), names.end(), "guest_token"), names.end());
    auto legacy = db.prepare("SELECT legacy_token_hash FROM dining_tables WHERE id = 'tbl_ind_1'");
    ASSERT_TRUE(legacy.step());
    EXPECT_EQ(legacy.text(0), sha256Hex(printed));
}

}  // namespace edge::test
