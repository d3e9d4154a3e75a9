// Delivery channels end to end against a running edge: signed webhooks into
// the order flow, mapping, availability and rotation, and the signed status
// callbacks delivered to a local receiver with retries.
#include "support/fixture.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace edge::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Long enough and free of blanks, as the settings demand. It is also distinctive, so that
// searching replies and files for it cannot hit by chance.
const std::string kSecret = "s3cret-for-the-channel-tests-0123456789abcdef";

// Computes the signature header's value independently of the edge: HMAC-SHA256 over `data`, as
// lower-case hex behind "sha256=". The digest has 32 bytes, which makes 64 digits.
std::string hmacHex(const std::string& key, const std::string& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &n);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        // High half first: a byte 0x3c gives "3", then "c".
        out += digits[mac[i] >> 4];
        out += digits[mac[i] & 15];
    }
    return "sha256=" + out;
}

// A list out of an answer, by value: the parsed answer is a temporary.
json::array listOf(const Reply& r, const char* key) { return r.json().at(key).as_array(); }

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A platform's callback endpoint on loopback: answers each request with the
// next queued status (200 once the queue is empty) and keeps what it got.
class Receiver {
public:
    // One recorded request. Header names are compared case-sensitively in this map, so lookups
    // must use the spelling that was sent.
    struct Got {
        std::map<std::string, std::string> headers;
        std::string body;
    };

    // The thread starts as the last step, because `serve` accepts on a socket that must already be
    // listening. `statuses` is the list of answers to give first, in order.
    explicit Receiver(std::deque<unsigned> statuses = {}) : statuses_(std::move(statuses)) {
        acceptor_.open(tcp::v4());
        // Port 0 lets the system pick a free port, so receivers can run side by side; `url` asks
        // the acceptor which one it got.
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { serve(); });
    }
    // The server thread may be blocked in accept, which the flag alone would not end. The flag is
    // set first, then a throwaway connection wakes the thread, which sees the flag and leaves its
    // loop. The join must finish before the members the thread uses are destroyed.
    ~Receiver() {
        stop_ = true;
        boost::system::error_code ec;
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/status";
    }
    // Returns a copy made under the lock, so the caller can go through it while the thread adds
    // more.
    std::vector<Got> received() {
        std::lock_guard lock(mutex_);
        return got_;
    }
    // Waits until `n` requests came in (or a generous time passed).
    std::vector<Got> waitFor(std::size_t n) {
        // 600 rounds of 25 ms allow about 15 seconds. On a timeout it returns what is there, so
        // the caller has to check the size.
        for (int i = 0; i < 600 && received().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return received();
    }

private:
    // Handles one connection at a time and one request on each; the socket closes when it goes out
    // of scope at the end of the round.
    void serve() {
        while (!stop_) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            // `continue` goes back to the loop condition, so the wake-up from the destructor ends
            // the loop here without being recorded as a request.
            if (ec || stop_) continue;
            beast::flat_buffer buffer;
            http::request<http::string_body> req;
            http::read(socket, buffer, req, ec);
            if (ec) continue;
            unsigned status = 200;
            {
                // Recording the request and taking its status happen under one lock. The lock is
                // released before the reply is written, so a test can see a request whose sender
                // has no answer yet.
                std::lock_guard lock(mutex_);
                Got g;
                for (const auto& f : req)
                    g.headers[std::string(f.name_string())] = std::string(f.value());
                g.body = req.body();
                got_.push_back(std::move(g));
                if (!statuses_.empty()) {
                    status = statuses_.front();
                    statuses_.pop_front();
                }
            }
            http::response<http::string_body> res{static_cast<http::status>(status), 11};
            res.body() = "{}";
            // Sets the Content-Length, without which the client could not tell where the body ends
            // on an open connection.
            res.prepare_payload();
            http::write(socket, res, ec);
        }
    }

    // Declared before the acceptor, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    std::deque<unsigned> statuses_;
    std::mutex mutex_;
    std::vector<Got> got_;
    // Atomic because the destructor writes it on the test's thread while `serve` reads it on its
    // own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Fixture for the channel tests. `setUp` switches a platform on and gives its webhook path, `hook`
// posts signed events to that path, and `orders`, `outbox` and `provider` read back what the edge
// made of them.
class Channels : public EdgeTest {
protected:
    // The short retry setting lets a callback run through its eight tries within the seconds that
    // the tests poll for.
    Channels() : EdgeTest({"--faults", "--callback-retry-ms", "20"}) {}

    // The logins run as member initialisers, after the base class has been constructed, so `edge_`
    // can already be used.
    std::string owner = edge_.login("owner@demo.example");
    std::string cashier = edge_.login("cashier@demo.example");

    // Fetches the list anew on each call, so the version in the result is current. An unknown name
    // gives an empty object, on which a later `at` throws.
    json::object provider(const std::string& name) {
        Reply r = staff(owner, "GET", "/aggregators");
        EXPECT_EQ(r.status, 200u) << r.body;
        for (const auto& p : listOf(r, "providers"))
            if (p.at("provider") == json::value(name)) return p.as_object();
        return {};
    }

    // Adds the version read just before the change, so tests do not run into a conflict by
    // accident. A test that wants a stale version has to call `staff` directly.
    Reply configure(const std::string& name, json::object changes) {
        changes["version"] = provider(name).at("version");
        return staff(owner, "PATCH", "/aggregators/" + name, changes);
    }

    // Enables the channel with kSecret and returns the path the edge generated for it. The path is
    // read back after the change and stays usable until the webhook is rotated.
    std::string setUp(const std::string& name, const std::string& callbackUrl = "") {
        Reply r = configure(name, {{"enabled", true},
                                   {"accepting", true},
                                   {"secret", kSecret},
                                   {"callback_url", callbackUrl}});
        EXPECT_EQ(r.status, 200u) << r.body;
        return std::string(provider(name).at("webhook_path").as_string());
    }

    // `signedOver` is what the signature covers, the body itself unless a test tampers with it.
    Reply hook(const std::string& path, const std::string& body, const std::string& eventId,
               std::int64_t timestamp = unixNow(), const std::string& secret = kSecret,
               bool sign = true, std::optional<std::string> signedOver = std::nullopt) {
        // The same string goes into the header and under the signature; the two must match to the
        // character.
        std::string ts = std::to_string(timestamp);
        // The request is written out by hand so that a test can leave out the signature or send
        // one that does not fit.
        std::string raw =
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
            "X-Tabrix-Event-Id: " + eventId + "\r\nX-Tabrix-Timestamp: " + ts + "\r\n";
        // The signed text is timestamp, event id and body joined by dots, for example
        // "1700000000.evt-1.{…}". This ties the signature to one event and one moment, not just to
        // the body.
        if (sign)
            raw += "X-Tabrix-Signature: " +
                   hmacHex(secret, ts + "." + eventId + "." + signedOver.value_or(body)) + "\r\n";
        // The length is that of the body actually sent, even when the signature covers another
        // one.
        raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
        return edge_.sendRaw(raw);
    }

    static std::string orderBody(const std::string& externalId, json::array items) {
        return json::serialize(json::object{{"external_order_id", externalId},
                                            {"customer_name", "Asha"},
                                            {"notes", "Ring the bell"},
                                            {"items", std::move(items)}});
    }
    // Leaves out `options`, as a platform without option choices would; the test on required
    // groups adds them itself.
    static json::object item(const std::string& id, const std::string& name, int quantity = 1) {
        return {{"external_item_id", id}, {"name", name}, {"quantity", quantity}, {"notes", ""}};
    }

    json::array orders() { return staff(owner, "GET", "/orders").json().at("orders").as_array(); }

    // Each comparison adds 1 or 0 to the count.
    std::size_t ordersFrom(const std::string& source) {
        std::size_t n = 0;
        for (const auto& o : orders()) n += o.at("source") == json::value(source);
        return n;
    }

    // Gives an empty object when no order has this id, so a missing order shows up as a throw from
    // `at` unless the test checks first.
    json::object orderById(const json::value& id) {
        for (const auto& o : orders())
            if (o.at("id") == id) return o.as_object();
        return {};
    }

    // The first dish of the demo menu with its name, for orders by name.
    std::pair<std::string, std::string> dish(std::size_t index = 0) {
        // Passes over dishes that are unavailable, have option groups or carry a serving limit, so
        // an order that gives only a name can go through.
        json::array items = listOf(staff(owner, "GET", "/menu"), "items");
        std::size_t seen = 0;
        for (const auto& i : items) {
            if (!i.at("available").as_bool() || !i.at("option_groups").as_array().empty()) continue;
            if (i.as_object().contains("max_servings")) continue;
            // The index counts suitable dishes only: dish(1) is the second one that passed the
            // checks above, wherever it stands on the menu. With too few of them the result is a
            // pair of empty strings.
            if (seen++ == index)
                return {std::string(i.at("id").as_string()), std::string(i.at("name").as_string())};
        }
        return {};
    }

    // The newest callback comes first, which is why the tests look at entry 0 after causing an
    // event.
    json::array outbox() {
        return staff(owner, "GET", "/aggregators/outbox").json().at("callbacks").as_array();
    }
};

// Covers the settings side: the secret goes in but does not come out through the listing or the
// files, and bad or outdated settings are refused.
TEST_F(Channels, SecretIsWriteOnlyAndTheSignatureSchemeIsDescribed) {
    Reply r = staff(owner, "GET", "/aggregators");
    ASSERT_EQ(r.status, 200u);
    EXPECT_EQ(
        r.json().at("signature"),
        json::parse(
            R"({"event_id_header":"X-Tabrix-Event-Id","timestamp_header":)"
            R"("X-Tabrix-Timestamp","signature_header":"X-Tabrix-Signature","scheme":"hmac-sha256"})"));
    EXPECT_EQ(provider("swiggy").at("configured"), false);
    std::string path = setUp("swiggy");
    EXPECT_TRUE(path.starts_with("/hooks/swiggy/"));
    // The channel's name is followed by 32 generated characters.
    EXPECT_EQ(path.size(), std::string("/hooks/swiggy/").size() + 32);
    EXPECT_EQ(staff(owner, "GET", "/aggregators").body.find(kSecret), std::string::npos);
    EXPECT_EQ(provider("swiggy").at("secret_set"), true);
    // On disk only sealed.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        // Looks at the regular files directly in the data directory and passes over
        // subdirectories, which cannot be read as a stream.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find(kSecret), std::string::npos) << entry.path();
    }
    auto key = dir_.path() / "channel-secrets.key";
    // The comparison is exact: owner read and write, nothing for group or others. One extra
    // permission bit fails it.
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Secrets the form would refuse, a stale version and a plain-http callback.
    EXPECT_EQ(configure("swiggy", {{"secret", std::string(31, 'a')}}).status, 400u);
    EXPECT_EQ(
        configure("swiggy", {{"secret", std::string(20, 'a') + " " + std::string(20, 'b')}}).status,
        400u);
    EXPECT_EQ(configure("swiggy", {{"callback_url", "http://platform.example/cb"}}).status, 400u);
    EXPECT_EQ(configure("swiggy", {{"callback_url", "https://user:pw@platform.example/cb"}}).status,
              400u);
    // Calls `staff` directly because `configure` would fill in the current version; version 0 is
    // outdated after `setUp`.
    EXPECT_EQ(staff(owner, "PATCH", "/aggregators/swiggy",
                    json::object{{"version", 0}, {"enabled", false}})
                  .status,
              409u);
    EXPECT_EQ(staff(cashier, "GET", "/aggregators").status, 403u);
    // An empty secret keeps the stored one.
    ASSERT_EQ(configure("swiggy", {{"external_store_id", "SW-55"}}).status, 200u);
    // The change above did not mention the secret. A request signed with kSecret on the old path
    // still gets 200, so both survived it.
    auto [id, name] = dish();
    EXPECT_EQ(hook(path, orderBody("A-1", {item("sw-1", name)}), "evt-keep").status, 200u);
}

// First sends requests that must fail under the event id "evt-1", then a good one under the same
// id. Its success shows that a refused request does not use up the id.
TEST_F(Channels, OnlyAFreshCorrectlySignedRequestPlacesAnOrderAndOnlyOnce) {
    std::string path = setUp("swiggy");
    auto [id, name] = dish();
    std::string body = orderBody("S-100", {item("sw-dosa", name, 2)});
    struct Case {
        const char* what;
        std::string body;
        std::int64_t timestamp;
        std::string secret;
        bool sign;
    };
    std::string tampered = body;
    // Replaces the 12 characters of "quantity":2 with the same text ending in 9. The body stays
    // valid JSON of equal length, so only the signature can give it away.
    tampered.replace(tampered.find("\"quantity\":2"), 12, "\"quantity\":9");
    // The timestamps are fixed when the list is built. The future case is the one that drifts
    // towards the limit: sent 4 seconds later it is still 301 seconds ahead.
    const std::vector<Case> refused = {
        {"wrong secret", body, unixNow(), kSecret + "x", true},
        {"changed body", tampered, unixNow(), kSecret, true},
        // Whole seconds tick between building a case and sending it, so the
        // cases stand a few seconds clear of the five-minute limit.
        {"old timestamp", body, unixNow() - 305, kSecret, true},
        {"future timestamp", body, unixNow() + 305, kSecret, true},
        {"no signature", body, unixNow(), kSecret, false},
    };
    for (const auto& c : refused) {
        // The signature covers the original `body` in each case, so for the changed body it
        // belongs to another text than the one sent.
        Reply r = hook(path, c.body, "evt-1", c.timestamp, c.secret, c.sign, body);
        EXPECT_EQ(r.status, 401u) << c.what << " " << r.body;
    }
    EXPECT_EQ(ordersFrom("swiggy"), 0u);

    Reply first = hook(path, body, "evt-1");
    ASSERT_EQ(first.status, 200u) << first.body;
    Reply again = hook(path, body, "evt-1");
    EXPECT_EQ(again.status, 200u);
    // The repeated event gets the stored answer, byte for byte.
    EXPECT_EQ(again.body, first.body);
    // The platform resending the same order under a new event id places nothing new either.
    EXPECT_EQ(hook(path, body, "evt-2").json().at("order_id"), first.json().at("order_id"));
    EXPECT_EQ(ordersFrom("swiggy"), 1u);

    json::object order = orderById(first.json().at("order_id"));
    EXPECT_EQ(order.at("source"), "swiggy");
    EXPECT_EQ(order.at("aggregator").at("external_order_id"), "S-100");
    EXPECT_EQ(order.at("guest_name"), "Asha");
    EXPECT_TRUE(order.at("service").at("token_number").is_int64());
    const auto& line = order.at("items").as_array().at(0);
    EXPECT_EQ(line.at("menu_item_id"), json::value(id));
    EXPECT_EQ(line.at("quantity"), 2);
    // POS prices, never the platform's.
    std::int64_t price = 0;
    for (const auto& m : listOf(staff(owner, "GET", "/menu"), "items"))
        if (m.at("id") == json::value(id)) price = m.at("price_minor").as_int64();
    // The platform's order carries no price at all, so the total has to come from the menu:
    // quantity 2 times its price.
    EXPECT_EQ(order.at("total_minor").as_int64(), 2 * price);
    // It reached the kitchen with its platform number.
    bool ticket = false;
    // `contains` is asked before `at`, because a ticket without a platform number would make `at`
    // throw.
    for (const auto& t : listOf(staff(owner, "GET", "/kds/tickets?view=expediter"), "tickets"))
        ticket = ticket || (t.at("order_id") == order.at("id") &&
                            t.as_object().contains("external_order_id") &&
                            t.at("external_order_id") == "S-100");
    EXPECT_TRUE(ticket);
    // Matched by name, and remembered so.
    auto mappings =
        staff(owner, "GET", "/aggregators/swiggy/mappings").json().at("mappings").as_array();
    // Nobody mapped "sw-dosa" by hand; the entry was created when the order's item name matched
    // the dish.
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].at("origin"), "name");
}

// One unknown item is enough to refuse the whole order. After it is mapped, the same event goes
// through.
TEST_F(Channels, UnmappedItemsAreRefusedAndListedUntilMapped) {
    std::string path = setUp("zomato");
    auto [id, name] = dish();
    // The first item matches a dish by name and the second matches nothing, so the error must list
    // "zm-x" alone.
    std::string body = orderBody("Z-7", {item("zm-1", name), item("zm-x", "Chef's Mystery Thali")});
    Reply r = hook(path, body, "evt-u");
    ASSERT_EQ(r.status, 422u) << r.body;
    EXPECT_EQ(errorCode(r), "unmapped_items");
    EXPECT_EQ(r.json().at("error").at("items"),
              json::parse(R"([{"external_item_id":"zm-x","name":"Chef's Mystery Thali"}])"));
    EXPECT_EQ(ordersFrom("zomato"), 0u);
    EXPECT_EQ(provider("zomato").at("unmapped_items"), 1);

    Reply mapped = staff(
        owner, "PUT", "/aggregators/zomato/mappings/zm-x",
        json::object{{"external_name", "Chef's Mystery Thali"}, {"menu_item_id", dish(1).first}});
    ASSERT_EQ(mapped.status, 200u) << mapped.body;
    // Auto-match never overwrites a choice made by hand.
    Reply autoMatch = staff(
        owner, "POST", "/aggregators/zomato/mappings/auto",
        json::object{
            {"items", json::array{json::object{{"external_item_id", "zm-x"}, {"name", name}}}}});
    // The automatic match was offered the name of dish 0 for "zm-x", so a result other than dish 1
    // would mean that the manual choice was overwritten.
    ASSERT_EQ(autoMatch.status, 200u);
    for (const auto& m : listOf(autoMatch, "mappings")) {
        if (m.at("external_item_id") == "zm-x") {
            EXPECT_EQ(m.at("menu_item_id"), json::value(dish(1).first));
        }
    }
    // The platform retries the same event after mapping.
    Reply retried = hook(path, body, "evt-u");
    // The event id is the one refused with 422 earlier. Unlike a successful answer, a refusal is
    // not replayed, or the platform's retry could never succeed.
    ASSERT_EQ(retried.status, 200u) << retried.body;
    EXPECT_EQ(orderById(retried.json().at("order_id")).at("items").as_array().size(), 2u);
}

// Each step sends its own order number and event id, so no answer here is a repeat of an earlier
// one. A paused channel or a dish taken off answers 409; a disabled channel or an old path answers
// 404, as an unknown path does.
TEST_F(Channels, PausedOffAndRotatedChannelsAndDishesOffTheChannelRefuse) {
    std::string path = setUp("swiggy");
    auto [id, name] = dish();
    ASSERT_EQ(configure("swiggy", {{"accepting", false}}).status, 200u);
    Reply paused = hook(path, orderBody("P-1", {item("a", name)}), "evt-p");
    EXPECT_EQ(paused.status, 409u);
    EXPECT_EQ(errorCode(paused), "not_accepting");

    ASSERT_EQ(configure("swiggy", {{"accepting", true}}).status, 200u);
    ASSERT_EQ(
        staff(owner, "PATCH", "/aggregators/swiggy/items/" + id, json::object{{"available", false}})
            .status,
        200u);
    Reply off = hook(path, orderBody("P-2", {item("a", name)}), "evt-o");
    EXPECT_EQ(off.status, 409u);
    // The refusal names the dish, so that the platform's staff can tell which item caused it.
    EXPECT_NE(off.body.find(name), std::string::npos);
    // The channel menu leaves the dish out; the POS menu keeps it.
    EXPECT_EQ(staff(owner, "GET", "/aggregators/swiggy/menu").body.find("\"" + id + "\""),
              std::string::npos);
    ASSERT_EQ(
        staff(owner, "PATCH", "/aggregators/swiggy/items/" + id, json::object{{"available", true}})
            .status,
        200u);
    // The id is searched with its quotes, as "itm_ind_1" without them would also be found inside
    // "itm_ind_18".
    EXPECT_NE(staff(owner, "GET", "/aggregators/swiggy/menu").body.find("\"" + id + "\""),
              std::string::npos);

    ASSERT_EQ(configure("swiggy", {{"rotate_webhook", true}}).status, 200u);
    std::string fresh(provider("swiggy").at("webhook_path").as_string());
    EXPECT_NE(fresh, path);
    // The same order and event go to the old path first and to the new one next: 404, then 200, so
    // only the path makes the difference.
    EXPECT_EQ(hook(path, orderBody("P-3", {item("a", name)}), "evt-r").status, 404u);
    EXPECT_EQ(hook(fresh, orderBody("P-3", {item("a", name)}), "evt-r").status, 200u);

    ASSERT_EQ(configure("swiggy", {{"enabled", false}}).status, 200u);
    EXPECT_EQ(hook(fresh, orderBody("P-4", {item("a", name)}), "evt-d").status, 404u);
    EXPECT_EQ(hook("/hooks/swiggy/" + std::string(32, 'A'), "{}", "evt-n").status, 404u);
    // Of all the attempts above, only P-3 on the fresh path became an order.
    EXPECT_EQ(ordersFrom("swiggy"), 1u);
}

// Follows one order through two callbacks: "accepted" succeeds on its third try, and "cancelled"
// runs out of tries and is then sent again by hand to a working receiver.
TEST_F(Channels, CallbacksAreSignedAndRetriedUntilDeliveredOrFailedAfterEightTries) {
    // Two failures are queued; after them the receiver answers 200, so the third try succeeds.
    Receiver platform({500, 500});
    std::string path = setUp("swiggy", platform.url());
    auto [id, name] = dish();
    Reply placed = hook(path, orderBody("C-1", {item("c", name)}), "evt-c");
    ASSERT_EQ(placed.status, 200u) << placed.body;
    json::object order = orderById(placed.json().at("order_id"));
    Reply accepted =
        staff(owner, "PATCH", "/orders/" + std::string(order.at("id").as_string()) + "/status",
              json::object{{"status", "accepted"}, {"version", order.at("version")}}, newKey());
    ASSERT_EQ(accepted.status, 200u) << accepted.body;

    auto got = platform.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    for (const auto& g : got) {
        // Each try is signed afresh over its own timestamp.
        const std::string& ts = g.headers.at("X-Tabrix-Timestamp");
        const std::string& event = g.headers.at("X-Tabrix-Event-Id");
        // Recomputes the signature from the headers and body as received, so a timestamp renewed
        // without signing again would fail.
        EXPECT_EQ(g.headers.at("X-Tabrix-Signature"),
                  hmacHex(kSecret, ts + "." + event + "." + g.body));
        EXPECT_LE(std::abs(unixNow() - std::stoll(ts)), 60);
        auto body = json::parse(g.body);
        EXPECT_EQ(body.at("event"), "accepted");
        EXPECT_EQ(body.at("provider"), "swiggy");
        EXPECT_EQ(body.at("external_order_id"), "C-1");
    }
    json::array callbacks;
    // The receiver records a request before it answers, so the outbox may lag behind the third
    // arrival. Polls for up to about 5 seconds.
    for (int i = 0; i < 200; ++i) {
        callbacks = outbox();
        if (!callbacks.empty() && callbacks[0].at("state") == "delivered") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].at("state"), "delivered");
    // Two answers of 500 and one of 200 make three attempts.
    EXPECT_EQ(callbacks[0].at("attempts"), 3);

    // A platform that never answers well: eight tries, then failed; "Retry" starts again.
    Receiver broken(std::deque<unsigned>(20, 500));
    // Changed before the cancellation, so its callback goes to the broken receiver. Its 20 queued
    // failures outlast the eight tries; a ninth try would still be recorded and break the count
    // below.
    ASSERT_EQ(configure("swiggy", {{"callback_url", broken.url()}}).status, 200u);
    std::string orderId(order.at("id").as_string());
    ASSERT_EQ(staff(owner, "PATCH", "/orders/" + orderId + "/status",
                    json::object{{"status", "cancelled"},
                                 {"version", orderById(order.at("id")).at("version")},
                                 {"reason", "Rider never came"}},
                    newKey())
                  .status,
              200u);
    // Up to about 10 seconds for all eight tries. Entry 0 is the cancellation, as the newer of the
    // two callbacks.
    for (int i = 0; i < 400; ++i) {
        callbacks = outbox();
        if (callbacks[0].at("state") == "failed") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(callbacks[0].at("event"), "cancelled");
    EXPECT_EQ(callbacks[0].at("state"), "failed");
    EXPECT_EQ(callbacks[0].at("attempts"), 8);
    EXPECT_EQ(callbacks[0].at("last_error"), "The platform answered HTTP 500.");
    EXPECT_EQ(broken.received().size(), 8u);
    EXPECT_EQ(provider("swiggy").at("failed_callbacks"), 1);

    std::string cb(callbacks[0].at("id").as_string());
    // Points back to the first receiver, whose queue of failures is used up, so the retry will be
    // answered with 200.
    ASSERT_EQ(configure("swiggy", {{"callback_url", platform.url()}}).status, 200u);
    ASSERT_EQ(staff(owner, "POST", "/aggregators/outbox/" + cb + "/retry", json::object{}).status,
              200u);
    Reply now = staff(owner, "POST", "/aggregators/outbox/deliver", json::object{});
    ASSERT_EQ(now.status, 200u) << now.body;
    // The worker may have sent it first; either way it is delivered once.
    for (int i = 0; i < 200 && outbox()[0].at("state") != "delivered"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(outbox()[0].at("state"), "delivered");
    // Three tries for "accepted" plus one for the retried "cancelled". A fifth request would mean
    // that the worker and the manual delivery had both sent it.
    EXPECT_EQ(platform.received().size(), 4u);
}

TEST_F(Channels, SandboxOrdersGoThroughItsOwnWebhookAndRecordTheirCallbacks) {
    // A test order before the sandbox is enabled is a conflict, not an order.
    EXPECT_EQ(staff(owner, "POST", "/aggregators/sandbox/test-order", json::object{}).status, 409u);
    setUp("sandbox");
    Reply r = staff(owner, "POST", "/aggregators/sandbox/test-order", json::object{});
    ASSERT_EQ(r.status, 200u) << r.body;
    std::string external(r.json().at("external_order_id").as_string());
    // `result` holds the webhook's own answer, with the id and number of the order it placed.
    json::object order = orderById(r.json().at("result").at("order_id"));
    ASSERT_FALSE(order.empty()) << r.body;
    EXPECT_EQ(order.at("source"), "sandbox");
    EXPECT_EQ(order.at("aggregator").at("external_order_id"), json::value(external));
    EXPECT_EQ(order.at("number"), r.json().at("result").at("order_number"));
    EXPECT_EQ(order.at("items").as_array().size(), 2u);

    // Every ticket ready: "food ready" (after "accepted") recorded without sending.
    for (const auto& t : listOf(staff(owner, "GET", "/kds/tickets?view=expediter"), "tickets")) {
        // Other orders' tickets are left alone; all of this order's tickets have to be bumped
        // before the food counts as ready.
        if (t.at("order_id") != order.at("id")) continue;
        Reply bump =
            staff(owner, "POST", "/kds/tickets/" + std::string(t.at("id").as_string()) + "/actions",
                  json::object{{"action", "bump"}, {"version", t.at("version")}}, newKey());
        ASSERT_EQ(bump.status, 200u) << bump.body;
    }
    // Read once without polling, as nothing is sent for the sandbox. The test never sets a status
    // itself: both events follow from placing the order and bumping its tickets.
    auto callbacks = outbox();
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[0].at("event"), "food_ready");
    EXPECT_EQ(callbacks[1].at("event"), "accepted");
    for (const auto& c : callbacks) EXPECT_EQ(c.at("state"), "delivered");
}

// A platform that sends no option choices: the owner's default fills a
// required group; without a usable one the order is refused as at the counter.
TEST_F(Channels, ARequiredGroupThePlatformLeavesEmptyTakesTheOwnersDefault) {
    std::string path = setUp("swiggy");
    // Taken before the group is attached: afterwards `dish` would pass over this dish, because it
    // then has an option group.
    auto [id, name] = dish();
    std::int64_t price = 0;
    for (const auto& m : listOf(staff(owner, "GET", "/menu"), "items"))
        if (m.at("id") == json::value(id)) price = m.at("price_minor").as_int64();
    auto choice = [](const char* n, int delta) {
        return json::object{{"name", n}, {"price_delta_minor", delta}};
    };
    // Minimum and maximum of 1 make this a group where exactly one choice is required.
    json::object spice{{"name", "Spice level"},
                       {"kind", "addon"},
                       {"min_select", 1},
                       {"max_select", 1},
                       {"choices", json::array{choice("Mild", 0), choice("Medium", 500),
                                               choice("Extra hot", 2000)}},
                       {"menu_item_ids", json::array{json::string(id)}}};
    Reply created = staff(owner, "POST", "/option-groups", spice);
    ASSERT_EQ(created.status, 200u) << created.body;
    // Takes the last group in the answer as the one just created; the demo menu brings groups of
    // its own.
    json::object group = listOf(created, "groups").back().as_object();
    std::string groupId(group.at("id").as_string());
    std::map<std::string, std::string> choiceIds;
    for (const auto& c : group.at("choices").as_array())
        choiceIds[std::string(c.at("name").as_string())] = std::string(c.at("id").as_string());

    // Finds the mapping by dish, not by the platform's item id. It is empty until a first order
    // has created the mapping.
    auto mapped = [&] {
        for (const auto& m :
             listOf(staff(owner, "GET", "/aggregators/swiggy/mappings"), "mappings"))
            if (m.at("menu_item_id") == json::value(id)) return m.as_object();
        return json::object{};
    };
    const std::string defaults = "/aggregators/option-defaults/" + id + "/" + groupId;
    // Reads the default's current version from the mapping row, so it can be called again after
    // the default has changed. It needs the row to exist, which the first case sees to.
    auto setDefault = [&](const std::string& choiceName) {
        json::object row = mapped();
        std::int64_t version = row.at("required_groups").at(0).at("default_version").as_int64();
        Reply r = staff(owner, "PUT", defaults,
                        json::object{{"choice_id", choiceIds[choiceName]}, {"version", version}});
        EXPECT_EQ(r.status, 200u) << r.body;
    };
    // Sends the remaining choices back as they were listed, ids included, so the ids collected in
    // `choiceIds` stay valid for later cases. Only Medium, the current default, disappears.
    auto dropMedium = [&] {
        json::object edited = spice;
        json::array kept;
        for (const auto& c : listOf(staff(owner, "GET", "/option-groups"), "groups")) {
            if (c.at("id") != json::value(groupId)) continue;
            edited["version"] = c.at("version");
            for (const auto& ch : c.at("choices").as_array())
                if (ch.at("name") != "Medium") kept.push_back(ch);
        }
        edited["choices"] = std::move(kept);
        Reply r = staff(owner, "PATCH", "/option-groups/" + groupId, edited);
        EXPECT_EQ(r.status, 200u) << r.body;
    };
    const std::string refusal = name + ": choose 1 for Spice level.";

    // One platform order: `first` changes the setup before it is sent, and `taken` and `delta`
    // apply only when the order is accepted.
    struct Case {
        const char* what;
        std::function<void()> first;
        std::vector<std::string> sent;  // choices the platform sends
        unsigned status;
        const char* taken;  // the choice on the ticket
        std::int64_t delta;
    };
    // The order of the cases matters, because each one inherits the setup before it. The first
    // creates the mapping, the third sets Medium as default, the fourth overrides it with Mild,
    // and the fifth removes Medium and so leaves a default that cannot be used.
    const std::vector<Case> cases = {
        {"filled by the platform", [] {}, {"Extra hot"}, 200, "Extra hot", 2000},
        {"left empty without a default", [] {}, {}, 400, "", 0},
        {"left empty with a default", [&] { setDefault("Medium"); }, {}, 200, "Medium", 500},
        {"filled by the platform despite a default", [] {}, {"Mild"}, 200, "Mild", 0},
        {"left empty, the default no longer offered", dropMedium, {}, 400, "", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.first();
        json::object line = item("sw-spicy", name);
        json::array sent;
        // Names are turned into ids here, at sending time, because the ids are generated by the
        // edge.
        for (const auto& s : c.sent) sent.push_back(json::string(choiceIds[s]));
        // With nothing to send the member is left out entirely, instead of sending an empty list.
        if (!sent.empty()) line["options"] = std::move(sent);
        // A new number per case, SP-1 to SP-5, keeps the edge from treating a later case as a
        // repeat of an earlier order.
        std::string number = "SP-" + std::to_string(++n);
        Reply r = hook(path, orderBody(number, {line}), "evt-" + number);
        ASSERT_EQ(r.status, c.status) << r.body;
        if (c.status != 200u) {
            EXPECT_EQ(errorCode(r), "invalid_options");
            EXPECT_EQ(r.json().at("error").at("message"), json::value(refusal));
            // The refused dish is on the mapping screen, flagged.
            EXPECT_EQ(mapped().at("needs_choice"), json::parse(R"(["Spice level"])"));
            continue;
        }
        json::object order = orderById(r.json().at("order_id"));
        const auto& placed = order.at("items").at(0);
        // Compares the whole list, so exactly one choice may be recorded, with its id, group, name
        // and surcharge.
        EXPECT_EQ(placed.at("options"),
                  json::parse(std::string(R"([{"id":")") + choiceIds[c.taken] +
                              R"(","group":"Spice level","name":")" + c.taken +
                              R"(","price_delta_minor":)" + std::to_string(c.delta) + "}]"));
        // For the default Medium this is the menu price plus 500; the surcharge applies the same
        // whether the platform or the default made the choice.
        EXPECT_EQ(placed.at("unit_price_minor").as_int64(), price + c.delta);
        EXPECT_EQ(order.at("total_minor").as_int64(), price + c.delta);
        bool onTicket = false;
        for (const auto& t : listOf(staff(owner, "GET", "/kds/tickets?view=expediter"), "tickets"))
            onTicket = onTicket || (t.at("order_id") == order.at("id") &&
                                    t.at("options") == placed.at("options"));
        EXPECT_TRUE(onTicket);
    }
    // The last case left the dish without a usable default, so it still counts as needing a
    // choice.
    EXPECT_EQ(provider("swiggy").at("dishes_needing_choice"), 1);
    // The availability list, which holds every dish, flags it too.
    for (const auto& i : listOf(staff(owner, "GET", "/aggregators/swiggy/items"), "items"))
        if (i.at("id") == json::value(id)) {
            EXPECT_EQ(i.at("needs_choice"), json::parse(R"(["Spice level"])"));
        }

    // The sandbox orders the dish only once its default can be sent.
    setUp("sandbox");
    // Places a sandbox order and returns its line for this dish, or null when the order does not
    // contain it.
    auto sandboxLine = [&]() -> json::value {
        Reply r = staff(owner, "POST", "/aggregators/sandbox/test-order", json::object{});
        EXPECT_EQ(r.status, 200u) << r.body;
        json::object order = orderById(r.json().at("result").at("order_id"));
        for (const auto& l : order.at("items").as_array())
            if (l.at("menu_item_id") == json::value(id)) return l;
        return nullptr;
    };
    // The stored default is still the removed Medium, so the sandbox leaves the dish out. Once
    // Mild is the default, the next order includes it.
    EXPECT_TRUE(sandboxLine().is_null());
    setDefault("Mild");
    json::value line = sandboxLine();
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line.at("options").at(0).at("name"), "Mild");
}

// The demo's curries and thali come with a channel choice, so a platform
// order for them is taken as it would be in a set-up outlet.
TEST_F(Channels, TheDemosRequiredGroupsHaveAChannelDefault) {
    setUp("swiggy");
    // Counts the dishes that do have a required group. Without it, the loop would also pass on a
    // menu where no such dish exists.
    int withGroups = 0;
    for (const auto& i : listOf(staff(owner, "GET", "/aggregators/swiggy/items"), "items")) {
        if (!i.as_object().contains("required_groups")) continue;
        if (!i.at("required_groups").as_array().empty()) ++withGroups;
        EXPECT_TRUE(i.at("needs_choice").as_array().empty()) << i.at("name");
    }
    EXPECT_GT(withGroups, 0);
}

// Goes through who may write a default choice, for which dish and group, and at which version.
TEST_F(Channels, ADefaultChoiceIsOneOfTheGroupsChoicesWrittenByAManagerAtItsVersion) {
    auto [id, name] = dish();
    auto [otherId, otherName] = dish(1);
    json::object spice{
        {"name", "Spice level"},
        {"kind", "addon"},
        {"min_select", 1},
        {"max_select", 1},
        {"choices", json::array{json::object{{"name", "Mild"}, {"price_delta_minor", 0}}}},
        {"menu_item_ids", json::array{json::string(id)}}};
    // A copy of the first group with a minimum of 0, which makes it optional: it has no need of a
    // default and is refused with 404.
    json::object extras = spice;
    extras["name"] = "Extras";
    extras["min_select"] = 0;
    extras["choices"] = json::array{json::object{{"name", "Papad"}, {"price_delta_minor", 1000}}};
    ASSERT_EQ(staff(owner, "POST", "/option-groups", spice).status, 200u);
    // The second answer lists all groups, so both ids can be taken from it.
    json::array groups = listOf(staff(owner, "POST", "/option-groups", extras), "groups");
    std::string spiceId, mild, extrasId, papad;
    for (const auto& g : groups) {
        std::string gid(g.at("id").as_string());
        std::string first(g.at("choices").at(0).at("id").as_string());
        // The comma joins both assignments into one statement, so the `if` covers the two of them.
        if (g.at("name") == "Spice level") spiceId = gid, mild = first;
        if (g.at("name") == "Extras") extrasId = gid, papad = first;
    }
    auto put = [&](const std::string& token, const std::string& dishId, const std::string& gid,
                   const std::string& choiceId, std::int64_t version) {
        return staff(token, "PUT", "/aggregators/option-defaults/" + dishId + "/" + gid,
                     json::object{{"choice_id", choiceId}, {"version", version}});
    };
    struct Case {
        const char* what;
        std::string token, dish, group, choice;
        std::int64_t version;
        unsigned status;
    };
    // The last three cases depend on their order. Version 0 means that no default is stored yet;
    // the first success raises it to 1, so 0 is then stale with 409, and clearing with an empty
    // choice has to give 1.
    const std::vector<Case> cases = {
        {"a cashier", cashier, id, spiceId, mild, 0, 403},
        {"another group's choice", owner, id, spiceId, papad, 0, 400},
        {"a group the dish does not have", owner, otherId, spiceId, mild, 0, 404},
        {"a group that is not required", owner, id, extrasId, papad, 0, 404},
        {"an unknown dish", owner, "no-such-dish", spiceId, mild, 0, 404},
        {"the group's own choice", owner, id, spiceId, mild, 0, 200},
        {"a stale version", owner, id, spiceId, mild, 0, 409},
        {"cleared at its version", owner, id, spiceId, "", 1, 200},
    };
    for (const auto& c : cases) {
        Reply r = put(c.token, c.dish, c.group, c.choice, c.version);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.body;
    }
}

TEST_F(Channels, ThePlatformsGstinIsCheckedAndKeptUpperCased) {
    setUp("swiggy");
    struct Case {
        const char* typed;
        unsigned status;
        const char* kept;
    };
    // `kept` is the value stored after each case. The first is trimmed and upper-cased, the two
    // refusals leave it in place, and an empty value clears it.
    const Case cases[] = {
        {" 29abcde1234f1zw ", 200, "29ABCDE1234F1ZW"},
        {"29ABCDE1234F1Z5", 400, "29ABCDE1234F1ZW"},  // wrong check character
        {"29ABCDE1234", 400, "29ABCDE1234F1ZW"},
        {"", 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Reply r = configure("swiggy", {{"platform_gstin", c.typed}});
        EXPECT_EQ(r.status, c.status) << r.body;
        if (r.status == 400u) {
            // The error has to name the field, so that the form can show it in the right place.
            EXPECT_NE(r.body.find("platform_gstin"), std::string::npos);
        }
        EXPECT_EQ(provider("swiggy").at("platform_gstin"), c.kept);
    }
}

// Compares a channel order with one of the outlet's own under the same GST settings: the platform
// accounts for the tax on the first, the outlet for the tax on the second.
TEST_F(Channels, UnderGstAChannelOrderCarriesNoOutletTaxAndIsReportedApart) {
    // Changes the settings as fetched and sends the whole object back, so the fields not touched
    // here keep their values.
    json::object billing =
        staff(owner, "GET", "/invoicing/settings").json().at("settings").as_object();
    billing["tax_mode"] = "gst";
    billing["default_tax_rate_id"] = "gst5";
    billing["legal_name"] = "Spice Route Foods Pvt Ltd";
    billing["gstin"] = "29ABCDE1234F1Z5";
    ASSERT_EQ(staff(owner, "PATCH", "/invoicing/settings", billing).status, 200u);
    std::string path = setUp("swiggy");
    // The platform's number has to be stored before the order arrives, as it appears in the supply
    // statement on the bill.
    ASSERT_EQ(configure("swiggy", {{"platform_gstin", "29AAACR5055K1Z3"}}).status, 200u);
    auto [id, name] = dish();
    std::int64_t price = 0;
    for (const auto& m : listOf(staff(owner, "GET", "/menu"), "items"))
        if (m.at("id") == json::value(id)) price = m.at("price_minor").as_int64();

    Reply placed = hook(path, orderBody("S-95", {item("sw-95", name, 2)}), "evt-95");
    ASSERT_EQ(placed.status, 200u) << placed.body;
    json::object channel = orderById(placed.json().at("order_id"));
    const auto& bill = channel.at("billing").as_object();
    EXPECT_EQ(bill.at("tax_minor"), 0);
    EXPECT_TRUE(bill.at("tax_lines").as_array().empty());
    EXPECT_EQ(bill.at("invoice_number"), "");
    // Two dishes at the menu price with nothing added, although the outlet itself charges GST.
    EXPECT_EQ(channel.at("total_minor").as_int64(), 2 * price);
    EXPECT_EQ(bill.at("platform_supply"),
              json::parse(R"({"name":"Swiggy","gstin":"29AAACR5055K1Z3","statement":)"
                          R"("GST on this supply is paid by Swiggy (GSTIN 29AAACR5055K1Z3))"
                          R"( under section 9(5) of the CGST Act."})"));

    // The outlet's own order beside it is taxed and numbered as always.
    json::object own = order(cashier, {line(id, 1)});
    EXPECT_GT(own.at("billing").at("tax_minor").as_int64(), 0);
    EXPECT_NE(own.at("billing").at("invoice_number"), "");
    EXPECT_FALSE(own.at("billing").as_object().contains("platform_supply"));

    json::value report = staff(owner, "GET", "/reports/daily").json();
    std::int64_t taxable = 0;
    for (const auto& row : report.at("by_tax_rate").as_array())
        taxable += row.at("taxable_minor").as_int64();
    // The sum over all rates equals the outlet's own order alone; a channel order slipping in
    // would add to it.
    EXPECT_EQ(taxable, own.at("billing").at("taxable_minor").as_int64());
    EXPECT_EQ(report.at("tax_minor"), own.at("billing").at("tax_minor"));
    // The channel order is reported here instead: one order, counted once despite its quantity of
    // 2, with a value of twice the menu price.
    EXPECT_EQ(report.at("platform_supplies"),
              json::parse(R"([{"platform":"Swiggy","gstin":"29AAACR5055K1Z3","count":1,)"
                          R"("value_minor":)" +
                          std::to_string(2 * price) + "}]"));
}

}  // namespace
}  // namespace edge::test
