/*
 * Exercises the edge at the HTTP and process level: answer format, body size and type, parallel
 * requests, command-line refusal and TLS. Tests named Transport share the usual fixture and its
 * running edge. The Options test runs the binary directly, because those starts must fail, and the
 * Tls test starts its own edge with a certificate made on the spot. Where a request must be
 * refused for one reason, the rest of it is kept valid.
 */
#include "support/fixture.hpp"

namespace edge::test {

using Transport = EdgeTest;

TEST_F(Transport, EveryAnswerIsJsonWithTheErrorEnvelope) {
    struct Case {
        const char* method;
        const char* path;
        unsigned status;
    };
    // The last path has a percent sign followed by two characters that aren't hex digits, so it
    // can't be decoded and gives 400 rather than 404.
    for (const Case& c :
         {Case{"GET", "/healthz", 200}, Case{"GET", "/api/v1/nothing-here", 404},
          Case{"GET", "/elsewhere", 404}, Case{"DELETE", "/api/v1/menu", 405},
          Case{"GET", "/api/v1/authority", 404}, Case{"GET", "/api/v1/orders/%zz", 400}}) {
        SCOPED_TRACE(c.path);
        Reply r = edge_.send({c.method, c.path});
        EXPECT_EQ(r.status, c.status);
        // Indexing the map yields an empty string for an absent header, so the check fails
        // normally instead of throwing.
        EXPECT_NE(r.headers["content-type"].find("application/json"), std::string::npos);
        EXPECT_TRUE(r.json().is_object()) << r.body;
        if (r.status >= 400) {
            EXPECT_TRUE(r.json().at("error").at("code").is_string());
            EXPECT_TRUE(r.json().at("error").at("message").is_string());
        }
    }
}

TEST_F(Transport, OversizedBodyIsRefused) {
    std::string token = edge_.login("owner@demo.example");
    // Three MiB of spaces isn't a valid order either, so the 413 also shows that size is judged
    // before content.
    std::string big(3 * 1024 * 1024, ' ');
    Reply r = edge_.send({"POST", "/api/v1/orders", big, token, kOutlet1, "big-body-0001"});
    EXPECT_EQ(r.status, 413u);
}

TEST_F(Transport, ConcurrentOrdersAllLandWithDistinctNumbers) {
    std::string token = edge_.login("cashier@demo.example");
    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread writes only to its own index, so no lock is
    // needed, and the results are read only after all the joins.
    std::vector<unsigned> statuses(16);
    std::vector<std::string> numbers(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            Reply r = edge_.send(
                {"POST", "/api/v1/orders",
                 json::serialize(json::object{{"table_id", "tbl_ind_5"},
                                              {"source", "pos"},
                                              {"items", json::array{line("itm_ind_2", 1)}}}),
                 token, kOutlet1, "concurrent-" + std::to_string(i)});
            statuses[i] = r.status;
            if (r.status == 200) numbers[i] = std::string(r.json().at("number").as_string());
        });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(numbers.begin(), numbers.end());
    // Both checks are needed: one failed request would leave a single empty number, and 15 real
    // numbers plus that one still make 16 distinct values.
    for (unsigned s : statuses) EXPECT_EQ(s, 200u);
    EXPECT_EQ(distinct.size(), 16u);
}

TEST(Options, RefusesUnsafeOrIncompleteStarts) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--listen", "0.0.0.0:0", "--data", "/tmp/x"},
          std::vector<std::string>{"--listen", "127.0.0.1:0"},
          std::vector<std::string>{"--data", "/tmp/x", "--tls-cert", "a.pem"},
          std::vector<std::string>{"--data", "/tmp/x", "--public-origin", "http://outlet.example"},
          std::vector<std::string>{"--data", "/tmp/x", "--cluster-id", "c1"},
          std::vector<std::string>{"--data", "/tmp/x", "--bogus"}}) {
        std::string command = std::string(EDGE_BINARY);
        // The quotes keep the shell from splitting or expanding an argument.
        for (const auto& a : args) command += " '" + a + "'";
        command += " >/dev/null 2>&1";
        SCOPED_TRACE(command);
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status));
        // Exactly 2 is required, so a crash or a missing binary, which the shell reports as 127,
        // doesn't pass as a refusal.
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

}  // namespace edge::test

namespace edge::test {

TEST_F(Transport, BodiesMustBeJson) {
    std::string token = edge_.login("owner@demo.example");
    std::string body =
        R"({"table_id":"tbl_ind_1","items":[{"menu_item_id":"itm_ind_1","quantity":1}]})";
    // Sent raw because send() would mark the body as JSON. The body itself is a well-formed order,
    // so only the content type can be at fault.
    Reply r = edge_.sendRaw(
        "POST /api/v1/orders HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
        "\r\nX-Outlet-ID: " + kOutlet1 + "\r\nContent-Type: text/plain\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(r.status, 415u);
    EXPECT_TRUE(staff(token, "GET", "/orders").json().at("orders").as_array().empty());
}

TEST(Tls, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    auto cert = (dir.path() / "cert.pem").string();
    auto key = (dir.path() / "key.pem").string();
    // The certificate is self-signed, so the client can use the same file as its trust list. The
    // IP subjectAltName is there because the client connects to an address, and -nodes leaves the
    // key without a passphrase that the edge would have to ask for.
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EdgeProcess edge(dir.path() / "data", {"--tls-cert", cert, "--tls-key", key});
    EXPECT_TRUE(edge.startupLines().back().starts_with("Listening on https://127.0.0.1:"));
    EXPECT_EQ(edge.sendTls({"GET", "/healthz"}, cert).status, 200u);
}

}  // namespace edge::test
