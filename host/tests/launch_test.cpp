/*
 * Checks how the program starts, first by calling parseCommandLine() and embeddedIndexHtml()
 * directly, then by running the built binary. The direct tests cover the option syntax, the
 * defaults and the usage text. The binary tests cover what only a whole process shows: exit
 * status, which stream gets the text, and the form of the log lines. Each of them works in its own
 * temporary home through isolatedEnvironment(), so the user's real settings play no part.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "launch.hpp"
#include "routes.hpp"
#include "support/http_client.hpp"
#include "support/tabrix_binary.hpp"

using namespace tabrix;
using namespace tabrix::testing;

TEST(CommandLine, ParsesDashesValuesAndSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::string edge, ha;
        bool devLoopback, configure;
    };
    // One dash or two mean the same, and a value may follow "=" or be the next word. The last use
    // of a switch wins, so --configure --configure=false is off. "--edge=" gives an empty value,
    // which is allowed, unlike a bare --edge with nothing after it. A closing "--" with no words
    // after it is accepted.
    const Case cases[] = {
        {{"-edge", "https://a.example"}, "https://a.example", "", false, false},
        {{"--edge=https://a.example"}, "https://a.example", "", false, false},
        {{"--ha-config", "peers.json", "-dev-loopback"}, "", "peers.json", true, false},
        {{"--dev-loopback=true", "--configure=false"}, "", "", true, false},
        {{"--configure", "--configure=false"}, "", "", false, false},
        {{"--edge="}, "", "", false, false},
        {{"--configure", "--"}, "", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::ostringstream out, err;
        auto line = parseCommandLine(c.args, {}, out, err);
        // An empty exitStatus means the launch goes on; a set one is the status to end with.
        ASSERT_FALSE(line.exitStatus) << err.str();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(line.options.edge, c.edge);
        EXPECT_EQ(line.options.haConfig, c.ha);
        EXPECT_EQ(line.options.devLoopback, c.devLoopback);
        EXPECT_EQ(line.options.configure, c.configure);
        EXPECT_EQ(err.str(), "");
    }
}

// The environment's values come in as the defaults argument. An empty --edge still counts as
// given, so it can clear an edge that the environment set.
TEST(CommandLine, EnvironmentGivesDefaultsThatOptionsOverride) {
    LaunchOptions defaults;
    defaults.edge = "https://env.example";
    std::ostringstream err;
    EXPECT_EQ(parseCommandLine(std::vector<std::string>{}, defaults, err, err).options.edge,
              "https://env.example");
    EXPECT_EQ(
        parseCommandLine(std::vector<std::string>{"--edge", ""}, defaults, err, err).options.edge,
        "");
}

// WebDriver may drive the window only when a launch asks for it.
TEST(CommandLine, AutomationIsOffUnlessAskedFor) {
    std::ostringstream err;
    EXPECT_FALSE(
        parseCommandLine(std::vector<std::string>{}, LaunchOptions{}, err, err).options.automation);
    EXPECT_TRUE(
        parseCommandLine(std::vector<std::string>{"--automation"}, LaunchOptions{}, err, err)
            .options.automation);
    EXPECT_FALSE(
        parseCommandLine(std::vector<std::string>{"--automation=false"}, LaunchOptions{}, err, err)
            .options.automation);
}

// Help goes to standard output; a bad command line names the word as typed
// on standard error, then the usage. Nothing after a mistake is taken.
TEST(CommandLine, HelpAndBadOptionsWriteUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string reason;  // the first line on standard error; none for help
    };
    // A switch takes a value only through "=", so in "--dev-loopback false" the second word is a
    // stray argument. The hint to write "=" appears when the stray word is true or false and comes
    // right after a switch, and it repeats the dashes as typed. "--edge x false" gets no hint
    // because --edge has already taken its value, and "--configure rest" gets none because "rest"
    // is not a switch value.
    const Case cases[] = {
        {{"-h"}, 0, ""},
        {{"--help"}, 0, ""},
        {{"--bogus"}, 2, "unknown option: --bogus"},
        {{"-bogus=1"}, 2, "unknown option: -bogus"},
        {{"--edge"}, 2, "option needs a value: --edge"},
        {{"--dev-loopback=maybe"},
         2,
         "invalid value \"maybe\" for --dev-loopback: use true or false"},
        {{"---edge", "x"}, 2, "bad option syntax: ---edge"},
        {{"--configure", "--nope"}, 2, "unknown option: --nope"},
        {{"--listen", "127.0.0.1:0", "bogus"}, 2, "unexpected argument: \"bogus\""},
        {{"--dev-loopback", "false", "--edge", "http://127.0.0.1:1"},
         2,
         "unexpected argument: \"false\"; write --dev-loopback=false"},
        {{"-configure", "true"}, 2, "unexpected argument: \"true\"; write -configure=true"},
        {{"--configure", "rest", "--edge", "x"}, 2, "unexpected argument: \"rest\""},
        {{"--", "--configure"}, 2, "unexpected argument: \"--configure\""},
        {{"-", "--configure"}, 2, "unexpected argument: \"-\""},
        {{"--edge", "x", "false"}, 2, "unexpected argument: \"false\""},
    };
    // Gives the usage text a default to show: the quoted address is looked for below.
    LaunchOptions defaults;
    defaults.edge = "https://env.example";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::ostringstream out, err;
        auto line = parseCommandLine(c.args, defaults, out, err);
        ASSERT_TRUE(line.exitStatus);
        EXPECT_EQ(*line.exitStatus, c.status);
        // Status 0 puts the usage on standard output and 2 puts it on standard error; the other
        // stream must stay empty.
        const std::string usage = c.status == 0 ? out.str() : err.str();
        EXPECT_EQ(c.status == 0 ? err.str() : out.str(), "");
        // Compares just the first line, since the usage follows it on the same stream.
        if (!c.reason.empty()) {
            EXPECT_EQ(err.str().substr(0, err.str().find('\n')), "tabrix: " + c.reason);
        }
        for (const char* text :
             {"Provisioned outlet edge HTTPS origin",
              "Allow HTTP loopback for local synthetic demo only",
              "Public JSON file containing expected scope and provisioned HA peer origins",
              "Open connection setup, preserving any saved public configuration until replacement "
              "succeeds",
              "--listen", "\"https://env.example\"", "--automation", "Testing aid only"})
            EXPECT_THAT(usage, ::testing::HasSubstr(text));
    }
}

TEST(Launch, MissingIndexHtmlGivesPreparationMessage) {
    // An empty file list stands for a build without assets; the list linked into this test must
    // pass the same call.
    auto index = embeddedIndexHtml({});
    ASSERT_FALSE(index);
    EXPECT_THAT(index.error().message, ::testing::HasSubstr("index.html is missing from assets/"));
    EXPECT_TRUE(embeddedIndexHtml(embedded::assetFiles()));
}

// Each launch error ends the program with status 1 and one line: the local
// date and time, then the message.
TEST(LaunchBinary, EndsWithOneLogLineForEachLaunchError) {
    TempFolder home;
    // Valid JSON without the required ids. The rows about clashing options also pass this file and
    // expect the clash message, so the options must be compared before the file is read.
    writeWholeFile(home.path() / "peers.json", "{}");
    const std::string peers = (home.path() / "peers.json").string();
    // Valid only under --dev-loopback.
    writeWholeFile(
        home.path() / "loopback.json",
        R"({"tenantId":"t","outletId":"o","clusterId":"c","peers":[{"id":"a","origin":"http://127.0.0.1:9"}],"syntheticLoopback":true})");
    const std::string loopbackPeers = (home.path() / "loopback.json").string();
    const std::string validFile = R"({"mode":"edge","edge":"https://edge.example"})";
    const std::string insecure =
        "edge must use verified HTTPS; --dev-loopback allows numeric loopback synthetic demo HTTP "
        "only";
    const std::string configure =
        "Use --configure by itself; command-line edge and HA settings are temporary overrides";
    const std::string both =
        "Use --ha-config or --edge, never both; clear TABRIX_EDGE_URL for HA mode";
    const std::string listen =
        "--listen needs a loopback IP address and port, such as 127.0.0.1:0 or [::1]:0";
    // env is laid over the isolated environment, and savedFile puts a valid connection in place
    // before the run. An empty message means that only the form of the log line is checked.
    struct Case {
        std::string name;
        std::vector<std::string> args;
        EnvironmentChanges env;
        bool savedFile;
        std::string message;
    };
    // Edge rules hold alike for the option and for TABRIX_EDGE_URL. A bad edge on the command line
    // ends the launch even when a valid connection is saved, with no falling back to it. --listen
    // wants a literal loopback address with a port, so even localhost:0 is refused. The last row
    // leaves the message open and asks only for one log line.
    const Case cases[] = {
        {"relative config folder",
         {},
         {{"XDG_CONFIG_HOME", "relative/config"}},
         false,
         "Determine user configuration directory: path in $XDG_CONFIG_HOME is relative"},
        {"configure with edge from the environment",
         {"--configure"},
         {{"TABRIX_EDGE_URL", "https://edge.example"}},
         false,
         configure},
        {"configure with edge option",
         {"-configure", "-edge", "https://edge.example"},
         {},
         false,
         configure},
        {"configure with HA option", {"--configure", "--ha-config", peers}, {}, false, configure},
        {"HA option with edge from the environment",
         {"--ha-config", peers},
         {{"TABRIX_EDGE_URL", "https://edge.example"}},
         false,
         both},
        {"both options", {"--edge=https://edge.example", "--ha-config=" + peers}, {}, false, both},
        {"HTTP edge", {"--edge", "http://edge.example"}, {}, false, insecure},
        {"HTTP loopback edge without the switch",
         {"--edge", "http://127.0.0.1:9"},
         {},
         false,
         insecure},
        {"invalid edge over a valid saved file",
         {"--edge", "http://edge.example"},
         {},
         true,
         insecure},
        {"edge from the environment",
         {},
         {{"TABRIX_EDGE_URL", "http://edge.example"}},
         false,
         insecure},
        {"invalid HA file",
         {"--ha-config", peers},
         {},
         false,
         "HA configuration requires expected tenantId, outletId and clusterId (1-128 ASCII "
         "identifier characters)"},
        {"missing HA file",
         {"--ha-config", peers + ".absent"},
         {},
         false,
         "open " + peers + ".absent: No such file or directory"},
        {"synthetic HA file without the switch",
         {"--ha-config", loopbackPeers},
         {},
         false,
         "syntheticLoopback requires the explicit --dev-loopback launch flag"},
        {"listen on a name", {"--listen", "localhost:0"}, {}, false, listen},
        {"listen beyond loopback", {"--listen", "0.0.0.0:0"}, {}, false, listen},
        {"listen without port", {"--listen", "127.0.0.1"}, {}, false, listen},
        {"short listen key",
         {"--listen", "127.0.0.1:0"},
         {{"TABRIX_LISTEN_KEY", "short"}},
         false,
         "TABRIX_LISTEN_KEY must be at least 32 characters of letters, digits, '-', '.', '_' or "
         "'~'"},
        {"no display for the window", {}, {}, false, ""},
    };
    // Groups 1 to 6 are date and time, group 7 the message. The dot does not match a line break
    // and regex_match() must cover the whole text, so a second line makes the match fail.
    const std::regex logLine(R"((\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) (.*)\n)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = home.path() / "config" / "Tabrix" / "connection.json";
        // The rows share one home, so a file left by an earlier row is removed before this one
        // decides whether to have its own.
        std::filesystem::remove(file);
        if (c.savedFile) writeWholeFile(file, validFile);
        auto env = isolatedEnvironment(home.path());
        for (const auto& [name, value] : c.env) env[name] = value;
        std::vector<std::string> args{TABRIX_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = runProgram(args, env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The match holds positions inside run.err, so run must stay alive and unchanged while m
        // is read.
        std::smatch m;
        ASSERT_TRUE(std::regex_match(run.err, m, logLine)) << run.err;
        if (!c.message.empty()) {
            EXPECT_EQ(m[7].str(), c.message);
        }
        // A launch that fails must leave the saved connection byte for byte as it was.
        if (c.savedFile) {
            EXPECT_EQ(readWholeFile(file), validFile);
        }
    }
}

TEST(LaunchBinary, HelpExitsZeroAndABadCommandLineTwo) {
    TempFolder home;
    // Asked-for help succeeds and leaves standard error empty, whereas the unknown option below
    // also gets the usage but with status 2.
    auto help = runProgram({TABRIX_BINARY, "--help"}, isolatedEnvironment(home.path()));
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("Provisioned outlet edge HTTPS origin"));
    EXPECT_EQ(help.err, "");
    auto unknown = runProgram({TABRIX_BINARY, "--unknown"}, isolatedEnvironment(home.path()));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, ::testing::HasSubstr("unknown option: --unknown"));
    EXPECT_THAT(unknown.err, ::testing::HasSubstr("--configure"));
    // Neither starts a listener: both end at once with the usage.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--listen", "127.0.0.1:0", "bogus"},
          std::vector<std::string>{"--listen", "127.0.0.1:0", "--dev-loopback", "false", "--edge",
                                   "http://127.0.0.1:1"}}) {
        // args is a copy of the list entry, so the program's path can be put in front of it.
        args.insert(args.begin(), TABRIX_BINARY);
        // A listener that did start would keep running, so the five-second limit keeps such a
        // mistake from hanging the test.
        auto run = runProgram(args, isolatedEnvironment(home.path()), std::chrono::seconds(5));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, ::testing::HasSubstr("unexpected argument"));
    }
}

// What the setup page and the 502 answer cannot say goes to standard error,
// one timestamped line per change, naming no request path, token or body.
TEST(LaunchBinary, LogsTheCausesThePagesDoNotShow) {
    const std::regex logLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
    // Checks that each line starts with a timestamp and returns the lines without it, so the tests
    // below can compare whole logs without knowing the time.
    auto lines = [&](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(line, m, logLine)) << line;
            out.push_back(m[1].str());
        }
        return out;
    };

    TempFolder home;
    auto file = home.path() / "config" / "Tabrix" / "connection.json";
    // Plain HTTP without --dev-loopback makes this saved edge invalid. Unlike a bad --edge, it
    // does not stop the launch: the host still starts and logs the cause.
    writeWholeFile(file, R"({"mode":"edge","edge":"http://edge.example"})");
    {
        // The block ends this host before the second one starts with the same home.
        auto host = startListener({}, isolatedEnvironment(home.path()));
        // The log text comes from another process and may lag behind the ready line, so wait for
        // it before comparing.
        ASSERT_TRUE(host.process->waitForError("is invalid", std::chrono::seconds(5)));
        // Comparing the whole list also proves that nothing else was logged.
        EXPECT_EQ(lines(host.process->errorText()),
                  std::vector<std::string>{
                      "saved connection " + file.string() +
                      " is invalid: edge must use verified HTTPS; --dev-loopback allows numeric "
                      "loopback synthetic demo HTTP only"});
    }

    // Leaves the second host with no saved connection, so the invalid-file line cannot appear in
    // its log.
    std::filesystem::remove(file);
    // Port 1 on loopback is expected to have no listener, so connecting fails at once with
    // "Connection refused".
    const std::string edge = "http://127.0.0.1:1";
    auto host = startListener({"--dev-loopback", "--edge", edge}, isolatedEnvironment(home.path()));
    // Two failed requests must leave one line, because the log records a change of state and not
    // each failure. The token in the query would show up in the exact comparison below if the path
    // were logged.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(httpCall(host.port,
                           {"GET", "/api/v1/orders?token=secret", {{"Cookie", host.cookie()}}, ""})
                      .status,
                  502);
    ASSERT_TRUE(host.process->waitForError("unreachable", std::chrono::seconds(5)));
    EXPECT_EQ(
        lines(host.process->errorText()),
        std::vector<std::string>{"edge " + edge + " unreachable: connect: Connection refused"});
}
