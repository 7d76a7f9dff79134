#pragma once
// The bits of Unicode that names and links from Windows need: every string in
// this program is UTF-8, in any script.
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// Full Unicode lower case (İ becomes i and a combining dot). Bytes that are not
// valid UTF-8 pass through unchanged, so results still sort by code point
// when compared bytewise.
std::string minusculas_unicode(std::string_view utf8);

// Lower case of the ASCII letters alone, for names that are ASCII by nature
// (package names, file names of known tools).
inline std::string minusculas_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The code points of UTF-8 text; none when the bytes are not valid UTF-8.
std::optional<std::u32string> codigos_utf8(std::string_view utf8);

// Appends one code point to `s` in UTF-8.
void anexar_utf8(std::string& s, char32_t c);

// A letter or digit of any script.
bool alfanumerico(char32_t c);

}  // namespace backend
