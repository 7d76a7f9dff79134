#pragma once
// Test support: temporary folders and the fake platform.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/fake/fakes.hpp"

namespace apoio {

// The first bytes of a picture of each kind, enough for every type check.
inline const std::string PNG{"\x89PNG\r\n\x1A\n-png", 12};
inline const std::string JPEG{"\xFF\xD8\xFF\xE0-jpeg", 9};

// Writes `bytes` to `arquivo`, making its folders.
void escrever(const std::filesystem::path& arquivo, const std::string& bytes);

// The whole content of `arquivo`; empty when it cannot be read.
std::string ler(const std::filesystem::path& arquivo);

// A fresh folder under the system's temporary folder, removed with its content.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

private:
    std::filesystem::path caminho_;
};

// Where every PastaTemporaria of this process is made from now on (until
// then, the system's temporary folder): a copy of the test program that its
// test may kill puts them inside that test's own folder, which goes with it.
void pastas_temporarias_em(const std::filesystem::path& pasta);

// Whether this program runs under Wine (never off Windows).
bool sob_wine();

// A link at `ligacao` to the folder `alvo`: on Windows a junction, or a
// symbolic link where no junction can be made; under Wine, which makes
// neither, a symbolic link of the Unix side. False when none can be made.
bool ligar_pasta(const std::filesystem::path& alvo, const std::filesystem::path& ligacao);

// A symbolic link at `ligacao` to the file `alvo` (under Wine, one of the
// Unix side). False when none can be made (on Windows, by a user without
// the right to).
bool ligar_arquivo(const std::filesystem::path& alvo, const std::filesystem::path& ligacao);

// The values under each of the current user's keys that game mode touches,
// in the registry in force, key by key (a key made empty counts as none): a
// picture of them to compare before and after.
using ValoresPorChave = std::map<std::string, std::vector<std::pair<std::string, plataforma::ValorRegistro>>>;
ValoresPorChave registro_do_modo_jogo();

// Installs a new set of fakes as the platform in force, with the Windows
// switch as asked and APPDATA in a temporary folder, and sets the backend up
// again on them. The destructor puts the native platform back.
class ComFakes {
public:
    explicit ComFakes(bool windows = true, bool com_registro = true);
    ~ComFakes();
    ComFakes(const ComFakes&) = delete;
    ComFakes& operator=(const ComFakes&) = delete;

    plataforma::fake::Fakes fakes;
    PastaTemporaria appdata;
};

}  // namespace apoio
