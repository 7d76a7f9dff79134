#pragma once
// Small pieces for reading tool outputs and files by plain scanning, one
// character after the other, so that no input length deepens any recursion.
#include <cstddef>
#include <string_view>

namespace backend {

// White space as the tools' texts use it: blank, tab, line ends, form feed,
// vertical tab.
constexpr bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr bool digito(char c) { return c >= '0' && c <= '9'; }

constexpr bool hexadecimal(char c) { return digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first position at or after `i` that is not white space (or the end).
constexpr std::size_t pular_brancos(std::string_view s, std::size_t i) {
    while (i < s.size() && branco(s[i])) ++i;
    return i;
}

// The first position at or after `i` that is not a digit (or the end).
constexpr std::size_t pular_digitos(std::string_view s, std::size_t i) {
    while (i < s.size() && digito(s[i])) ++i;
    return i;
}

// Whether `palavra` stands at position `i` of `s`, ASCII letters compared
// without regard to case.
constexpr bool tem_sem_caixa(std::string_view s, std::size_t i, std::string_view palavra) {
    if (i > s.size() || s.size() - i < palavra.size()) return false;
    for (std::size_t k = 0; k < palavra.size(); ++k) {
        char a = s[i + k], b = palavra[k];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Whether `palavra` stands at position `i` of `s`, exactly.
constexpr bool tem(std::string_view s, std::size_t i, std::string_view palavra) {
    return i <= s.size() && s.substr(i, palavra.size()) == palavra;
}

}  // namespace backend
