// Cover completion for the game library: every record gets a picture, with
// names never searched before looked up in parallel and remembered.
#include <map>
#include <set>

#include "backend/capas.hpp"
#include "backend/capas_interno.hpp"
#include "backend/config.hpp"
#include "backend/membros.hpp"

namespace backend {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MAX_BUSCAS = 40;
constexpr auto ESPERA_BUSCA = 8s;

const Json& mapa(const Json& cfg, const char* chave) {
    static const Json vazio = Json::object();
    const auto it = cfg.find(chave);
    return it != cfg.end() && it->is_object() ? *it : vazio;
}

// One name: the Steam store, then SteamGridDB when nothing else will serve.
// A URL or "" when the answer is definite; null when it could not be had, so
// that a passing failure is asked again by a later listing.
Json buscar(const std::string& nome) {
    const auto loja = capa_na_steam(nome);
    if (!loja) return nullptr;
    if (!loja->empty() || !capa_steam_conhecida(nome).empty() || !capa_embutida(nome).empty()) return *loja;
    const std::string chave = chave_sgdb();
    if (chave.empty()) return "";
    const auto sgdb = capas::buscar_sgdb(capas::sem_marcas(nome), chave, 1);
    if (!sgdb.opcoes.empty()) return sgdb.opcoes[0]["url"];
    return sgdb.falhou ? Json(nullptr) : Json("");
}

void substituir_todos(std::string& s, std::string_view de, std::string_view para) {
    for (auto p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
}

}  // namespace

Json& completar_capas(Json& jogos) {
    if (!jogos.is_array()) return jogos;
    const Json cfg = ler_config();
    const Json personalizadas = mapa(cfg, "capas_personalizadas");
    Json cache = mapa(cfg, "capas_cache");

    // Names to search: records with no cover of their own and a name never searched.
    std::vector<std::string> nomes;
    std::set<std::string> vistos;
    std::size_t candidatos = 0;
    for (const Json& jogo : jogos) {
        if (!jogo.is_object() || candidatos >= MAX_BUSCAS) continue;
        const std::string nome = texto(jogo, "nome");
        if (personalizadas.contains(texto(jogo, "id")) || !texto(jogo, "capa_local").empty() ||
            (texto(jogo, "loja") == "Steam" && !texto(jogo, "capa").empty()) || cache.contains(nome))
            continue;
        ++candidatos;
        if (vistos.insert(nome).second) nomes.push_back(nome);
    }

    if (!nomes.empty()) {
        std::vector<std::function<Json()>> tarefas;
        for (const auto& nome : nomes) tarefas.push_back([nome] { return buscar(nome); });
        const auto resultados = capas::em_paralelo(tarefas, ESPERA_BUSCA);
        std::map<std::string, Json> novos;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            if (resultados[i] && resultados[i]->is_string()) novos[nomes[i]] = *resultados[i];
        if (!novos.empty()) {
            // Merged into the settings as they are now: the searches took
            // seconds, and other calls may have saved meanwhile.
            atualizar_config([&](Json& atual) {
                if (!atual.contains("capas_cache") || !atual["capas_cache"].is_object())
                    atual["capas_cache"] = Json::object();
                for (const auto& [nome, url] : novos) atual["capas_cache"][nome] = url;
            });
            for (const auto& [nome, url] : novos) cache[nome] = url;
        }
    }

    for (Json& jogo : jogos) {
        if (!jogo.is_object()) continue;
        if (!texto(jogo, "capa").empty() && !texto(jogo, "capa_local").empty()) {
            jogo["capa_reserva_local"] = jogo["capa_local"];
            jogo["capa_local"] = "";
        }
        const std::string nome = texto(jogo, "nome");
        const std::string embutida = capa_embutida(nome);
        const std::string propria = capa_personalizada(personalizadas, texto(jogo, "id"));
        if (!propria.empty()) {
            jogo["capa_local"] = propria;
            jogo["capa"] = "";
        } else if (!embutida.empty()) {
            jogo["capa_local"] = embutida;
            jogo["capa"] = "";
        } else if (texto(jogo, "capa").empty()) {
            std::string achada = cache.contains(nome) && cache[nome].is_string() ? cache[nome].get<std::string>() : "";
            if (!achada.empty()) {
                substituir_todos(achada, "library_600x900.jpg", "library_600x900_2x.jpg");
                jogo["capa"] = achada;
            } else if (const std::string conhecida = capa_steam_conhecida(nome); !conhecida.empty()) {
                jogo["capa"] = conhecida;
            }
        }
        if (texto(jogo, "capa").empty() && texto(jogo, "capa_local").empty()) {
            const std::string exe = texto(jogo, "icone_exe").empty() ? texto(jogo, "exe") : texto(jogo, "icone_exe");
            jogo["icone_local"] = icone_do_exe(exe);
        }
    }
    return jogos;
}

}  // namespace backend
