// Heavy headers compiled once for the whole edge: nearly every file reaches
// Boost.JSON through api.hpp.
#pragma once

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
