// The Riot client's files: its install file (JSON) when the input's first
// byte is even, else a product's settings (YAML) beside a valid install file.
#include <fstream>

#include "comum.hpp"
#include "backend/lojas.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

std::filesystem::path base() { return fuzz::ambiente().pasta / "Riot Games"; }

class AmbienteRiot : public fuzz::AmbienteDaEntrada {
public:
    std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo) override {
        // With instalacao empty, the install file gets the fuzzed text like any other file; once
        // it is set, that file alone reads as valid and the rest still get conteudo.
        if (arquivo.filename() == "RiotClientInstalls.json" && !instalacao.empty()) return instalacao;
        return conteudo;
    }
    std::string instalacao;
};

AmbienteRiot& riot() {
    static AmbienteRiot a;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& a = fuzz::ambiente();
    const auto cliente = base() / "Riot Client" / "RiotClientServices.exe";
    std::filesystem::create_directories(cliente.parent_path());
    // The client and the product folders are real entries on disk, made once; only the texts read
    // through AmbienteRiot come from the input.
    std::ofstream(cliente) << "MZ";
    for (const char* produto : {"valorant", "league_of_legends"})
        std::filesystem::create_directories(base() / "Metadata" / (std::string(produto) + ".live"));
    riot().variaveis = a.ambiente.variaveis;
    riot().pessoal = a.ambiente.pessoal;
    auto p = plataforma::atual();
    // The platform is handed a pointer, so the environment has to outlive this function; riot()
    // returns a static.
    p.ambiente = &riot();
    plataforma::instalar(p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho == 0) return 0;
    auto& a = riot();
    a.conteudo = fuzz::texto(dados + 1, tamanho - 1);
    // The object lives across runs: without this, the install text set by an odd input would still
    // answer for the next even one.
    a.instalacao.clear();
    if (dados[0] % 2)
        a.instalacao = Json{{"rc_default", plataforma::utf8(base() / "Riot Client" / "RiotClientServices.exe")}}.dump();
    (void)backend::jogos_riot();
    return 0;
}
