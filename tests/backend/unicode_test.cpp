/*
 * Checks three Unicode helpers with tables of literals: lowercasing lets malformed bytes through
 * unchanged, decoding refuses the whole string over one, and classification takes single code
 * points.
 */
#include "backend/unicode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, LowerCaseCoversEveryScriptAndKeepsBadBytes) {
    // The split literals keep B and b out of the hex escape before them, which would otherwise
    // absorb them as digits.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"STEAM Client", "steam client"},
        {"ÁÉÎÕÜÇ", "áéîõüç"},
        {"ΑΒΓ Ωμέγα", "αβγ ωμέγα"},
        {"ДИСКОРД", "дискорд"},
        {"Ǆ Ǉ", "ǆ ǉ"},            // title-case pairs
        {"İstanbul", "i\u0307stanbul"},  // the one letter that lowers to two code points
        {"𐐀𐐁", "𐐨𐐩"},              // outside the basic plane
        {"ゲーム 123 _-", "ゲーム 123 _-"},
        {"A\xff" "B\xc3", "a\xff" "b\xc3"},
    };
    for (const auto& [entrada, saida] : casos) EXPECT_EQ(backend::minusculas_unicode(entrada), saida) << entrada;
}

TEST(Unicode, DecodesOnlyValidUtf8) {
    EXPECT_EQ(backend::codigos_utf8("aé𐐀"), std::u32string(U"aé𐐀"));
    // In order: an impossible byte, a cut sequence, an overlong slash, surrogate U+D800, U+110000
    // past the limit, and a stray continuation after valid text.
    for (const std::string ruim : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"})
        EXPECT_FALSE(backend::codigos_utf8(ruim)) << ruim;
}

TEST(Unicode, LettersAndDigitsOfAnyScript) {
    for (char32_t c : {U'a', U'Z', U'0', U'é', U'ß', U'Ж', U'の', U'٣', U'한'}) EXPECT_TRUE(backend::alfanumerico(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'_', U'-', U' ', U'.', U'?', U'/', U'\u00a0', U'。', U'\u0307', U'€'})
        EXPECT_FALSE(backend::alfanumerico(c)) << static_cast<unsigned>(c);
}

}  // namespace
