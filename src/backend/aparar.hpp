#pragma once
#include <string>
#include <string_view>

namespace backend {

// The text without the white space at both ends.
inline std::string aparar(std::string_view s) {
    constexpr std::string_view brancos = " \t\n\r\f\v";
    const size_t inicio = s.find_first_not_of(brancos);
    if (inicio == std::string_view::npos) return {};
    return std::string(s.substr(inicio, s.find_last_not_of(brancos) - inicio + 1));
}

}  // namespace backend
