/*
 * Converts byte strings to text forms and back with lookup tables and bit arithmetic, keeping
 * nothing between calls except one pair table built on first use. Base64 encoding has a single
 * implementation, the appending one, and the returning form hands it an empty string. Decoding is
 * strict and answers bad text with an empty optional instead of an exception. The digest and the
 * URL escaping stand apart from these and from each other, each with its own hexadecimal alphabet.
 */
#include "backend/codificacao.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace backend {

namespace {
// A letter's position is its six-bit value, so the order must agree with the ranges in
// valor_base64.
constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view HEX_MINUSCULO = "0123456789abcdef";
constexpr std::string_view HEX_MAIUSCULO = "0123456789ABCDEF";

// Gives -1 for '=' as well, so de_base64 has to deal with padding before it asks here.
int valor_base64(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64(std::string_view bytes) {
    std::string r;
    anexar_base64(r, bytes);
    return r;
}

void anexar_base64(std::string& destino, std::string_view bytes) {
    // Every 12 bits to their two letters at once: covers of a few hundred KB
    // are encoded on every listing.
    static const auto PARES = [] {
        std::array<std::array<char, 2>, 4096> t{};
        // The high six bits pick the first letter and the low six the second: entry 65 is "BB".
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = {ALFABETO[i >> 6], ALFABETO[i & 63]};
        return t;
    }();
    const std::size_t inicio = destino.size();
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // Filling with '=' leaves the padding already in place for the tail below. The resize may move
    // the buffer, so the output pointer is taken after it and `bytes` must not view `destino`.
    destino.resize(inicio + (bytes.size() + 2) / 3 * 4, '=');
    char* saida = destino.data() + inicio;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, saida += 4) {
        // The unsigned view keeps bytes from 0x80 up from sign-extending over their neighbours.
        // "Man" is 0x4D616E: the upper half 0x4D6 gives "TW", the lower 0x16E gives "Fu".
        const std::uint32_t v = std::uint32_t{b[i]} << 16 | std::uint32_t{b[i + 1]} << 8 | b[i + 2];
        std::memcpy(saida, PARES[v >> 12].data(), 2);
        std::memcpy(saida + 2, PARES[v & 4095].data(), 2);
    }
    // One byte left writes two letters, two bytes write three; a lone "M" becomes "TQ==".
    if (const std::size_t resto = bytes.size() - i) {
        std::uint32_t v = std::uint32_t{b[i]} << 16;
        if (resto == 2) v |= std::uint32_t{b[i + 1]} << 8;
        saida[0] = ALFABETO[v >> 18];
        saida[1] = ALFABETO[(v >> 12) & 63];
        if (resto == 2) saida[2] = ALFABETO[(v >> 6) & 63];
    }
}

std::optional<std::string> de_base64(std::string_view texto) {
    // Empty text passes this test and decodes to an empty string, not to nullopt.
    if (texto.size() % 4 != 0) return std::nullopt;
    std::string r;
    r.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        int v[4];
        int enchimento = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = texto[i + static_cast<std::size_t>(j)];
            // Padding counts only in the last two places of the final group; an '=' elsewhere is
            // refused by the checks below.
            if (c == '=' && ultimo && j >= 2) {
                v[j] = 0;
                ++enchimento;
                continue;
            }
            if (enchimento) return std::nullopt;  // data after padding
            v[j] = valor_base64(c);
            if (v[j] < 0) return std::nullopt;
        }
        // Padding contributes zero bits, and each '=' drops one byte from the end: "TQ==" gives
        // 0x4D0000, of which only "M" is kept.
        const std::uint32_t n = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        r += static_cast<char>(n >> 16);
        if (enchimento < 2) r += static_cast<char>((n >> 8) & 0xFF);
        if (enchimento < 1) r += static_cast<char>(n & 0xFF);
    }
    return r;
}

std::string md5_hex(std::string_view bytes) {
    // floor(|sin(i + 1)| * 2^32)
    static constexpr std::uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

    std::string dados(bytes);
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The padding is a 0x80 byte, zeros up to 56 modulo 64, then the bit length in eight bytes,
    // low byte first. A 55-byte input still fits one block, while 56 bytes need two.
    dados += static_cast<char>(0x80);
    while (dados.size() % 64 != 56) dados += '\0';
    for (int i = 0; i < 8; ++i) dados += static_cast<char>((bits >> (8 * i)) & 0xFF);

    std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (std::size_t bloco = 0; bloco < dados.size(); bloco += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(dados.data() + bloco + static_cast<std::size_t>(i) * 4);
            // Words are built byte by byte, low byte first, so the result depends on neither the
            // machine's byte order nor alignment.
            m[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        // Four rounds of sixteen steps, each with its own mixing function and order of message
        // words; the second starts with words 1, 6, 11.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // Sums wrap modulo 2^32 as the algorithm requires, and this one must be taken before
            // `a` is overwritten.
            const std::uint32_t soma = a + f + K[i] + m[g];
            a = d;
            d = c;
            c = b;
            // A left rotation; the amounts lie between 4 and 23, so neither shift reaches the full
            // 32 bits.
            b += (soma << S[i]) | (soma >> (32 - S[i]));
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    std::string r;
    // Each word is printed low byte first: 0x67452301 would read "01234567".
    for (std::uint32_t v : h)
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (v >> (8 * i)) & 0xFF;
            r += HEX_MINUSCULO[byte >> 4];
            r += HEX_MINUSCULO[byte & 15];
        }
    return r;
}

std::string codificar_url(std::string_view texto) {
    std::string r;
    r.reserve(texto.size() * 3);
    // Unsigned, so that c >> 4 stays a valid index for non-ASCII bytes. UTF-8 text is escaped byte
    // by byte: "ç" becomes "%C3%A7", and a space "%20", not "+".
    for (unsigned char c : texto) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += HEX_MAIUSCULO[c >> 4];
            r += HEX_MAIUSCULO[c & 15];
        }
    }
    return r;
}

}  // namespace backend
