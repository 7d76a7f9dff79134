#include "backend/modo_jogo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/comando.hpp"
#include "backend/config.hpp"
#include "backend/limpeza.hpp"
#include "backend/membros.hpp"
#include "backend/modulo.hpp"
#include "backend/plano_energia.hpp"
#include "backend/processos.hpp"
#include "backend/registro_valores.hpp"
#include "backend/unicode.hpp"
#include "backend/verdade.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/registro.hpp"
#include "plataforma/sistema.hpp"

namespace backend {

namespace {

using plataforma::Raiz;

// Switching on and off one at a time: a switch-on must never keep, as the
// values from before, what another switch-on has already changed.
std::mutex& trava_modo_jogo() {
    static std::mutex m;
    return m;
}

// A flag counts when it is present and true.
bool ligado(const Json& opcoes, const char* flag) {
    if (!opcoes.is_object()) return false;
    const auto it = opcoes.find(flag);
    return it != opcoes.end() && verdade(*it);
}

std::string juntar(const std::vector<std::string>& partes, const std::string& sep) {
    std::string s;
    for (const auto& p : partes) {
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

std::string fechar_programas(const Json& fechar_lista) {
    std::set<std::string> nomes;
    if (fechar_lista.is_array())
        for (const auto& n : fechar_lista)
            if (n.is_string()) nomes.insert(minusculas_unicode(n.get<std::string>()));

    const auto& p = plataforma::atual();
    const std::uint32_t eu = p.ambiente->pid();
    std::vector<std::string> fechados;
    for (const auto& proc : p.sistema->nomes_processos()) {
        if (proc.nome.empty() || proc.pid == eu) continue;
        const std::string chave = minusculas_unicode(proc.nome);
        if (!nomes.count(chave) || protegido(chave)) continue;
        // Ended at once; one that is gone already or refuses is not named.
        if (!p.sistema->sinalizar(proc.pid, plataforma::Sinal::matar)) continue;
        if (std::find(fechados.begin(), fechados.end(), proc.nome) == fechados.end()) fechados.push_back(proc.nome);
    }
    return "Apps fechados: " + (fechados.empty() ? std::string("nenhum estava aberto") : juntar(fechados, ", "));
}

// Puts one kept value back. Null deletes (it did not exist); a number goes
// back as the DWORD it was. A text value found where a DWORD belongs goes back
// as text, so that switching off never stops half-way on it.
void devolver(const char* caminho, const char* nome, const Json& valor) {
    if (valor.is_string()) {
        if (auto* reg = plataforma::atual().registro) {
            try {
                reg->gravar(Raiz::usuario_atual, caminho, nome, plataforma::ValorRegistro::texto(valor.get<std::string>()));
            } catch (const plataforma::ErroSistema&) {
            }
        }
        return;
    }
    try {
        _gravar_dword(Raiz::usuario_atual, caminho, nome, valor);
    } catch (const std::invalid_argument&) {
        // Not a value this switch could have found there: leave the system alone.
    }
}

// The registry values of one step, each with its member of the undo record.
struct ValorGuardado {
    const char* membro;
    const char* chave;
    const char* nome;
};
using Valores = std::array<ValorGuardado, 2>;
constexpr Valores VALORES_GAME_MODE{{{"auto_game", REG_GAMEBAR, "AutoGameModeEnabled"},
                                     {"allow_game", REG_GAMEBAR, "AllowAutoGameMode"}}};
constexpr Valores VALORES_GRAVACAO{{{"captura", REG_CAPTURA, "AppCaptureEnabled"},
                                    {"dvr", REG_DVR, "GameDVR_Enabled"}}};

// Keeps every value first, then writes them all; whether the writes took is
// not looked at (the step is reported either way).
void guardar_e_gravar(Json& antes, const Valores& valores, int novo) {
    for (const auto& v : valores) antes[v.membro] = _ler_dword(Raiz::usuario_atual, v.chave, v.nome);
    for (const auto& v : valores) _gravar_dword(Raiz::usuario_atual, v.chave, v.nome, novo);
}

// Puts a step's values back when its first member was kept (even as null).
bool devolver_guardados(const Json& antes, const Valores& valores) {
    if (!antes.is_object() || !antes.contains(valores[0].membro)) return false;
    for (const auto& v : valores) devolver(v.chave, v.nome, membro(antes, v.membro));
    return true;
}

}  // namespace

Json modo_jogo_ativar(const Json& opcoes, const Json& fechar_lista) {
    std::lock_guard trava(trava_modo_jogo());
    const Json cfg = ler_config();
    if (membro(membro(cfg, "modo_jogo"), "ativo") == true)
        return {{"ok", true}, {"feito", Json::array({"O Modo Jogo já estava ligado."})}};

    Json feito = Json::array();
    Json antes = Json::object();
    if (WINDOWS()) {
        if (ligado(opcoes, "energia")) {
            antes["plano"] = _plano_ativo();
            const Json novo = _ativar_plano_desempenho();
            if (!novo.is_null()) {
                antes["plano_novo"] = novo;
                feito.push_back("Plano de energia em alto desempenho");
            }
        }
        if (ligado(opcoes, "game_mode")) {
            guardar_e_gravar(antes, VALORES_GAME_MODE, 1);
            feito.push_back("Modo de Jogo do Windows ligado");
        }
        if (ligado(opcoes, "desligar_gravacao")) {
            guardar_e_gravar(antes, VALORES_GRAVACAO, 0);
            feito.push_back("Gravação em segundo plano do Xbox desligada");
        }
    }
    if (ligado(opcoes, "fechar_apps")) feito.push_back(fechar_programas(fechar_lista));
    if (ligado(opcoes, "dns") && limpar_dns()) feito.push_back("Cache de DNS limpo");
    if (ligado(opcoes, "liberar_ram")) {
        const std::uint64_t liberado = liberar_ram()["liberado"].get<std::uint64_t>();
        if (liberado > 0) feito.push_back("Memória liberada: " + std::to_string(liberado / 1048576) + " MB");
    }

    const auto desde = static_cast<std::int64_t>(std::floor(plataforma::atual().relogio->agora()));
    atualizar_config([&](Json& c) {
        c["modo_jogo"] = {{"ativo", true}, {"antes", antes}, {"desde", desde}};
    });
    return {{"ok", true}, {"feito", feito}};
}

Json modo_jogo_desativar() {
    std::lock_guard trava(trava_modo_jogo());
    const Json antes = membro(membro(ler_config(), "modo_jogo"), "antes");
    Json feito = Json::array();
    if (WINDOWS()) {
        // Only exact GUIDs go to powercfg: the settings file is plain text
        // that anything may have edited.
        const Json& plano = membro(antes, "plano");
        if (plano.is_string() && _guid_valido(plano.get<std::string>())) {
            const std::string anterior = plano.get<std::string>();
            if (rodar({"powercfg", "/setactive", anterior}).first == 0)
                feito.push_back("Plano de energia anterior restaurado");
            const Json& novo = membro(antes, "plano_novo");
            if (novo.is_string() && _guid_valido(novo.get<std::string>())) {
                const std::string copia = minusculas_unicode(novo.get<std::string>());
                if (copia != PLANO_ALTO && copia != minusculas_unicode(anterior))
                    rodar({"powercfg", "-delete", novo.get<std::string>()});
            }
        }
        if (devolver_guardados(antes, VALORES_GAME_MODE)) feito.push_back("Modo de Jogo do Windows como estava");
        if (devolver_guardados(antes, VALORES_GRAVACAO)) feito.push_back("Gravação do Xbox como estava");
    }
    feito.push_back("Apps fechados voltam quando o senhor abrir de novo");
    // Read again under the settings guard, so that what other calls saved
    // while the scheme and the values were being restored is kept.
    atualizar_config([](Json& c) { c["modo_jogo"] = {{"ativo", false}}; });
    return {{"ok", true}, {"feito", feito}};
}

}  // namespace backend
