#pragma once
#include <nlohmann/json.hpp>

// One JSON type end to end: objects keep the order in which their keys were set.
using Json = nlohmann::ordered_json;
