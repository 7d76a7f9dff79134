// A page's message to the bridge, and its argument list checked against
// method signatures of each shape the bridge has.
#include <stdexcept>

#include "comum.hpp"
#include "main/api.hpp"
#include "main/despacho.hpp"
#include "plataforma/ponte.hpp"

namespace {

// Built once, from a temporary Api, because the set is the same for each input.
const std::set<std::string>& nomes() {
    static const auto n = plataforma::ponte::alcancaveis(korvana::Api().metodos());
    return n;
}

const std::vector<korvana::Assinatura>& assinaturas() {
    static const std::vector<korvana::Assinatura> a = {
        {"iniciar", {}, {}},
        {"encerrar", {"nome"}, {}},
        {"ajustes_lista", {"categoria"}, {nullptr}},
        {"alternar_inicio", {"nome", "chave", "aprov", "ligar"}, {}},
        {"overlay_ajustar", {"largura_css", "altura_css", "vista_l", "vista_a"}, {}},
        {"baixar_capa", {"jogo_id", "url", "reserva"}, {""}},
    };
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    (void)fuzz::ambiente();
    // An empty result means the input gave no call, so the run ends. Otherwise both reply writers
    // run even for a refused call: resposta gets false with the refusal text, or true with the
    // method name.
    const auto chamada = plataforma::ponte::ler_chamada(fuzz::texto(dados, tamanho), nomes());
    if (!chamada) return 0;
    (void)plataforma::ponte::resposta(chamada->id, !chamada->recusa, chamada->recusa.value_or(chamada->metodo));
    (void)plataforma::ponte::entrega(chamada->id, true, chamada->argumentos);
    if (chamada->recusa) return 0;
    // A wrong list or argument throws std::invalid_argument with a message for the page.
    for (const auto& a : assinaturas()) {
        // One try per signature, so a list that the first rejects is still checked against the
        // rest. Only std::invalid_argument is expected; another exception type leaves the harness
        // and counts as a crash.
        try {
            const Json lista = korvana::argumentos(a, chamada->argumentos);
            for (std::size_t i = 0; i < a.parametros.size(); ++i) {
                // Tries one reader on one argument and absorbs its rejection, so the remaining
                // readers still run. Each parameter meets all seven whatever its name suggests: an
                // accepted list for baixar_capa, with three parameters, makes 21 reads.
                const auto tipo = [&](auto&& ler) {
                    try {
                        (void)ler(a, lista, i);
                    } catch (const std::invalid_argument&) {
                    }
                };
                tipo(korvana::texto);
                tipo(korvana::booleano);
                tipo(korvana::numero);
                tipo(korvana::numero_ou_nulo);
                tipo(korvana::texto_ou_nulo);
                tipo(korvana::lista_textos);
                tipo(korvana::objeto);
            }
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
