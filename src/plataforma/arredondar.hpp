#pragma once
// Rounding as the figures on screen expect it: a value exactly halfway goes to
// the even neighbour, and "exactly halfway" is judged on the binary value the
// double really holds (0.35 is 0.34999..., so it goes down to 0.3).
#include <cmath>

namespace plataforma {

// Nearest whole number, halves to the even neighbour.
inline double arredondar(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return x;  // 2^52: already whole
    const double piso = std::floor(x);
    const double resto = x - piso;
    if (resto > 0.5 || (resto == 0.5 && std::fmod(piso, 2.0) != 0)) return piso + 1;
    return piso;
}

// Nearest tenth, halves (of the exact binary value) to the even neighbour.
inline double arredondar1(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 1e15) return x;
    // x*10 rounds in binary; fma gives back exactly what that rounding lost, so
    // a product that landed on .5 can still tell which side the true value was.
    const double y = x * 10.0;
    const double perdido = std::fma(x, 10.0, -y);
    const double piso = std::floor(y);
    const double resto = y - piso;
    bool subir = resto > 0.5;
    if (resto == 0.5) subir = perdido > 0 || (perdido == 0 && std::fmod(piso, 2.0) != 0);
    return (subir ? piso + 1 : piso) / 10.0;
}

}  // namespace plataforma
