#pragma once

#include "strict_json.hpp"

namespace tabrix {

// Placeholder until the HA configuration file is read and validated: the
// "ha" object of a saved connection as it was given.
struct haConfig {
    jsonValue json;
};

}  // namespace tabrix
