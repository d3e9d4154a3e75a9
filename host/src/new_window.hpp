#pragma once

#include <string>
#include <string_view>

namespace tabrix {

// Where a link the page opens "in a new window" goes.
enum class NewWindowPlace {
    appWindow,  // a page of the application's own origin: a second window
    browser,    // an https: address: the user's default browser
    refused,    // anything else
};

struct NewWindowChoice {
    NewWindowPlace place = NewWindowPlace::refused;
    std::string url;  // normalised, as handed on; empty when refused
};

// pageOrigin is the window's own origin ("tabrix://app"). Only an absolute
// address is accepted: the web view resolves relative links before asking.
NewWindowChoice chooseNewWindow(std::string_view pageOrigin, std::string_view url);

}  // namespace tabrix
