#include <gtest/gtest.h>

#include "new_window.hpp"

using namespace tabrix;

TEST(NewWindow, OwnPagesGetASecondWindowHttpsTheBrowserTheRestNothing) {
    struct Case {
        std::string url;
        NewWindowPlace place;
    };
    const Case cases[] = {
        {"tabrix://app/order/tok_123", NewWindowPlace::appWindow},
        {"tabrix://app/", NewWindowPlace::appWindow},
        {"TABRIX://APP/pos?x=1#top", NewWindowPlace::appWindow},
        {"https://outlet.example/order/tok_123", NewWindowPlace::browser},
        {"HTTPS://Outlet.Example:8443/menu#today", NewWindowPlace::browser},
        {"tabrix://other/pos", NewWindowPlace::refused},
        {"tabrix://app:81/pos", NewWindowPlace::refused},
        {"http://outlet.example/", NewWindowPlace::refused},
        {"https://user:secret@outlet.example/", NewWindowPlace::refused},
        {"https:///no-host", NewWindowPlace::refused},
        {"file:///etc/passwd", NewWindowPlace::refused},
        {"javascript:alert(1)", NewWindowPlace::refused},
        {"data:text/html,<b>x</b>", NewWindowPlace::refused},
        {"about:blank", NewWindowPlace::refused},
        {"/order/tok_123", NewWindowPlace::refused},
        {"", NewWindowPlace::refused},
        {"https://outlet.example/a b", NewWindowPlace::refused},
        {"https://outlet.example/\n--help", NewWindowPlace::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto choice = chooseNewWindow("tabrix://app", c.url);
        EXPECT_EQ(choice.place, c.place);
        EXPECT_EQ(choice.url, c.place == NewWindowPlace::refused ? "" : c.url);
    }
}
