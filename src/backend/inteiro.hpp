#pragma once
#include <optional>

#include "plataforma/json.hpp"

namespace backend {

// A whole number from the page: a number (a fraction cut toward zero) or text
// holding a whole number, blanks around it allowed. None for anything else
// (other text, booleans, null, lists, objects, numbers out of range).
std::optional<long long> inteiro_json(const Json& valor);

}  // namespace backend
