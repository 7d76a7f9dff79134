/*
 * Decodes UTF-8 to code points, looks them up in sorted range tables and encodes them again.
 * Lower-casing and the letter-or-digit test share one binary search, linha_de, and both text
 * functions share one strict decoder. They differ on invalid bytes: minusculas_unicode copies them
 * through, while codigos_utf8 rejects the whole text.
 */
#include "backend/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace backend {

namespace {

// One run of capitals with a common distance to their small letters. With primeiro 0x100, passo 2
// and delta 1, 0x100 becomes 0x101 while 0x101 stays as it is. Rows must be sorted by primeiro and
// must not overlap, or linha_de misses them.
struct Minuscula {
    char32_t primeiro;
    char32_t ultimo;
    std::uint8_t passo;  // 1: every code point; 2: every other one from `primeiro`
    std::int32_t delta;
};

// Both ends belong to the range; the same sorting rule applies.
struct Faixa {
    char32_t primeiro;
    char32_t ultimo;
};

#include "backend/unicode_tabelas.inc"

// The last row whose range starts at or before `c`, or null.
template <typename Linha, size_t N>
const Linha* linha_de(const Linha (&tabela)[N], char32_t c) {
    const auto depois = std::upper_bound(std::begin(tabela), std::end(tabela), c,
                                         [](char32_t v, const Linha& l) { return v < l.primeiro; });
    if (depois == std::begin(tabela)) return nullptr;
    const Linha* l = &*std::prev(depois);
    // A code point in the gap between two rows also gives null.
    return c <= l->ultimo ? l : nullptr;
}

char32_t baixar(char32_t c) {
    const Minuscula* m = linha_de(FAIXAS_MINUSCULAS, c);
    if (!m || (c - m->primeiro) % m->passo != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + m->delta);
}

// Decodes the code point at `i`; returns the bytes used, 0 when they are not
// valid UTF-8 (overlong forms and surrogates included).
size_t decodificar_utf8(std::string_view s, size_t i, char32_t& c) {
    // Goes through unsigned char because plain char may be signed, which would upset the
    // comparisons and shifts below. The caller must pass i inside the text, since the first byte
    // is read unchecked.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lider = byte(0);
    size_t n;
    char32_t minimo;
    if (lider < 0x80) {
        c = lider;
        return 1;
    } else if ((lider & 0xE0) == 0xC0) {
        n = 2, c = lider & 0x1F, minimo = 0x80;
    } else if ((lider & 0xF0) == 0xE0) {
        n = 3, c = lider & 0x0F, minimo = 0x800;
    } else if ((lider & 0xF8) == 0xF0) {
        n = 4, c = lider & 0x07, minimo = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80. On a 0 result c may
    // hold a partial value, so callers test the length first.
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

// Does not check c, so callers pass valid code points. 0xE9 becomes C3 A9.
void anexar_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string minusculas_unicode(std::string_view utf8) {
    std::string saida;
    saida.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        const size_t n = decodificar_utf8(utf8, i, c);
        if (n == 0) {
            // Copies a single byte and tries again at the next one, so valid text after a bad byte
            // is still lower-cased.
            saida += utf8[i++];
            continue;
        }
        i += n;
        // Handled apart because a table row maps one code point to exactly one other, and this one
        // becomes two.
        if (c == 0x130) {
            anexar_utf8(saida, U'i');
            anexar_utf8(saida, 0x307);
        } else {
            anexar_utf8(saida, baixar(c));
        }
    }
    return saida;
}

// Empty text gives an empty list, not none.
std::optional<std::u32string> codigos_utf8(std::string_view utf8) {
    std::u32string codigos;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        const size_t n = decodificar_utf8(utf8, i, c);
        if (n == 0) return std::nullopt;
        codigos += c;
        i += n;
    }
    return codigos;
}

bool alfanumerico(char32_t c) {
    // ASCII is answered here without searching the table.
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return linha_de(FAIXAS_ALFANUMERICAS, c) != nullptr;
}

}  // namespace backend
