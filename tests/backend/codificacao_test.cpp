/*
 * Checks the encoders against fixed expected texts: Base64 in both directions, MD5 as lower-case
 * hex, and percent-encoding for URLs. Base64 decoding returns an optional, so malformed text is
 * told apart from an empty result.
 */
#include "backend/codificacao.hpp"

#include <gtest/gtest.h>

namespace {

using backend::base64;
using backend::codificar_url;
using backend::de_base64;
using backend::md5_hex;

TEST(Codificacao, Base64DaRfcIdaEVolta) {
    // The last row is built with an explicit length, or its final zero byte would be lost. FF FE
    // 00 splits into the six-bit values 63, 63, 56 and 0, which gives "//4A".
    const std::pair<std::string, std::string> casos[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, texto] : casos) {
        EXPECT_EQ(base64(bytes), texto);
        EXPECT_EQ(de_base64(texto), bytes) << texto;
    }
}

TEST(Codificacao, Base64MalFormadoNaoDecodifica) {
    // Missing padding, data after padding, foreign characters and spaces are each refused as a
    // whole, with no partial result.
    for (const char* texto : {"Zg=", "Zg", "Z===", "Zm9v=Zm9", "Zm9*", "Zg==Zg==", "Zm 9v"})
        EXPECT_EQ(de_base64(texto), std::nullopt) << texto;
}

TEST(Codificacao, Md5ConfereComOsVetoresConhecidos) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // Across a block boundary (56 to 64 bytes leave no room for the length).
    EXPECT_EQ(md5_hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(md5_hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Codificacao, UrlEscapaTudoForaDeLetrasDigitosEMenosSublinhadoTil) {
    EXPECT_EQ(codificar_url("Star Rally 2"), "Star%20Rally%202");
    EXPECT_EQ(codificar_url("Pokémon"), "Pok%C3%A9mon");
    EXPECT_EQ(codificar_url("a-b_c~d"), "a-b_c~d");
    // Nothing that could leave the path segment or the query value.
    EXPECT_EQ(codificar_url("../x/y?z=1&w#"), "%2E%2E%2Fx%2Fy%3Fz%3D1%26w%23");
    EXPECT_EQ(codificar_url("."), "%2E");
}

}  // namespace
