/*
 * Builds one process-wide fake platform on first use and hands the same object to each later
 * caller. A harness writes its input into that object's fields, and the code under test then reads
 * it back through the installed platform. Runs therefore share state and must follow one another.
 */
#include "comum.hpp"

#include <unistd.h>

#include "backend/modulo.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace fuzz {

std::unique_ptr<plataforma::RespostaHttp> HttpDaEntrada::trocar(const plataforma::PedidoHttp& pedido) {
    return std::make_unique<plataforma::fake::RespostaFixa>(plataforma::RespostaCompleta{200, {}, corpo}, pedido.url,
                                                            pedido.limite_corpo);
}

std::shared_ptr<plataforma::ProcessoFluxo> ExecutorMudo::iniciar_fluxo(const std::vector<std::string>& argv) {
    throw plataforma::ErroSistema(2, "programa não encontrado: " + argv.at(0));
}

std::uint32_t ExecutorMudo::iniciar_solto(const std::string& linha, bool, const std::string&) {
    throw plataforma::ErroSistema(2, "programa não encontrado: " + linha);
}

Ambiente& ambiente() {
    static Ambiente* a = [] {
        // Never deleted: the installed platform keeps pointers into it, and the exit handler below
        // still reads its folder.
        auto* novo = new Ambiente;
        novo->pasta = std::filesystem::temp_directory_path() / ("korvana-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(novo->pasta);
        novo->ambiente.variaveis["APPDATA"] = plataforma::utf8(novo->pasta / "dados");
        novo->ambiente.variaveis["ProgramData"] = plataforma::utf8(novo->pasta);
        novo->ambiente.pessoal = novo->pasta / "pessoal";
        // The three pointers are replaced before instalar, and preparar runs only once the
        // platform is in place.
        auto p = novo->fakes.plataforma(true, true);
        p.ambiente = &novo->ambiente;
        p.http = &novo->http;
        p.executor = &novo->executor;
        plataforma::instalar(p);
        backend::preparar();
        // Whatever a run leaves in its folder goes with the process.
        std::atexit([] {
            // With an error_code, a failed removal does not throw during exit.
            std::error_code e;
            std::filesystem::remove_all(ambiente().pasta, e);
        });
        return novo;
    }();
    return *a;
}

}  // namespace fuzz
