#pragma once
// Members of JSON that came from outside (files, tools, services, the
// settings), read without throwing: whatever is missing or of another type
// reads as absent.
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// The member `chave` of `obj`; null when `obj` is no object or has no such member.
inline const Json& membro(const Json& obj, const char* chave) {
    static const Json nulo;
    if (!obj.is_object()) return nulo;
    const auto it = obj.find(chave);
    return it == obj.end() ? nulo : *it;
}

// The member `chave` of `obj` as text; empty when it is missing or no string.
inline std::string texto(const Json& obj, const char* chave) {
    const Json& v = membro(obj, chave);
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace backend
