#pragma once
// Support for the fuzz harnesses: the fake platform installed once, with every
// file that a reader opens holding the input under test, and a folder of real
// files for the readers that list folders before they read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/fake/fakes.hpp"

namespace fuzz {

// Files read through the platform all hold `conteudo`.
class AmbienteDaEntrada : public plataforma::fake::AmbienteFake {
public:
    std::optional<std::string> ler_arquivo(const std::filesystem::path&) override { return conteudo; }
    std::string conteudo;
};

// Every HTTPS request is answered 200 with `corpo`. Nothing is recorded, so
// that an execution leaves the heap as it found it.
class HttpDaEntrada : public plataforma::Http {
public:
    std::string corpo;

protected:
    std::unique_ptr<plataforma::RespostaHttp> trocar(const plataforma::PedidoHttp& pedido) override;
};

// No program starts, and nothing is recorded.
class ExecutorMudo : public plataforma::Executor {
public:
    plataforma::Execucao executar(const std::vector<std::string>&, std::chrono::milliseconds) override {
        return {false, false, -1, "programa não encontrado", "", ""};
    }
    std::shared_ptr<plataforma::ProcessoFluxo> iniciar_fluxo(const std::vector<std::string>&) override;
    std::uint32_t iniciar_solto(const std::string&, bool, const std::string&) override;
};

struct Ambiente {
    plataforma::fake::Fakes fakes;
    AmbienteDaEntrada ambiente;
    HttpDaEntrada http;
    ExecutorMudo executor;
    std::filesystem::path pasta;  // a real folder of this run, ProgramData and APPDATA
};

// The platform of the harness, installed on first use (Windows paths on).
Ambiente& ambiente();

inline std::string texto(const std::uint8_t* dados, std::size_t tamanho) {
    return std::string(reinterpret_cast<const char*>(dados), tamanho);
}

}  // namespace fuzz
