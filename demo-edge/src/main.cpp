/*
 * Runs the server process from options to shutdown. Options are parsed first; then the app and the
 * server are built, seeded accounts and the address are printed, and the main thread stays in the
 * server's run call. A second thread waits for SIGINT or SIGTERM and asks the server to stop. The
 * exit code is 0 after help or a normal stop, 2 for bad options and 1 for an exception caught
 * here.
 */
#include "core/app.hpp"
#include "http/cli.hpp"
#include "http/server.hpp"
#include "signup/signup.hpp"

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    // Whoever started us may stop reading our output; that must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    bool help = false;
    auto config = edge::parseOptions(std::vector<std::string>(argv + 1, argv + argc), help);
    if (help) {
        std::cout << edge::kUsage;
        return 0;
    }
    if (!config) {
        std::cerr << "tabrix-demo-edge: " << config.error() << "\n" << edge::kUsage;
        return 2;
    }
    try {
        edge::App app(*config);
        edge::Server server(app, *config);

        if (!app.seededAccounts().empty()) {
            std::cout << "Seeded the demo workspace \"" << edge::kDemoSlug << "\". Accounts:\n";
            for (const auto& a : app.seededAccounts()) {
                std::cout << "  " << a.role << "\t" << a.email;
                if (!config->demoPassword) std::cout << "\tpassword " << a.password;
                std::cout << "\n";
            }
            if (!config->demoPassword)
                std::cout << "These passwords are shown only now; they are stored hashed.\n";
        }
        if (const auto& op = app.seededOperator()) {
            std::cout << "Seeded the platform workspace \"" << edge::kPlatformSlug
                      << "\". Sign-up operator: " << op->email;
            if (!config->demoPassword) std::cout << "\tpassword " << op->password;
            std::cout << "\n";
        }
        std::cout << "Sign-up mail: "
                  << (config->smtpUrl.empty() ? config->dataDir + "/mail/" : config->smtpUrl)
                  << "\n";
        // The origin is asked of the server, so this has to come after its construction.
        app.setOwnOrigin(server.origin());
        std::cout << "Listening on " << server.origin() << "/" << std::endl;

        boost::asio::io_context signals;
        boost::asio::signal_set set(signals, SIGINT, SIGTERM);
        set.async_wait([&](const boost::system::error_code&, int) { server.stop(); });
        std::thread watcher([&] { signals.run(); });
        server.run();
        // If run returns without a signal, the wait is still pending and would hold the watcher in
        // its loop; stopping the context lets the join finish.
        signals.stop();
        watcher.join();
    } catch (const std::exception& e) {
        std::cerr << "tabrix-demo-edge: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
