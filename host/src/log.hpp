#pragma once

#include <string_view>

namespace tabrix {

// One line on standard error after the local date and time, written in one
// piece so lines from several threads never mix. For support: never give it
// a token, a cookie or a body.
void logLine(std::string_view message);

}  // namespace tabrix
