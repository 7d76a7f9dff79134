#include "turbo/lancar.hpp"

#include <atomic>
#include <chrono>

#include "backend/config.hpp"
#include "backend/fundo.hpp"
#include "backend/jogos.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "backend/verdade.hpp"
#include "turbo/perfis.hpp"

namespace turbo {

namespace {

std::atomic<int> vigias{0};

}  // namespace

int _vigias_ativas() { return vigias.load(); }

void _vigiar_prioridade(const std::string& exe, double segundos) {
    try {
        const auto& p = plataforma::atual();
        const std::string nome = backend::minusculas_unicode(exe.substr(exe.find_last_of("\\/") + 1));
        // On the steady clock: setting the system time back must not keep the
        // watcher going for as long.
        const double fim = p.relogio->monotono() + segundos;
        while (p.relogio->monotono() < fim) {
            bool achou = false;
            for (const auto& processo : p.sistema->nomes_processos())
                // A process that has ended or denies access is passed over.
                if (backend::minusculas_unicode(processo.nome) == nome && p.sistema->elevar_prioridade(processo.pid))
                    achou = true;
            if (achou) return;
            // The program may be ending: then the watcher goes with it.
            if (!backend::dormir_em_fundo(std::chrono::seconds(3))) return;
        }
    } catch (...) {
        // The watcher runs on a thread of its own: whatever goes wrong ends it alone.
    }
}

Json abrir_com_perfil(const Json& jogo) {
    // A game the library does not know changes nothing: it is looked up
    // before game mode ends programs or switches the power plan.
    const auto registro = backend::jogo_da_biblioteca(jogo);
    if (!registro) return {{"ok", false}, {"erro", "Esse jogo não está na biblioteca."}, {"modo_jogo", Json::array()}};

    const Json perfil = perfil_ler(jogo);
    Json feito = Json::array();
    const Json cfg = backend::ler_config();
    if (backend::verdade(perfil["modo_jogo"]) && !backend::modo_jogo_ativo(cfg)) {
        const Json r = backend::modo_jogo_ativar(backend::opcoes_jogo(cfg), backend::fechar_no_jogo(cfg));
        if (r.is_object() && r.contains("feito") && r["feito"].is_array()) feito = r["feito"];
    }
    // A launch that fails leaves game mode on, with its undo record: the user
    // switches it off as any other time. No watcher then.
    backend::iniciar_jogo(*registro);

    const Json& exe = perfil["exe"];
    if (backend::verdade(perfil["prioridade"]) && exe.is_string() && !exe.get_ref<const std::string&>().empty()) {
        ++vigias;
        if (!backend::lancar_em_fundo([alvo = exe.get<std::string>()] {
                _vigiar_prioridade(alvo);
                --vigias;
            }))
            --vigias;
    }
    return {{"ok", true}, {"modo_jogo", std::move(feito)}};
}

}  // namespace turbo
