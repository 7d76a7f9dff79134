#pragma once
// The frame-time tool PresentMon: the copy kept in the data folder, and the
// download of the current release into it.
#include <filesystem>
#include <string>

#include "plataforma/json.hpp"

namespace turbo {

// The folder "bin" in the data folder, where the tool is kept. Not created here.
std::filesystem::path PASTA_BIN();

// Orders two version texts by their numbers ("1.10.0" after "1.9.0"); a
// missing part counts 0. Negative, zero or positive, as strcmp.
int comparar_versoes(const std::string& a, const std::string& b);

// The full path of the copy to run: of the files "PresentMon*.exe" in
// PASTA_BIN (letter case aside), the newest by the version in its name (the
// first run of digits and points holding a point), then the last by name.
// Empty when there is none. Whatever it is, it runs only when signed by
// EDITOR_PRESENTMON.
std::string presentmon_caminho();

// The signer that the tool must carry, both to be stored and to be run.
inline constexpr const char* EDITOR_PRESENTMON = "Intel Corporation";

// Where releases are asked for. Tests point it at a loopback server.
struct FontePresentmon {
    std::string api = "https://api.github.com";
    std::string ca_pem;  // certificates trusted in place of the system's (tests)
};
void definir_fonte_presentmon(FontePresentmon fonte);
FontePresentmon fonte_presentmon();

// Fetches the latest x64 release into PASTA_BIN under its own name, replacing
// a copy of the same version and leaving the others: {ok: true, versao} (the
// release's tag, "" when it has none). Network, file and signature failures,
// an unreadable answer and a release without an x64 build give {ok: false,
// erro: "Não consegui baixar o PresentMon (<kind>)."}; PASTA_BIN is then as
// it was. Throws when the data folder cannot be made or the answer is JSON of
// another shape.
Json baixar_presentmon();

}  // namespace turbo
