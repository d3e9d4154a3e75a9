#include <gtest/gtest.h>

#include "new_window.hpp"

using namespace tabrix;

TEST(NewWindow, OwnPagesGetASecondWindowHttpsTheBrowserTheRestNothing) {
    struct Case {
        std::string url;
        newWindowPlace place;
    };
    const Case cases[] = {
        {"tabrix://app/order/tok_123", newWindowPlace::appWindow},
        {"tabrix://app/", newWindowPlace::appWindow},
        {"TABRIX://APP/pos?x=1#top", newWindowPlace::appWindow},
        {"https://outlet.example/order/tok_123", newWindowPlace::browser},
        {"HTTPS://Outlet.Example:8443/menu#today", newWindowPlace::browser},
        {"tabrix://other/pos", newWindowPlace::refused},
        {"tabrix://app:81/pos", newWindowPlace::refused},
        {"http://outlet.example/", newWindowPlace::refused},
        {"https://user:secret@outlet.example/", newWindowPlace::refused},
        {"https:///no-host", newWindowPlace::refused},
        {"file:///etc/passwd", newWindowPlace::refused},
        {"javascript:alert(1)", newWindowPlace::refused},
        {"data:text/html,<b>x</b>", newWindowPlace::refused},
        {"about:blank", newWindowPlace::refused},
        {"/order/tok_123", newWindowPlace::refused},
        {"", newWindowPlace::refused},
        {"https://outlet.example/a b", newWindowPlace::refused},
        {"https://outlet.example/\n--help", newWindowPlace::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto choice = chooseNewWindow("tabrix://app", c.url);
        EXPECT_EQ(choice.place, c.place);
        EXPECT_EQ(choice.url, c.place == newWindowPlace::refused ? "" : c.url);
    }
}
