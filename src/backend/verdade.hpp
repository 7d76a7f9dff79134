#pragma once
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// The truth of a value as the pages and the settings mean it: false, null,
// zero, the empty text and empty lists or objects are false; all else is true.
inline bool verdade(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return false;
}

}  // namespace backend
