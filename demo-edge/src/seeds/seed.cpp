/*
 * Builds the demo tenant from the constant arrays below and does nothing when its tenant row is
 * already there. For both outlets it writes stations, a copy of the menu and tables, with ids made
 * of the outlet's prefix and a running number, which other seeds rebuild to find the same dishes.
 * seedKitchenRouting then moves the dishes to their final stations, so it has to follow the
 * inserts. Passwords are hashed on separate threads while the database stays with the calling
 * thread. One transaction spans the whole run, and the plain passwords go back to the caller in
 * the returned accounts.
 */
#include "seeds/seed.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "seeds/kitchen_seed.hpp"
#include "tables/table_link.hpp"

#include <array>
#include <future>

namespace edge {
namespace {

// An entry's place in kMenu, counted from 1, becomes its menu position and part of its id: Butter
// Chicken is eighth, so itm_ind_8 and itm_kor_8. The option groups and the second outlet's own
// prices refer to dishes by place, so an entry inserted in the middle would make them point to
// other dishes.
struct Dish {
    const char* category;
    const char* name;
    const char* description;
    std::int64_t price_minor;
    const char* dietary;
    const char* labels;  // JSON array text
    // Only the starting station. seedKitchenRouting keeps tandoor and replaces the others: Masala
    // Chai goes from bar to cold, Dal Makhani from kitchen to curry.
    const char* station;
};

// Prices in paise.
constexpr std::array<Dish, 42> kMenu{{
    {"Starters", "Paneer Tikka",
     "Cottage cheese cubes marinated in spiced yoghurt, charred in the tandoor", 32000, "veg",
     R"(["Contains dairy"])", "tandoor"},
    {"Starters", "Hara Bhara Kabab", "Spinach, pea and potato patties with mint chutney", 24000,
     "vegan", R"(["Vegan"])", "kitchen"},
    {"Starters", "Chicken 65", "Crisp fried chicken tossed with curry leaves and red chilli", 29000,
     "nonveg", R"(["Spicy"])", "kitchen"},
    {"Starters", "Amritsari Fish Fry", "Carom-spiced batter-fried river sole with lemon", 36000,
     "nonveg", R"(["Contains fish"])", "kitchen"},
    {"Starters", "Samosa Chaat", "Crushed samosa with chickpea curry, yoghurt and chutneys", 18000,
     "veg", R"(["Contains dairy","Contains gluten"])", "kitchen"},
    {"Starters", "Tandoori Mushroom", "Button mushrooms in a smoky cashew marinade", 27000, "veg",
     R"(["Contains nuts"])", "tandoor"},
    {"Starters", "Mutton Seekh Kabab", "Minced lamb skewers with onion rings and mint chutney",
     38000, "nonveg", R"([])", "tandoor"},
    {"Mains", "Butter Chicken", "Tandoori chicken simmered in a tomato and butter gravy", 42000,
     "nonveg", R"(["Contains dairy"])", "kitchen"},
    {"Mains", "Paneer Butter Masala", "Cottage cheese in a rich tomato, cashew and cream gravy",
     36000, "veg", R"(["Contains dairy","Contains nuts"])", "kitchen"},
    {"Mains", "Dal Makhani", "Black lentils slow-cooked overnight with butter and cream", 29000,
     "veg", R"(["Contains dairy"])", "kitchen"},
    {"Mains", "Chana Masala", "Chickpeas in a tangy onion and tomato masala", 24000, "vegan",
     R"(["Vegan"])", "kitchen"},
    {"Mains", "Rogan Josh", "Kashmiri lamb curry with fennel and dry ginger", 48000, "nonveg",
     R"(["Spicy"])", "kitchen"},
    {"Mains", "Palak Paneer", "Cottage cheese in a smooth spiced spinach gravy", 33000, "veg",
     R"(["Contains dairy"])", "kitchen"},
    {"Mains", "Goan Fish Curry", "Kingfish in a coconut, kokum and red chilli curry", 46000,
     "nonveg", R"(["Contains fish"])", "kitchen"},
    {"Mains", "Chettinad Chicken", "Chicken with black pepper, star anise and roasted coconut",
     41000, "nonveg", R"(["Spicy"])", "kitchen"},
    {"Mains", "Aloo Gobi", "Potato and cauliflower dry-tossed with cumin and turmeric", 22000,
     "vegan", R"(["Vegan"])", "kitchen"},
    {"Mains", "Malai Kofta", "Paneer and potato dumplings in a mild cream gravy", 34000, "veg",
     R"(["Contains dairy","Contains nuts"])", "kitchen"},
    {"Breads", "Butter Naan", "Leavened flatbread brushed with butter", 7000, "veg",
     R"(["Contains dairy","Contains gluten"])", "tandoor"},
    {"Breads", "Garlic Naan", "Naan with garlic and coriander", 8500, "veg",
     R"(["Contains dairy","Contains gluten"])", "tandoor"},
    {"Breads", "Tandoori Roti", "Whole-wheat flatbread from the clay oven", 4500, "vegan",
     R"(["Contains gluten"])", "tandoor"},
    {"Breads", "Lachha Paratha", "Flaky layered whole-wheat bread", 7500, "veg",
     R"(["Contains dairy","Contains gluten"])", "tandoor"},
    {"Breads", "Missi Roti", "Gram flour bread with onion and green chilli", 6500, "vegan", R"([])",
     "tandoor"},
    {"Rice & Biryani", "Hyderabadi Chicken Biryani",
     "Dum-cooked basmati with chicken, saffron and fried onion", 44000, "nonveg", R"([])",
     "kitchen"},
    {"Rice & Biryani", "Mutton Biryani", "Basmati layered with slow-cooked lamb and whole spices",
     52000, "nonveg", R"([])", "kitchen"},
    {"Rice & Biryani", "Vegetable Biryani", "Seasonal vegetables and basmati cooked on dum", 32000,
     "veg", R"(["Contains dairy"])", "kitchen"},
    {"Rice & Biryani", "Jeera Rice", "Basmati tempered with cumin and ghee", 16000, "veg",
     R"(["Contains dairy"])", "kitchen"},
    {"Rice & Biryani", "Curd Rice", "Rice with yoghurt, mustard seeds and curry leaves", 15000,
     "veg", R"(["Contains dairy"])", "kitchen"},
    {"South Indian", "Masala Dosa", "Crisp rice crêpe with spiced potato, sambar and chutney",
     16000, "vegan", R"(["Vegan"])", "kitchen"},
    {"South Indian", "Idli Sambar", "Three steamed rice cakes with sambar and coconut chutney",
     12000, "vegan", R"(["Vegan"])", "kitchen"},
    {"South Indian", "Medu Vada", "Lentil doughnuts with sambar and chutney", 12000, "vegan",
     R"(["Vegan"])", "kitchen"},
    {"South Indian", "Onion Uttapam", "Thick rice pancake topped with onion and chilli", 15000,
     "vegan", R"([])", "kitchen"},
    {"Desserts", "Gulab Jamun", "Two warm milk dumplings in cardamom syrup", 11000, "veg",
     R"(["Contains dairy"])", "kitchen"},
    {"Desserts", "Rasmalai", "Soft cheese discs in saffron-pistachio milk", 14000, "veg",
     R"(["Contains dairy","Contains nuts"])", "kitchen"},
    {"Desserts", "Gajar Halwa", "Slow-cooked carrot pudding with khoya", 13000, "veg",
     R"(["Contains dairy"])", "kitchen"},
    {"Desserts", "Kulfi Falooda", "Pistachio kulfi with vermicelli and rose syrup", 16000, "veg",
     R"(["Contains dairy","Contains nuts"])", "bar"},
    {"Beverages", "Masala Chai", "Assam tea brewed with milk, ginger and cardamom", 6000, "veg",
     R"(["Contains dairy"])", "bar"},
    {"Beverages", "Filter Coffee", "South Indian decoction coffee with hot milk", 7000, "veg",
     R"(["Contains dairy"])", "bar"},
    {"Beverages", "Sweet Lassi", "Churned yoghurt with sugar and cardamom", 9000, "veg",
     R"(["Contains dairy"])", "bar"},
    {"Beverages", "Mango Lassi", "Alphonso mango and yoghurt", 11000, "veg",
     R"(["Contains dairy"])", "bar"},
    {"Beverages", "Fresh Lime Soda", "Sweet or salted, with fresh lime", 8000, "vegan",
     R"(["Vegan"])", "bar"},
    {"Beverages", "Nimbu Pani", "Lemonade with black salt and roasted cumin", 6000, "vegan",
     R"(["Vegan"])", "bar"},
    {"Beverages", "Jaljeera", "Tangy cumin and mint cooler", 6500, "vegan", R"(["Vegan"])", "bar"},
}};

// Other seeds spell out these ids and prefixes again as literals, so a change here has to be made
// there as well. Prefixes must differ between outlets, or their dish and table ids would repeat.
struct Outlet {
    const char* id;
    const char* name;
    const char* prefix;  // id prefix of its records
};
constexpr std::array<Outlet, 2> kOutlets{{
    {"out_indiranagar", "Indiranagar", "ind"},
    {"out_koramangala", "Koramangala", "kor"},
}};

struct Person {
    const char* id;
    const char* email;
    const char* name;
    const char* role;
    // False links the person to the first entry of kOutlets alone, true to all of them.
    bool allOutlets;
};
constexpr std::array<Person, 5> kPeople{{
    {"usr_owner", "owner@demo.example", "Aarav Mehta", "owner", true},
    {"usr_manager", "manager@demo.example", "Priya Nair", "manager", false},
    {"usr_cashier", "cashier@demo.example", "Rohan Das", "cashier", false},
    {"usr_captain", "captain@demo.example", "Kavya Iyer", "captain", false},
    {"usr_kitchen", "kitchen@demo.example", "Imran Sheikh", "kitchen", false},
}};

// The table number comes from the place in kTables, not from the label, so the number written in a
// label has to agree with it.
struct TableSeed {
    const char* label;
    int seats;
};
constexpr std::array<TableSeed, 12> kTables{{
    {"Table 1 / Window", 2},
    {"Table 2 / Window", 2},
    {"Table 3", 4},
    {"Table 4", 4},
    {"Table 5", 4},
    {"Table 6", 6},
    {"Table 7", 4},
    {"Table 8", 8},
    {"Table 9 / Terrace 1", 4},
    {"Table 10 / Terrace 2", 4},
    {"Table 11 / Terrace 3", 6},
    {"Table 12 / Private", 10},
}};

}  // namespace

// Returns the accounts in kPeople order with their plain passwords, or an empty vector when the
// tenant exists. The users table receives only the hashes, so a later call can't produce the
// passwords again.
std::vector<DemoAccount> seedDemo(Db& db, const std::string& capabilityKey,
                                  const std::optional<std::string>& password) {
    Transaction tx(db);
    auto exists = db.prepare("SELECT 1 FROM tenants WHERE id = ?").with(kDemoTenantId);
    // The tenant row alone decides, so later edits to the arrays don't reach a database that is
    // already seeded.
    if (exists.step()) return {};

    db.prepare(
          "INSERT INTO tenants (id, slug, name, brand_name, primary_color, currency) VALUES (?, ?, "
          "?, ?, ?, ?)")
        .with(kDemoTenantId, kDemoSlug, "Masala Lane", "Masala Lane", "#b4532a", "INR")
        .run();

    // Declared outside the loop so that it numbers the outlets 0 and 1, while the counters inside
    // start afresh for each outlet.
    int position = 0;
    for (const auto& outlet : kOutlets) {
        db.prepare(
              "INSERT INTO outlets (id, tenant_id, name, timezone, position) VALUES (?, ?, ?, ?, "
              "?)")
            .with(outlet.id, kDemoTenantId, outlet.name, "Asia/Kolkata", position++)
            .run();
        // These get sort order 0 to 2. seedKitchenRouting later adds curry at 2 and cold at 3 and
        // deletes bar, which leaves kitchen, tandoor, curry, cold.
        constexpr std::array<std::pair<const char*, const char*>, 3> stations{
            {{"kitchen", "Kitchen"}, {"tandoor", "Tandoor"}, {"bar", "Bar"}}};
        int order = 0;
        for (auto [id, name] : stations)
            db.prepare("INSERT INTO stations (id, outlet_id, name, sort_order) VALUES (?, ?, ?, ?)")
                .with(id, outlet.id, name, order++)
                .run();
        auto dish = db.prepare(
            "INSERT INTO menu_items (id, outlet_id, position, name, category, description, "
            "price_minor, dietary,"
            " dietary_labels, station_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int n = 0;
        for (const auto& d : kMenu) {
            ++n;
            dish.reset();
            dish.with(std::string("itm_") + outlet.prefix + "_" + std::to_string(n), outlet.id, n,
                      d.name, d.category, d.description, d.price_minor, d.dietary, d.labels,
                      d.station)
                .run();
        }
        int number = 0;
        for (const auto& t : kTables) {
            ++number;
            // The same number goes into the id and the table itself: Table 3 at Koramangala is
            // tbl_kor_3 with number 3.
            insertTable(db, capabilityKey,
                        {std::string("tbl_") + outlet.prefix + "_" + std::to_string(number),
                         outlet.id, number, t.label, t.seats});
        }
    }

    // Works on the whole outlets and menu_items tables, so both outlets must be complete by now.
    // Called inside the loop, it would meet the first outlet twice and try to insert its curry and
    // cold stations again.
    seedKitchenRouting(db);

    // Hashing is deliberately slow; the five run side by side to keep the
    // first start quick.
    std::vector<DemoAccount> accounts;
    // Shares its index with accounts and kPeople: hashes[i] belongs to kPeople[i]. If an exception
    // leaves the function early, the destructors of these futures wait for their threads to
    // finish.
    std::vector<std::future<std::string>> hashes;
    for (const auto& p : kPeople) {
        // value_or evaluates its argument either way, so a random password is made and dropped
        // even when one is given.
        accounts.push_back({p.email, p.role, password.value_or(randomPassword())});
        // The lambda holds its own copy of the password, because accounts grows on the next pass
        // and may move its elements while the thread still reads. launch::async forces a thread;
        // the default policy could put the work off until get().
        hashes.push_back(std::async(std::launch::async, [secret = accounts.back().password] {
            return hashPassword(secret);
        }));
    }
    // get() waits for that person's hash and rethrows an exception from the hashing, in which case
    // the commit below isn't reached. It may be called once per future.
    for (std::size_t i = 0; i < kPeople.size(); ++i) {
        const auto& p = kPeople[i];
        db.prepare(
              "INSERT INTO users (id, tenant_id, email, name, role, password_hash) VALUES (?, ?, "
              "?, ?, ?, ?)")
            .with(p.id, kDemoTenantId, p.email, p.name, p.role, hashes[i].get())
            .run();
        // The owner gets two rows, the other four people one row each, for Indiranagar.
        for (std::size_t j = 0; j < (p.allOutlets ? kOutlets.size() : 1); ++j)
            db.prepare("INSERT INTO user_outlets (user_id, outlet_id) VALUES (?, ?)")
                .with(p.id, kOutlets[j].id)
                .run();
    }
    db.prepare("INSERT INTO meta (key, value) VALUES ('seeded_at', ?)").with(nowIso()).run();
    // Comes before the return, so the caller doesn't receive passwords for users whose commit
    // failed.
    tx.commit();
    return accounts;
}

}  // namespace edge
