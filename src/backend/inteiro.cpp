/*
 * Reads a loosely typed JSON value as a long long, trying unsigned, signed, fractional and text
 * forms in that order and giving none for whatever is left.
 */
#include "backend/inteiro.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <cmath>
#include <string>

#include "backend/aparar.hpp"

namespace backend {

std::optional<long long> inteiro_json(const Json& valor) {
    // Unsigned goes first because is_number_integer is also true for unsigned values, which could
    // exceed a long long.
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(n);
    }
    if (valor.is_number_integer()) return valor.get<long long>();
    if (valor.is_number_float()) {
        const double d = std::trunc(valor.get<double>());
        // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow; infinity and NaN
        // stop here too.
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!valor.is_string()) return std::nullopt;
    std::string t = aparar(valor.get_ref<const std::string&>());
    // from_chars accepts a minus sign but no plus.
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    long long n = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be consumed: "12a" stops after 12 and gives none.
    if (t.empty() || erro != std::errc{} || fim != t.data() + t.size()) return std::nullopt;
    return n;
}

}  // namespace backend
