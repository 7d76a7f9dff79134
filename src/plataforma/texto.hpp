#pragma once
// Paths and UTF-8 text: every string in this program is UTF-8, whatever the
// system's own code page, so paths cross over through these two.
#include <filesystem>
#include <string>
#include <string_view>

namespace plataforma {

inline std::filesystem::path caminho(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace plataforma
