// Sign-up mail through a mail server of the test's own on loopback: a slow
// or failing server never holds up the tills, and the page learns each
// message's fate.
#include "support/fixture.hpp"

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

namespace edge::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A minimal SMTP server: answers RCPT with `rcptReply` and the end of the
// data with 250 after `dataDelay`.
class FakeSmtp {
public:
    FakeSmtp(std::string rcptReply, std::chrono::milliseconds dataDelay)
        : rcptReply_(std::move(rcptReply)), dataDelay_(dataDelay) {
        acceptor_.open(tcp::v4());
        // Port 0 lets the system pick a free port, which url() reads back, so no fixed port can
        // clash.
        acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        acceptor_.listen();
        // Started last, when the socket is already listening: a client can connect as soon as the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    // serve() blocks in accept(), so the flag alone would not end it. The flag is set first, then
    // a throwaway connection wakes accept(), serve() sees the flag and returns, and join() can
    // finish. A conversation still in progress is waited out, its data delay included.
    ~FakeSmtp() {
        stop_ = true;
        boost::system::error_code ignored;
        tcp::socket poke(io_);
        // The error_code form keeps a failed connect from throwing out of the destructor.
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::string url() const {
        return "smtp://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    // Returns a copy made under the lock, since the server thread may append at the same time.
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    // Serves one client at a time; a further connection waits in the listen queue until converse()
    // returns.
    void serve() {
        while (!stop_) {
            tcp::socket s(io_);
            boost::system::error_code ec;
            acceptor_.accept(s, ec);
            if (ec || stop_) return;
            converse(s);
        }
    }
    // Reads and writes share `ec`, so a failed write ends the loop at its next check and a failed
    // read returns at once. The socket closes when serve() drops it.
    void converse(tcp::socket& s) {
        boost::system::error_code ec;
        auto say = [&](const std::string& line) { asio::write(s, asio::buffer(line), ec); };
        asio::streambuf in;
        say("220 fake\r\n");
        while (!ec) {
            // read_until may take in more than one line; the surplus stays in `in`, which is why
            // one buffer serves the whole conversation.
            asio::read_until(s, in, "\r\n", ec);
            if (ec) return;
            std::istream lines(&in);
            std::string line;
            // Takes the line out of the buffer up to the newline. The "\r" stays at its end, which
            // the prefix tests below don't mind.
            std::getline(lines, line);
            if (line.starts_with("EHLO") || line.starts_with("HELO") || line.starts_with("MAIL"))
                say("250 ok\r\n");
            else if (line.starts_with("RCPT"))
                say(rcptReply_ + "\r\n");
            else if (line.starts_with("DATA")) {
                say("354 go on\r\n");
                // A line holding a single dot ends the message.
                asio::read_until(s, in, "\r\n.\r\n", ec);
                std::string data(asio::buffers_begin(in.data()), asio::buffers_end(in.data()));
                // Empties the buffer, or the loop would read the message text as commands.
                in.consume(in.size());
                // Sleeps without the lock, so messages() is not held up for the length of the
                // delay.
                std::this_thread::sleep_for(dataDelay_);
                {
                    // Stored before the 250 goes out: once the edge can know of the delivery, the
                    // test can already see the message.
                    std::lock_guard lock(mutex_);
                    messages_.push_back(data);
                }
                say("250 queued\r\n");
            } else if (line.starts_with("QUIT")) {
                say("221 bye\r\n");
                return;
            } else
                say("250 ok\r\n");
        }
    }

    std::string rcptReply_;
    std::chrono::milliseconds dataDelay_;
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> messages_;
    // Declared last, so everything serve() touches is constructed before the thread exists.
    std::thread thread_;
};

json::object signupForm(const std::string& slug, const std::string& owner = "owner") {
    return {{"email", owner + "@" + slug + ".example"},
            {"workspace_slug", slug},
            {"timezone", "Asia/Kolkata"},
            {"phone", "+91 98765 43210"},
            {"password", kPassword},
            {"restaurant_name", "Dosa House"},
            {"outlet_name", "Koramangala"},
            {"city", "Bengaluru"},
            {"owner_name", "Asha Rao"},
            {"website", ""}};
}

// An edge with its own data folder, pointed at a given mail server. The constructor signs in as
// operator and opens sign-up without approval, so a test can call start() right away.
class SignupMail {
public:
    SignupMail(const std::string& smtpUrl, std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--smtp", smtpUrl});
        edge_.emplace(dir_.path(), extra);
        std::string op = loginTo("platform", "operator@tabrix.example");
        Reply open =
            edge_->send({"PATCH", "/api/v1/platform/signup-settings",
                         json::serialize(json::object{{"open", true}, {"require_approval", false}}),
                         op, "out_platform"});
        // EXPECT, because an ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(open.status, 200u) << open.body;
    }
    EdgeProcess& edge() { return *edge_; }
    // A refused sign-in gives an empty string, which callers test with empty().
    std::string loginTo(const std::string& slug, const std::string& email) {
        Reply r =
            edge_->send({"POST", "/api/v1/auth/login",
                         json::serialize(json::object{
                             {"tenant_slug", slug}, {"email", email}, {"password", kPassword}})});
        return r.status == 200 ? std::string(r.json().at("token").as_string()) : std::string();
    }
    Reply start(const std::string& slug, const std::string& owner = "owner") {
        return edge_->send(
            {"POST", "/api/v1/public/signup", json::serialize(signupForm(slug, owner))});
    }
    // Any status other than 200 comes back as text such as "HTTP 404", so a failed comparison
    // shows it in place of an exception.
    std::string mailState(const std::string& signupId) {
        Reply r = edge_->send({"GET", "/api/v1/public/signup/" + signupId + "/mail"});
        return r.status == 200 ? std::string(r.json().at("state").as_string())
                               : "HTTP " + std::to_string(r.status);
    }
    // Polls until the state leaves `from` or `limit` passes.
    std::string settledState(const std::string& signupId, const std::string& from,
                             std::chrono::seconds limit) {
        // On timeout the result is still `from`, so the caller's comparison fails and names the
        // state it was stuck in.
        auto until = Clock::now() + limit;
        std::string state = mailState(signupId);
        while (state == from && Clock::now() < until) {
            std::this_thread::sleep_for(100ms);
            state = mailState(signupId);
        }
        return state;
    }

private:
    TempDir dir_;
    // Declared after the folder, so the edge is destroyed first; optional because its arguments
    // are put together in the constructor body.
    std::optional<EdgeProcess> edge_;
};

}  // namespace

TEST(SignupMailServer, ASlowServerDelaysOnlyTheMailAndItsCodeWorksOnArrival) {
    // The server sits on the message for 20 s. Ten rounds below, each under 1 s plus a 500 ms
    // pause, take less than 15 s, so they all fall within that time.
    FakeSmtp smtp("250 ok", 20s);
    SignupMail t(smtp.url());
    std::string cashier = t.loginTo("demo", "cashier@demo.example");

    auto started = Clock::now();
    Reply r = t.start("slowmail");
    ASSERT_EQ(r.status, 200u) << r.body;
    // The answer comes well before the 20 s are over, so it cannot have waited for the mail
    // server.
    EXPECT_LT(Clock::now() - started, 1s);
    std::string id(r.json().at("signup_id").as_string());
    EXPECT_EQ(t.mailState(id), "sending");

    // While the mail server sits on the message, the tills keep working.
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < 10; ++i) {
        auto at = Clock::now();
        Reply order = t.edge().send(
            {"POST", "/api/v1/orders",
             json::serialize(json::object{
                 {"table_id", "tbl_ind_3"},
                 {"source", "pos"},
                 {"items", json::array{json::object{
                               {"menu_item_id", "itm_ind_2"}, {"quantity", 1}, {"notes", ""}}}}}),
             cashier, kOutlet1, "slow-mail-order-" + std::to_string(i)});
        EXPECT_EQ(order.status, 200u) << order.body;
        EXPECT_EQ(t.loginTo("demo", "captain@demo.example").empty(), false);
        // Each round times one order and one sign-in together and keeps the worst.
        slowest = std::max(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at));
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_LT(slowest, 1s);

    // The limit of 40 s leaves room beyond the server's 20 s delay.
    EXPECT_EQ(t.settledState(id, "sending", 40s), "sent");
    auto messages = smtp.messages();
    // Exactly one: the long wait must not have led to a second copy.
    ASSERT_EQ(messages.size(), 1u);
    std::smatch code;
    // `code` points into messages[0], so `messages` has to stay alive and unchanged until the code
    // is sent.
    ASSERT_TRUE(std::regex_search(messages[0], code, std::regex("code is ([0-9]{6})")));
    Reply verified =
        t.edge().send({"POST", "/api/v1/public/signup/verify",
                       json::serialize(json::object{{"signup_id", id}, {"code", code[1].str()}})});
    EXPECT_EQ(verified.status, 200u) << verified.body;
    EXPECT_EQ(verified.json().at("status"), "active");
}

TEST(SignupMailServer, ThePageLearnsWhyAMailDidNotGo) {
    // A 5xx answer to RCPT is final and ends in "refused"; a 4xx answer or an unreachable server
    // may pass and ends in "retrying".
    struct Case {
        const char* name;
        const char* rcptReply;
        bool serverUp;
        const char* state;
    };
    for (const Case& c : {Case{"recipient refused", "550 no such user", true, "refused"},
                          Case{"temporary failure", "451 try later", true, "retrying"},
                          Case{"server down", "", false, "retrying"}}) {
        SCOPED_TRACE(c.name);
        // Declared outside the `if` and before `t`, so the server outlives the edge that talks to
        // it.
        std::optional<FakeSmtp> smtp;
        std::string url = "smtp://127.0.0.1:9";
        if (c.serverUp) {
            smtp.emplace(c.rcptReply, 0ms);
            url = smtp->url();
        }
        // 600000 ms is ten minutes, far beyond the 20 s wait below, so no second attempt changes
        // the state while the test looks at it.
        SignupMail t(url, {"--mail-retry-ms", "600000"});
        Reply r = t.start("failmail");
        ASSERT_EQ(r.status, 200u) << r.body;
        std::string id(r.json().at("signup_id").as_string());
        EXPECT_EQ(t.settledState(id, "sending", 20s), c.state);
        Reply status = t.edge().send({"GET", "/api/v1/public/signup/" + id + "/mail"});
        EXPECT_FALSE(status.json().at("message").as_string().empty());
        // Made a std::string so that the text is compared and not two pointers.
        if (std::string(c.state) == "refused") {
            // The name is free again for a corrected address.
            Reply again = t.start("failmail", "asha");
            EXPECT_EQ(again.status, 200u) << again.body;
        }
    }
}

}  // namespace edge::test
