/*
 * Builds the whole line first, then hands it to standard error in one call and flushes.
 */
#include "log.hpp"

#include <cstdio>
#include <string>

#include "platform/system.hpp"

namespace tabrix {

void logLine(std::string_view message) {
    std::string line = platform::localTimestamp() + " " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tabrix
