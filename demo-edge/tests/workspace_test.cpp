// Brand, tables, menu items, dish photos and the menu CSV, end to end
// against a real edge process.
#include "support/fixture.hpp"

#include "core/body.hpp"
#include "menu/menu_csv.hpp"
#include "storage/db.hpp"

#include <filesystem>
#include <set>

namespace edge::test {
namespace {

// Works on three bytes at a time, packed into the low 24 bits of n and read back as four six-bit
// digits. A short last group gets '=' for the digits it lacks: the single byte 0xFF makes n
// 0xFF0000, so the digits are 63 and 48 and the text is "/w==".
std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast matters because char may be signed: a byte such as 0xFF would otherwise widen
        // to a negative number and set the bits of its neighbours.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A JPEG as far as the edge looks: start, a frame header of the given size,
// some padding bytes, end.
std::string jpeg(int width, int height, std::size_t padding = 16) {
    // Follows the JPEG baseline frame layout: marker, a length of 11 that counts its own two
    // bytes, 8 bits per sample, then height before width, high byte first, and one component. A
    // width of 1600 becomes the bytes 6 and 64, since 6 * 256 + 64 = 1600. It is built as a list
    // of chars because some of them are zero, which would end a plain C string.
    std::string frame = {'\xFF',
                         '\xC0',
                         0,
                         11,
                         8,
                         static_cast<char>(height >> 8),
                         static_cast<char>(height & 255),
                         static_cast<char>(width >> 8),
                         static_cast<char>(width & 255),
                         1,
                         1,
                         0x11,
                         0};
    // The padding sits between the frame header and the end marker, so a test can make the file as
    // large as it likes without changing the size in pixels it declares.
    return std::string("\xFF\xD8", 2) + frame + std::string(padding, 'x') +
           std::string("\xFF\xD9", 2);
}

// Shared helpers for the tests below. GoogleTest builds a new fixture object for each test, so the
// owner's login is made afresh every time and no test relies on a token from another.
class Workspace : public EdgeTest {
protected:
    std::string owner = edge_.login("owner@demo.example");

    // Looks a dish up by its exact name in the "items" list of the staff menu, so a retired dish
    // counts as missing. A missing dish gives an empty object: tests check empty() for absence,
    // while at() on it throws and fails the test.
    json::object menuItem(const std::string& name) {
        // The parsed answer is held in a local because the loop walks a reference into it; looping
        // straight over a temporary could leave that reference dangling.
        json::value menu = staff(owner, "GET", "/menu").json();
        for (const auto& item : menu.at("items").as_array())
            if (item.at("name").as_string() == name) return item.as_object();
        return {};
    }

    // Preview and apply share one route and differ in the apply flag. No preview_id is sent here,
    // so a test that ties an apply to an earlier preview has to build its own body.
    Reply import(const std::string& csv, bool apply, bool updateExisting = true) {
        return staff(
            owner, "POST", "/menu/import",
            json::object{{"csv", csv}, {"apply", apply}, {"update_existing", updateExisting}});
    }

    // Sends just a method and a path, with no login, the way a browser fetches an image.
    Reply raw(const std::string& path) { return edge_.send({"GET", path}); }
};

TEST_F(Workspace, OnlyTheOwnerChangesTheBrand) {
    Reply r = staff(owner, "PATCH", "/brand",
                    json::object{{"brand_name", "  Dosa Corner "}, {"primary_color", "#1A5FB4"}});
    // ASSERT ends the test here on failure, since the checks below read fields that a refused
    // request would not return.
    ASSERT_EQ(r.status, 200u) << r.body;
    // The name comes back trimmed and the colour in lower case, so the answer is compared with the
    // stored form and not with what was sent.
    EXPECT_EQ(r.json().at("brand_name").as_string(), "Dosa Corner");
    EXPECT_EQ(r.json().at("primary_color").as_string(), "#1a5fb4");
    EXPECT_EQ(r.json().at("slug").as_string(), "demo");

    std::string manager = edge_.login("manager@demo.example");
    // The body is a valid one, so the role is the reason left for the 403.
    EXPECT_EQ(staff(manager, "PATCH", "/brand",
                    json::object{{"brand_name", "Mine"}, {"primary_color", "#000000"}})
                  .status,
              403u);
    // Each body breaks one rule and keeps the other field valid: a name that is empty once
    // trimmed, a colour that is not in hex form, and a name of 81 characters.
    for (auto body :
         {json::object{{"brand_name", "  "}, {"primary_color", "#112233"}},
          json::object{{"brand_name", "Ok"}, {"primary_color", "red"}},
          json::object{{"brand_name", std::string(81, 'a')}, {"primary_color", "#112233"}}})
        EXPECT_EQ(staff(owner, "PATCH", "/brand", body).status, 400u) << json::serialize(body);
}

TEST_F(Workspace, TablesAreAddedAndEditedWithoutLosingTheirGuestLink) {
    Reply added = staff(owner, "POST", "/tables",
                        json::object{{"number", 20}, {"label", " Patio 1 "}, {"seats", 6}});
    ASSERT_EQ(added.status, 200u) << added.body;
    std::string id(added.json().at("id").as_string());
    // Fetches the table list again on every call, so a call after the edit sees what the edge now
    // holds and not an earlier copy.
    auto find = [&]() -> json::object {
        json::value tables = staff(owner, "GET", "/tables").json();
        for (const auto& t : tables.at("tables").as_array())
            if (t.at("id").as_string() == id) return t.as_object();
        return {};
    };
    json::object table = find();
    EXPECT_EQ(table.at("label").as_string(), "Patio 1");
    // Kept as a copy to compare after the edit: renumbering or renaming a table must not change
    // the token its guest link is made of.
    std::string link(table.at("guest_token").as_string());
    EXPECT_GE(link.size(), 32u);

    // Number 20 now belongs to the table added above, so a second one is a conflict even with
    // another label.
    EXPECT_EQ(staff(owner, "POST", "/tables",
                    json::object{{"number", 20}, {"label", "Again"}, {"seats", 2}})
                  .status,
              409u);
    // The last two bodies use number 30, which this test has given to no table, so the bad label
    // or seat count is what gets refused and not a number conflict.
    for (auto body : {json::object{{"number", 0}, {"label", "A"}, {"seats", 2}},
                      json::object{{"number", 30}, {"label", ""}, {"seats", 2}},
                      json::object{{"number", 30}, {"label", "A"}, {"seats", 0}}})
        EXPECT_EQ(staff(owner, "POST", "/tables", body).status, 400u) << json::serialize(body);

    Reply edited = staff(owner, "PATCH", "/tables/" + id,
                         json::object{{"number", 21}, {"label", "Patio"}, {"seats", 8}});
    ASSERT_EQ(edited.status, 200u) << edited.body;
    table = find();
    EXPECT_EQ(table.at("number").as_int64(), 21);
    EXPECT_EQ(table.at("seats").as_int64(), 8);
    EXPECT_EQ(table.at("guest_token").as_string(), link);
    // The edited table moved from 20 to 21, so another table of the same outlet may no longer take
    // 21. The conflict check covers edits as well as new tables.
    EXPECT_EQ(staff(owner, "PATCH", "/tables/tbl_ind_1",
                    json::object{{"number", 21}, {"label", "X"}, {"seats", 2}})
                  .status,
              409u);
    // A table of another outlet answers as if it did not exist. Number 99 keeps a number conflict
    // from being the cause.
    EXPECT_EQ(staff(owner, "PATCH", "/tables/tbl_kor_1",
                    json::object{{"number", 99}, {"label", "X"}, {"seats", 2}})
                  .status,
              404u);
    std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(staff(cashier, "POST", "/tables",
                    json::object{{"number", 40}, {"label", "A"}, {"seats", 2}})
                  .status,
              403u);
}

TEST_F(Workspace, ATableTakenOutOfServiceLeavesTheFloorUntilItIsBack) {
    // The list name picks between "tables" and "out_of_service", which come in the same answer, so
    // one helper can show that a table left the one and joined the other.
    auto listed = [&](const std::string& list, const std::string& id) {
        json::value tables = staff(owner, "GET", "/tables").json();
        for (const auto& t : tables.at(list).as_array())
            if (t.at("id").as_string() == id) return true;
        return false;
    };
    auto service = [&](const std::string& id, bool in) {
        return staff(owner, "PATCH", "/tables/" + id + "/service",
                     json::object{{"in_service", in}});
    };
    // The guest link has to be read first: once the table is out of service it is gone from the
    // "tables" list this loop searches.
    std::string link;
    json::value before = staff(owner, "GET", "/tables").json();
    for (const auto& t : before.at("tables").as_array())
        if (t.at("id").as_string() == "tbl_ind_3") link = t.at("guest_token").as_string();
    ASSERT_FALSE(link.empty());

    ASSERT_EQ(service("tbl_ind_3", false).status, 200u);
    EXPECT_FALSE(listed("tables", "tbl_ind_3"));
    EXPECT_TRUE(listed("out_of_service", "tbl_ind_3"));
    // The guest's page and the staff order below both answer 404, so a resting table can be
    // reached from neither side.
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + link}).status, 404u);
    Reply refused = staff(owner, "POST", "/orders",
                          json::object{{"table_id", "tbl_ind_3"},
                                       {"source", "pos"},
                                       {"guest_name", ""},
                                       {"notes", ""},
                                       {"items", json::array{line("itm_ind_1", 1)}}},
                          newKey());
    EXPECT_EQ(refused.status, 404u) << refused.body;
    // Asking twice changes nothing.
    EXPECT_EQ(service("tbl_ind_3", false).status, 200u);
    ASSERT_EQ(service("tbl_ind_3", true).status, 200u);
    EXPECT_TRUE(listed("tables", "tbl_ind_3"));
    // The link saved at the start works again, so leaving and returning to service keeps the guest
    // token.
    EXPECT_EQ(edge_.send({"GET", "/api/v1/public/tables/" + link}).status, 200u);

    // A table with an open order stays until the order is settled or cancelled.
    order(owner, json::array{line("itm_ind_1", 1)}, "tbl_ind_4");
    Reply busy = service("tbl_ind_4", false);
    EXPECT_EQ(busy.status, 409u);
    EXPECT_EQ(errorCode(busy), "table_has_open_order");
    EXPECT_TRUE(listed("tables", "tbl_ind_4"));

    // Back in service only while no other table took its number.
    ASSERT_EQ(service("tbl_ind_5", false).status, 200u);
    // Table five is read from the resting list to learn its number, which is then given to a new
    // table. That the POST succeeds shows a resting table does not reserve its number; the clash
    // appears when it tries to come back.
    json::object tableFive;
    json::value resting = staff(owner, "GET", "/tables").json();
    for (const auto& t : resting.at("out_of_service").as_array())
        if (t.at("id").as_string() == "tbl_ind_5") tableFive = t.as_object();
    ASSERT_EQ(
        staff(owner, "POST", "/tables",
              json::object{{"number", tableFive.at("number")}, {"label", "New"}, {"seats", 2}})
            .status,
        200u);
    EXPECT_EQ(errorCode(service("tbl_ind_5", true)), "table_number_taken");

    EXPECT_EQ(service("tbl_kor_1", false).status, 404u);
    // The in_service flag has no default: a body without it is refused instead of being read as
    // true or false.
    EXPECT_EQ(staff(owner, "PATCH", "/tables/tbl_ind_3/service", json::object{}).status, 400u);
    std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(
        staff(cashier, "PATCH", "/tables/tbl_ind_3/service", json::object{{"in_service", false}})
            .status,
        403u);
}

TEST_F(Workspace, MenuItemsNeedAPriceAboveZero) {
    json::object item{{"name", " Filter Coffee Large "},
                      {"category", "Beverages"},
                      {"description", ""},
                      {"price_minor", 0},
                      {"dietary", "veg"},
                      {"available", true}};
    // The text is checked as well as the status, because a 400 alone could come from another field
    // of this body.
    Reply free = staff(owner, "POST", "/menu", item);
    EXPECT_EQ(free.status, 400u);
    EXPECT_NE(free.body.find("Enter a price above zero."), std::string::npos) << free.body;

    // One is the smallest price that passes, which pins the limit right next to the refused zero.
    // The value is in hundredths of a rupee.
    item["price_minor"] = 1;
    Reply created = staff(owner, "POST", "/menu", item);
    ASSERT_EQ(created.status, 200u) << created.body;
    std::string id(created.json().at("id").as_string());
    // The lookup uses the name without the spaces it was sent with, so it also proves that the
    // name is stored trimmed.
    EXPECT_EQ(menuItem("Filter Coffee Large").at("price_minor").as_int64(), 1);

    item["price_minor"] = 9000;
    // An unavailable dish is still found by menuItem: it stays in the "items" list, unlike a
    // retired one.
    item["available"] = false;
    ASSERT_EQ(staff(owner, "PATCH", "/menu/" + id, item).status, 200u);
    json::object after = menuItem("Filter Coffee Large");
    EXPECT_EQ(after.at("price_minor").as_int64(), 9000);
    EXPECT_FALSE(after.at("available").as_bool());
    // Another outlet's dish is not this outlet's to edit.
    EXPECT_EQ(staff(owner, "PATCH", "/menu/itm_kor_1", item).status, 404u);
}

TEST_F(Workspace, ARetiredDishLeavesEveryMenuAndPastOrdersKeepIt) {
    // The order has to be placed before the dish is retired, since an order for it afterwards is
    // refused further down.
    json::object past = order(owner, json::array{line("itm_ind_1", 2)});
    auto retire = [&](bool retired) {
        return staff(owner, "PATCH", "/menu/itm_ind_1/retired", json::object{{"retired", retired}});
    };
    // Turns a list of dishes into a set of names. Comparing the whole set below shows that the
    // dish was retired and that nothing else was.
    auto names = [](const json::value& items) {
        std::set<std::string> out;
        for (const auto& i : items.as_array()) out.emplace(i.at("name").as_string());
        return out;
    };
    json::value tables = staff(owner, "GET", "/tables").json();
    std::string link(tables.at("tables").at(0).at("guest_token").as_string());

    ASSERT_EQ(retire(true).status, 200u);
    json::value menu = staff(owner, "GET", "/menu").json();
    EXPECT_FALSE(names(menu.at("items")).contains("Paneer Tikka"));
    EXPECT_EQ(names(menu.at("retired")), std::set<std::string>{"Paneer Tikka"});
    json::value guest = edge_.send({"GET", "/api/v1/public/tables/" + link}).json();
    EXPECT_FALSE(names(guest.at("items")).contains("Paneer Tikka"));
    std::string csv(staff(owner, "GET", "/menu/export").json().at("csv").as_string());
    EXPECT_EQ(csv.find("Paneer Tikka"), std::string::npos);

    Reply refused = staff(owner, "POST", "/orders",
                          json::object{{"table_id", "tbl_ind_2"},
                                       {"source", "pos"},
                                       {"guest_name", ""},
                                       {"notes", ""},
                                       {"items", json::array{line("itm_ind_1", 1)}}},
                          newKey());
    // A retired dish answers 409, while a table out of service answers 404 to the same kind of
    // order. The table here is in service, so the dish is the cause.
    EXPECT_EQ(refused.status, 409u) << refused.body;
    // The order taken before keeps its dish.
    std::string id(past.at("id").as_string());
    // Starts as false so that the check fails when the order is missing from the list, and not
    // just when its dish has lost its name.
    bool kept = false;
    json::value orders = staff(owner, "GET", "/orders").json();
    for (const auto& o : orders.at("orders").as_array())
        if (o.at("id").as_string() == id)
            kept = o.at("items").at(0).at("name").as_string() == "Paneer Tikka";
    EXPECT_TRUE(kept);
    // An import naming it asks for a restore rather than adding a second one.
    Reply back = import(
        "category,name,price\n"
        "Starters,Paneer Tikka,330\n",
        false);
    // The row is otherwise a plain price change, so it would count as an update if the dish were
    // still on the menu.
    EXPECT_EQ(back.json().at("rows").at(0).at("action").as_string(), "error");

    ASSERT_EQ(retire(false).status, 200u);
    EXPECT_TRUE(names(staff(owner, "GET", "/menu").json().at("items")).contains("Paneer Tikka"));
    EXPECT_EQ(
        staff(owner, "PATCH", "/menu/itm_kor_1/retired", json::object{{"retired", true}}).status,
        404u);
    std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(
        staff(cashier, "PATCH", "/menu/itm_ind_1/retired", json::object{{"retired", true}}).status,
        403u);
}

TEST_F(Workspace, PhotosAreStoredUnderRandomNamesAndReadWithoutSignIn) {
    std::string bytes = jpeg(1600, 1200);
    Reply put = staff(owner, "PUT", "/menu/itm_ind_28/photo",
                      json::object{{"content_type", "image/jpeg"}, {"data_base64", base64(bytes)}});
    ASSERT_EQ(put.status, 200u) << put.body;
    EXPECT_EQ(put.json().at("width").as_int64(), 1600);
    EXPECT_EQ(put.json().at("height").as_int64(), 1200);
    std::string url(put.json().at("image_url").as_string());
    EXPECT_TRUE(url.starts_with("/api/v1/photos/")) << url;
    EXPECT_EQ(menuItem("Masala Dosa").at("image_url").as_string(), url);

    // No token, no outlet: an <img> sends neither.
    Reply photo = raw(url);
    EXPECT_EQ(photo.status, 200u);
    EXPECT_EQ(photo.headers["content-type"], "image/jpeg");
    EXPECT_EQ(photo.headers["x-content-type-options"], "nosniff");
    // The body must equal the upload byte for byte, zero bytes included, which std::string
    // compares by length and not up to the first zero.
    EXPECT_EQ(photo.body, bytes);
    // The last part of the address is also the file's name in the photos folder, so the test can
    // look for the file on disk.
    auto stored = dir_.path() / "photos" / url.substr(std::string("/api/v1/photos/").size());
    EXPECT_TRUE(std::filesystem::exists(stored));

    // A new photo replaces the old one, file included.
    Reply again = staff(
        owner, "PUT", "/menu/itm_ind_28/photo",
        json::object{{"content_type", "image/jpeg"}, {"data_base64", base64(jpeg(800, 600))}});
    ASSERT_EQ(again.status, 200u);
    // A replacement gets a new name instead of overwriting the old file, so the old address stops
    // answering and never shows the new picture.
    EXPECT_NE(again.json().at("image_url").as_string(), url);
    EXPECT_EQ(raw(url).status, 404u);
    EXPECT_FALSE(std::filesystem::exists(stored));

    ASSERT_EQ(staff(owner, "DELETE", "/menu/itm_ind_28/photo").status, 200u);
    // After removal the key is absent from the dish, not present with an empty value, so readers
    // must test for it before using it.
    EXPECT_FALSE(menuItem("Masala Dosa").contains("image_url"));
    EXPECT_EQ(raw(std::string(again.json().at("image_url").as_string())).status, 404u);

    // None of these may open a file: a path that climbs out of the folder, the name of the
    // database, and a name of the right shape but with capital letters in its hex digits.
    for (std::string path : {"/api/v1/photos/../edge.sqlite", "/api/v1/photos/edge.sqlite",
                             "/api/v1/photos/0123456789abcdef0123456789ABCDEF.jpg"})
        EXPECT_EQ(raw(path).status, 404u) << path;
}

// A commit that fails after the handler ran (here a deferred foreign key the
// test adds to every photo change) must leave the dish with its old photo,
// file included, and no stray new file.
TEST_F(Workspace, AFailedPhotoChangeKeepsTheOldPhotoAndItsFile) {
    std::string bytes = jpeg(1600, 1200);
    Reply put = staff(owner, "PUT", "/menu/itm_ind_28/photo",
                      json::object{{"content_type", "image/jpeg"}, {"data_base64", base64(bytes)}});
    ASSERT_EQ(put.status, 200u) << put.body;
    std::string url(put.json().at("image_url").as_string());
    {
        // A second connection to the edge's own database adds the trigger. The trigger is part of
        // the schema, so it also fires for the edge's statements. The block closes this connection
        // before the next request is sent.
        Db db((dir_.path() / "edge.sqlite").string());
        // The trigger inserts a child row whose parent does not exist. Because the foreign key is
        // deferred, the UPDATE itself succeeds and the error comes at commit, after the handler
        // has done its work.
        db.exec(
            "CREATE TABLE photo_guard_parent (id TEXT PRIMARY KEY);"
            "CREATE TABLE photo_guard (parent TEXT REFERENCES photo_guard_parent(id) DEFERRABLE "
            "INITIALLY DEFERRED);"
            "CREATE TRIGGER photo_guard_fail AFTER UPDATE OF image_name ON menu_items"
            " BEGIN INSERT INTO photo_guard VALUES ('missing'); END;");
    }
    auto photoFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "photos"))
            names.push_back(entry.path().filename().string());
        return names;
    };
    // The first upload's file is the one entry the folder may hold. Comparing the whole listing
    // with it catches both a deleted old photo and a new file left behind.
    std::vector<std::string> only = {url.substr(std::string("/api/v1/photos/").size())};

    Reply replaced = staff(
        owner, "PUT", "/menu/itm_ind_28/photo",
        json::object{{"content_type", "image/jpeg"}, {"data_base64", base64(jpeg(800, 600))}});
    EXPECT_EQ(replaced.status, 500u) << replaced.body;
    // Removing the photo changes image_name too, so it meets the same trigger and fails at the
    // same point as the replacement.
    Reply removed = staff(owner, "DELETE", "/menu/itm_ind_28/photo");
    EXPECT_EQ(removed.status, 500u) << removed.body;

    EXPECT_EQ(menuItem("Masala Dosa").at("image_url").as_string(), url);
    Reply photo = raw(url);
    EXPECT_EQ(photo.status, 200u);
    EXPECT_EQ(photo.body, bytes);
    EXPECT_EQ(photoFiles(), only);
}

TEST_F(Workspace, PhotoUploadsAreLimited) {
    struct Case {
        std::string type, data;
        unsigned status;
        std::string code;
    };
    // The eight-byte PNG signature, which is enough to tell that the data is not a JPEG.
    std::string png = "\x89PNG\r\n\x1a\n";
    // The second case declares a JPEG but carries PNG bytes, so the declared type alone is not
    // believed. The fourth breaks both the byte limit and the pixel limit and must report the byte
    // limit. The last two go one pixel over 1600, once in width and once in height.
    for (const Case& c : std::vector<Case>{
             {"image/png", base64(png), 415, "unsupported_photo"},
             {"image/jpeg", base64(png), 415, "unsupported_photo"},
             {"image/jpeg", "not base64!", 400, "invalid_photo"},
             {"image/jpeg", base64(jpeg(4000, 3000, 1'500'001)), 413, "photo_too_large"},
             // The page never sends a side above 1600 pixels.
             {"image/jpeg", base64(jpeg(1601, 1200)), 400, "invalid_request"},
             {"image/jpeg", base64(jpeg(900, 1601)), 400, "invalid_request"},
         }) {
        Reply r = staff(owner, "PUT", "/menu/itm_ind_28/photo",
                        json::object{{"content_type", c.type}, {"data_base64", c.data}});
        EXPECT_EQ(r.status, c.status) << c.type << " " << r.body;
        EXPECT_EQ(errorCode(r), c.code);
    }
    // A valid upload, so the refusals below come from the missing dish and from the cashier's
    // role.
    json::object good{{"content_type", "image/jpeg"}, {"data_base64", base64(jpeg(10, 10))}};
    EXPECT_EQ(staff(owner, "PUT", "/menu/itm_missing/photo", good).status, 404u);
    std::string cashier = edge_.login("cashier@demo.example");
    EXPECT_EQ(staff(cashier, "PUT", "/menu/itm_ind_28/photo", good).status, 403u);
    // The dish has no photo to begin with, so a missing key shows that none of the refused uploads
    // was stored.
    EXPECT_FALSE(menuItem("Masala Dosa").contains("image_url"));
}

TEST_F(Workspace, ImportPreviewChangesNothingAndApplyCreatesAndUpdates) {
    // One row for each outcome: a name not on the menu, a dish with a new price, and a dish
    // repeated as it stands. The chicken's description holds a comma and so has to be quoted.
    std::string csv =
        "category,name,price,dietary,description,available,tax_rate,hsn_sac\n"
        "Mains,Kadai Paneer,340,veg,Paneer with peppers,yes,5,9963\n"
        "Mains,Butter Chicken,450,non-veg,\"Tandoori chicken, tomato and butter\",yes,,9963\n"
        "Breads,Butter Naan,70,veg,Leavened flatbread brushed with butter,yes,,9963\n";
    Reply preview = import(csv, false);
    ASSERT_EQ(preview.status, 200u) << preview.body;
    json::value summary = preview.json().at("summary");
    EXPECT_EQ(summary.at("create").as_int64(), 1);
    EXPECT_EQ(summary.at("update").as_int64(), 1);
    EXPECT_EQ(summary.at("unchanged").as_int64(), 1);
    EXPECT_EQ(summary.at("error").as_int64(), 0);
    json::array rows = preview.json().at("rows").as_array();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("line").as_int64(), 2);
    EXPECT_EQ(rows[0].at("action").as_string(), "create");
    // The file gives prices in rupees and the answer in hundredths: 340 becomes 34000.
    EXPECT_EQ(rows[0].at("price_minor").as_int64(), 34000);
    EXPECT_EQ(rows[1].at("action").as_string(), "update");
    EXPECT_TRUE(menuItem("Kadai Paneer").empty());
    EXPECT_EQ(menuItem("Butter Chicken").at("price_minor").as_int64(), 42000);

    // Without updates an existing dish is kept as it is.
    EXPECT_EQ(import(csv, false, false).json().at("summary").at("update").as_int64(), 0);

    Reply applied = import(csv, true);
    ASSERT_EQ(applied.status, 200u) << applied.body;
    EXPECT_EQ(menuItem("Kadai Paneer").at("price_minor").as_int64(), 34000);
    json::object chicken = menuItem("Butter Chicken");
    EXPECT_EQ(chicken.at("price_minor").as_int64(), 45000);
    EXPECT_EQ(chicken.at("description").as_string(), "Tandoori chicken, tomato and butter");
    // Previewing the applied file again finds three unchanged rows, so an import can be repeated
    // without adding dishes twice.
    EXPECT_EQ(import(csv, false).json().at("summary").at("unchanged").as_int64(), 3);
}

TEST_F(Workspace, EveryBadRowIsReportedByLineAndApplyChangesNothing) {
    // Each bad row has one fault, so the message expected for it is certain. The open quote has to
    // come last because it swallows whatever follows it.
    std::string csv =
        "category,name,price,dietary,description,available,tax_rate,hsn_sac\r\n"
        "Mains,New Dish,120,veg,,yes,,\r\n"            // 2: fine
        "Mains,Free Dish,0,veg,,yes,,\r\n"             // 3
        "Mains,Word Price,abc,veg,,yes,,\r\n"          // 4
        "Mains,Fish Thing,200,pescatarian,,yes,,\r\n"  // 5
        "Mains," +
        std::string(121, 'n') +
        ",200,veg,,yes,,\r\n"                        // 6
        "Mains,New Dish,130,veg,,yes,,\r\n"          // 7: duplicate of line 2
        "Mains,\"Two\nLines\",130,veg,,maybe,,\r\n"  // 8 (spans 9)
        "Mains,Extra,130,veg,,yes,,,surprise\r\n"    // 10
        ",No Category,130,veg,,yes,,\r\n"            // 11
        "Mains,Bad Tax,130,veg,,yes,250,\r\n"        // 12
        "Mains,\"Open quote,130,veg,,yes,,\r\n";     // 13, never closed
    Reply preview = import(csv, false);
    ASSERT_EQ(preview.status, 200u) << preview.body;
    std::map<std::int64_t, std::string> errors;
    json::value answer = preview.json();
    for (const auto& row : answer.at("rows").as_array())
        if (row.at("action").as_string() == "error")
            errors[row.at("line").as_int64()] = row.at("message").as_string();
    std::map<std::int64_t, std::string> expected{
        {3, "Enter a price above zero."},
        {4, "Enter the price in rupees, for example 240 or 240.50."},
        {5, "Dietary must be veg, vegan, non-veg or empty."},
        {6, "The name is longer than 120 characters."},
        {7, "\"New Dish\" is already on line 2 of this file."},
        {8, "Available must be yes or no."},
        {10, "This row has more columns than the first line."},
        {11, "Enter the dish's category."},
        {12, "The tax rate must be a percentage from 0 to 100, for example 5."},
        {13, "A quoted field is never closed."},
    };
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(preview.json().at("summary").at("create").as_int64(), 1);

    Reply applied = import(csv, true);
    EXPECT_EQ(applied.status, 422u) << applied.body;
    EXPECT_TRUE(menuItem("New Dish").empty());

    // A header without the needed columns is one error on line 1, never a failure.
    Reply header = import("dish,cost\nDal,100\n", false);
    ASSERT_EQ(header.status, 200u);
    EXPECT_EQ(header.json().at("rows").at(0).at("line").as_int64(), 1);
    EXPECT_EQ(header.json().at("summary").at("error").as_int64(), 1);
    // An empty file, a bare byte order mark, and a mix of odd quotes and empty cells must each get
    // a normal preview answer, not a failed request.
    for (std::string odd :
         {std::string(), std::string("\xEF\xBB\xBF"), std::string("\"\n\"\"\"\n,,,,\n")})
        EXPECT_EQ(import(odd, false).status, 200u);
}

// An empty cell in a column the file has clears that field; the preview says
// so per dish, field by field, before anything is applied.
TEST_F(Workspace, ImportPreviewNamesEachChangeAndWarnsBeforeClearing) {
    std::string header = "category,name,price,dietary,description,available,tax_rate,hsn_sac\n";
    // Read from the menu so that the expected "from" value and the unchanged cell follow whatever
    // description the dish starts with.
    std::string tikka(menuItem("Paneer Tikka").at("description").as_string());
    struct Case {
        std::string name, row;
        std::vector<std::tuple<std::string, std::string, std::string>> changes;
        std::vector<std::string> warnings;
    };
    // In the first case the tax rate cell is empty too, but the dish has no rate yet, so neither a
    // change nor a warning is expected for it. In the second, csvField quotes the description
    // where needed so that the cell reads back as the same text.
    for (const Case& c : std::vector<Case>{
             {"empty cells clear",
              "Starters,Paneer Tikka,330,veg,,yes,,",
              {{"price", "320", "330"}, {"description", tikka, ""}, {"hsn_sac", "9963", ""}},
              {"clears the description", "clears the HSN/SAC"}},
             {"a rate set and a price kept",
              "Starters,Paneer Tikka,320,veg," + csvField(tikka) + ",no,5,9963",
              {{"available", "yes", "no"}, {"tax_rate", "", "5%"}},
              {}},
         }) {
        SCOPED_TRACE(c.name);
        Reply preview = import(header + c.row + "\n", false);
        ASSERT_EQ(preview.status, 200u) << preview.body;
        json::value row = preview.json().at("rows").at(0);
        EXPECT_EQ(row.at("action").as_string(), "update");
        std::vector<std::tuple<std::string, std::string, std::string>> changes;
        for (const auto& ch : row.at("changes").as_array())
            changes.emplace_back(ch.at("field").as_string(), ch.at("from").as_string(),
                                 ch.at("to").as_string());
        EXPECT_EQ(changes, c.changes);
        std::vector<std::string> warnings;
        for (const auto& w : row.at("warnings").as_array()) warnings.emplace_back(w.as_string());
        EXPECT_EQ(warnings, c.warnings);
        // The summary counts warnings, not rows: the first case has a single row and must report
        // 2.
        EXPECT_EQ(preview.json().at("summary").at("warning").as_int64(),
                  static_cast<std::int64_t>(c.warnings.size()));
    }
    EXPECT_EQ(menuItem("Paneer Tikka").at("description").as_string(), tikka);

    // A taxed dish whose rate cell is empty is warned about too.
    ASSERT_EQ(
        import(header + "Starters,Paneer Tikka,320,veg," + csvField(tikka) + ",yes,5,9963\n", true)
            .status,
        200u);
    Reply untaxed =
        import(header + "Starters,Paneer Tikka,320,veg," + csvField(tikka) + ",yes,,9963\n", false);
    // The other cells repeat the stored values, so the rate is the one thing cleared and the list
    // must hold exactly this warning.
    EXPECT_EQ(untaxed.json().at("rows").at(0).at("warnings"), (json::array{"clears the tax rate"}));
}

TEST_F(Workspace, AnImportIsRefusedWhenTheMenuChangedAfterItsPreview) {
    std::string csv =
        "category,name,price,dietary,description,available,tax_rate,hsn_sac\n"
        "Starters,Paneer Tikka,330,veg,Charred,yes,,\n";
    Reply preview = import(csv, false);
    ASSERT_EQ(preview.status, 200u) << preview.body;
    json::value id = preview.json().at("preview_id");
    // Sends the same file with the id of a chosen preview, so the stale and the fresh attempt
    // differ in nothing but that id.
    auto applyWith = [&](const json::value& previewId) {
        return staff(owner, "POST", "/menu/import",
                     json::object{{"csv", csv}, {"apply", true}, {"preview_id", previewId}});
    };
    // Someone changes the dish meanwhile: the old preview no longer holds.
    json::object tikka = menuItem("Paneer Tikka");
    json::object edit{{"name", "Paneer Tikka"},
                      {"category", "Starters"},
                      {"description", tikka.at("description")},
                      {"price_minor", 31000},
                      {"dietary", "veg"},
                      {"available", true}};
    ASSERT_EQ(
        staff(owner, "PATCH", "/menu/" + std::string(tikka.at("id").as_string()), edit).status,
        200u);
    Reply stale = applyWith(id);
    EXPECT_EQ(stale.status, 409u) << stale.body;
    EXPECT_EQ(stale.json().at("error").at("code").as_string(), "preview_changed");
    // The file would have set the description to "Charred", so finding the old text shows that the
    // refused apply wrote nothing.
    EXPECT_EQ(menuItem("Paneer Tikka").at("description").as_string(), tikka.at("description"));

    Reply fresh = import(csv, false);
    // The file is the same and just the menu has changed, so the id must depend on the state of
    // the menu as well as on the file.
    EXPECT_NE(fresh.json().at("preview_id"), id);
    EXPECT_EQ(fresh.json().at("rows").at(0).at("changes").at(0).at("from").as_string(), "310");
    Reply applied = applyWith(fresh.json().at("preview_id"));
    ASSERT_EQ(applied.status, 200u) << applied.body;
    EXPECT_EQ(menuItem("Paneer Tikka").at("description").as_string(), "Charred");
}

// The page accepts files up to 1 MiB and sends their text as JSON, where one
// byte can become six (a control character as \u0001); every such file must
// reach the import and get its own answer rather than a refused body.
TEST_F(Workspace, EveryFileThePageAcceptsReachesTheImport) {
    constexpr std::size_t kMiB = 1024 * 1024;
    std::string quoted = "category,name,price,description\nMains,Dal,100,\"";
    // An even number of quotes between the opening and the closing one, so they read as escaped
    // pairs and the field closes properly. The start is 47 bytes, so 1048528 quotes and the
    // closing one fill the file to exactly 1048576 bytes and decode to a description of 524264
    // characters.
    quoted += std::string(2 * ((kMiB - quoted.size() - 1) / 2), '"') + "\"";
    std::string replaced;  // a file of bytes that are not UTF-8, as the page reads it
    // Each replacement character takes three bytes in UTF-8, so this text is 3 MiB long while
    // still holding just 1048576 characters. It passes because the field's limit counts
    // characters, not bytes.
    for (std::size_t i = 0; i < kMiB; ++i) replaced += "\xEF\xBF\xBD";
    struct Case {
        std::string name, csv;
        unsigned status;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"all quotes", quoted, 200, "The description is longer than 500 characters."},
             {"replacement characters", replaced, 200, "The first line must name the columns"},
             {"control characters", std::string(kMiB, '\x01'), 400,
              "The field csv contains a control character."},
             {"one character too many", std::string(kMiB + 1, 'a'), 400,
              "The field csv is longer than 1048576"},
         }) {
        SCOPED_TRACE(c.name);
        // Checks the test's own data: no case may go more than one character past the limit, and
        // the last one does so on purpose.
        ASSERT_LE(codePoints(c.csv), kMiB + 1);
        Reply r = import(c.csv, false);
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        // The body is cut to 300 characters in the failure text, as an answer may repeat much of a
        // very large file.
        EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body.substr(0, 300);
    }
    // Other requests keep the usual limit.
    Reply big = staff(owner, "POST", "/menu", json::object{{"name", std::string(3 * kMiB, '"')}});
    // Each quote takes two bytes in JSON, so this body is a little over 6 MiB, about the size of
    // the control character case above. That one reaches the import, while this route refuses the
    // body for its size.
    EXPECT_EQ(big.status, 413u);
}

TEST_F(Workspace, TheExportImportsBackUnchanged) {
    // The name and the description hold quotes, a comma and a line break, the characters that
    // force a CSV cell to be quoted. The price has a fractional part, 123.45 rupees, so rounding
    // on the way out or back would show up as an update.
    json::object item{{"name", "Chef's \"Special\", large"},
                      {"category", "Mains"},
                      {"description", "Line one\nline two"},
                      {"price_minor", 12345},
                      {"dietary", "nonveg"},
                      {"available", false}};
    ASSERT_EQ(staff(owner, "POST", "/menu", item).status, 200u);
    Reply exported = staff(owner, "GET", "/menu/export");
    ASSERT_EQ(exported.status, 200u) << exported.body;
    std::string csv(exported.json().at("csv").as_string());
    EXPECT_TRUE(
        csv.starts_with("category,name,price,dietary,description,available,tax_rate,hsn_sac\r\n"));
    // The count includes the dish just added although it is unavailable, so the export does not
    // leave such dishes out.
    EXPECT_EQ(exported.json().at("items").as_int64(), 44);
    Reply back = import(csv, false);
    ASSERT_EQ(back.status, 200u);
    EXPECT_EQ(back.json().at("summary").at("unchanged").as_int64(), 44) << back.body;
    EXPECT_EQ(back.json().at("summary").at("error").as_int64(), 0);
}

TEST_F(Workspace, FormulasInDishesExportAsTextAndImportBackUnchanged) {
    // Spreadsheets may treat a cell that starts with =, +, - or @ as a formula. The third name
    // already starts with an apostrophe before such a sign, which the export must be able to tell
    // from one it added itself.
    const std::vector<std::pair<std::string, std::string>> dishes = {
        {"=HYPERLINK(\"http://evil.example\",\"Click\")", "@SUM(1+1)"},
        {"+Extra cheese", "-1+2"},
        {"'=Quoted already", "=1"},
    };
    for (const auto& [name, description] : dishes) {
        json::object item{
            {"name", name},         {"category", "-Specials"}, {"description", description},
            {"price_minor", 10000}, {"dietary", ""},           {"available", true}};
        ASSERT_EQ(staff(owner, "POST", "/menu", item).status, 200u) << name;
    }
    std::string csv(staff(owner, "GET", "/menu/export").json().at("csv").as_string());
    // The apostrophe goes inside the quoted cell, before the equals sign, and the inner quotes are
    // doubled as usual. The search text starts with a line break so that it also pins the category
    // as the first cell of the row.
    EXPECT_NE(csv.find("\n'-Specials,\"'=HYPERLINK(\"\"http://"
                       "evil.example\"\",\"\"Click\"\")\",100,,'@SUM(1+1),yes,,\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\n'-Specials,'+Extra cheese,100,,'-1+2,"), std::string::npos) << csv;
    // A name that already had an apostrophe gains a second one. The import takes one off, so
    // "''=Quoted already" returns to "'=Quoted already" and not to a bare formula.
    EXPECT_NE(csv.find("\n'-Specials,''=Quoted already,100,,'=1,"), std::string::npos) << csv;

    Reply back = import(csv, false);
    ASSERT_EQ(back.status, 200u);
    // Three added dishes on top of the 43 the outlet starts with. Had the import kept the added
    // apostrophes, the names would match no dish and the rows would count as new ones.
    EXPECT_EQ(back.json().at("summary").at("unchanged").as_int64(), 46) << back.body;
    EXPECT_EQ(back.json().at("summary").at("error").as_int64(), 0);
    EXPECT_EQ(back.json().at("summary").at("create").as_int64(), 0);
}

}  // namespace
}  // namespace edge::test
