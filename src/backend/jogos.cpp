#include "backend/jogos.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "backend/config.hpp"
#include "backend/lojas.hpp"
#include "backend/membros.hpp"
#include "backend/shell.hpp"
#include "backend/unicode.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

namespace backend {

namespace {

// A saved record fit to be listed and launched: an object with a text id and name.
bool registro_legivel(const Json& jogo) {
    return membro(jogo, "id").is_string() && membro(jogo, "nome").is_string();
}

// The launchers' games in scanning order; a scanner that fails costs only its own.
Json detectados() {
    Json lista = Json::array();
    // This order carries into the merged list, and a lookup by id returns the first match.
    for (const auto& scanner : {jogos_steam, jogos_epic, jogos_riot}) {
        try {
            Json achados = scanner();
            for (auto& j : achados) lista.push_back(std::move(j));
        } catch (const std::exception&) {
        }
    }
    return lista;
}

// Detected games, then the saved ones whose id no launcher gave.
Json todos(const Json& cfg) {
    Json lista = detectados();
    std::set<std::string> ids;
    for (const auto& j : lista) ids.insert(texto(j, "id"));
    const Json& salvos = membro(cfg, "jogos");
    if (salvos.is_array())
        for (const auto& j : salvos)
            if (registro_legivel(j) && !ids.count(j["id"].get<std::string>())) lista.push_back(j);
    return lista;
}

bool atalho(const std::string& caminho) {
    const std::string m = minusculas_unicode(caminho);
    auto termina = [&](const std::string& fim) {
        return m.size() >= fim.size() && m.compare(m.size() - fim.size(), fim.size(), fim) == 0;
    };
    return termina(".lnk") || termina(".url");
}

// Drops the folder, then the last extension: "C:\Jogos\Meu.Jogo.exe" gives "Meu.Jogo". Leading
// dots start no extension, so ".config" stays whole.
std::string nome_do_arquivo(const std::string& caminho) {
    const auto corte = caminho.find_last_of("\\/:");
    std::string arquivo = corte == std::string::npos ? caminho : caminho.substr(corte + 1);
    const auto inicio = arquivo.find_first_not_of('.');
    const auto ponto = arquivo.rfind('.');
    if (inicio != std::string::npos && ponto != std::string::npos && ponto > inicio) arquivo.resize(ponto);
    return arquivo;
}

// The folder part of a path ("C:\\" for a file at a drive's root), or empty.
std::string pasta_de(const std::string& arquivo) {
    const auto corte = arquivo.find_last_of("\\/");
    if (corte == std::string::npos) return {};
    // The slash is kept at a root because "C:" alone means the current folder of that drive.
    // "C:\Jogos\a.exe" takes the line below and gives "C:\Jogos".
    if (corte == 0 || arquivo[corte - 1] == ':') return arquivo.substr(0, corte + 1);
    return arquivo.substr(0, corte);
}

// Writes a random 32-bit number as eight hex digits, highest first: 0x1a2b gives
// "manual-00001a2b". The generator is shared between calls and std::mt19937 has no locking of its
// own, hence the mutex.
std::string id_manual() {
    static std::mutex m;
    static std::mt19937 gerador{std::random_device{}()};
    std::uint32_t n;
    {
        std::lock_guard trava(m);
        n = static_cast<std::uint32_t>(gerador());
    }
    std::string hex = "manual-";
    for (int i = 7; i >= 0; --i) hex += "0123456789abcdef"[(n >> (4 * i)) & 15];
    return hex;
}

}  // namespace

Json listar_jogos() {
    const Json cfg = ler_config();
    Json lista = todos(cfg);

    // Holds the ids that remover_jogo hid; entries that are not text are passed over.
    std::set<std::string> ocultos;
    const Json& o = membro(cfg, "jogos_ocultos");
    if (o.is_array())
        for (const auto& id : o)
            if (id.is_string()) ocultos.insert(id.get<std::string>());

    // The pointers lead into `lista`, which must not change size until the records are moved out
    // below. Sorting keys with pointers lower-cases each name once and leaves the records in place
    // meanwhile.
    std::vector<std::pair<std::string, Json*>> chaves;
    for (auto& j : lista)
        if (!ocultos.count(texto(j, "id"))) chaves.emplace_back(minusculas_unicode(texto(j, "nome")), &j);
    // UTF-8 compared byte by byte sorts by code point.
    std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json ordenada = Json::array();
    for (auto& [_, j] : chaves) ordenada.push_back(std::move(*j));
    return ordenada;
}

// An empty name counts as none and the file name is used. A shortcut leaves exe empty, which later
// sends iniciar_jogo to the abrir field.
Json adicionar_jogo(const std::string& caminho, const std::optional<std::string>& nome) {
    Json jogo = {{"id", id_manual()},
                 {"nome", nome && !nome->empty() ? *nome : nome_do_arquivo(caminho)},
                 {"loja", "Meus jogos"},
                 // A shortcut is no program: the shell opens it as a double-click would.
                 {"exe", atalho(caminho) ? std::string() : caminho},
                 {"args", Json::array()},
                 {"abrir", caminho},
                 {"capa", ""},
                 {"capa_local", ""},
                 {"icone_exe", caminho}};
    atualizar_config([&](Json& cfg) {
        // Indexing a missing key inserts null, which is no array, so a first save and a value of
        // another type are both replaced by an empty list.
        if (!cfg["jogos"].is_array()) cfg["jogos"] = Json::array();
        cfg["jogos"].push_back(jogo);
    });
    return jogo;
}

// Deletes a saved game or hides a detected one. If filtering by id leaves the count unchanged, no
// saved record had that id, so it is added to jogos_ocultos and listar_jogos leaves it out.
bool remover_jogo(const std::string& jogo_id) {
    atualizar_config([&](Json& cfg) {
        Json& jogos = cfg["jogos"];
        if (!jogos.is_array()) jogos = Json::array();
        const auto antes = jogos.size();
        Json restantes = Json::array();
        for (auto& j : jogos)
            if (!(membro(j, "id").is_string() && j["id"] == jogo_id)) restantes.push_back(std::move(j));
        jogos = std::move(restantes);
        if (jogos.size() == antes) {
            Json& ocultos = cfg["jogos_ocultos"];
            if (!ocultos.is_array()) ocultos = Json::array();
            ocultos.push_back(jogo_id);
        }
    });
    return true;
}

// Only the id of the given record is used; none comes back when it is not text or no game has it.
// Hidden games are still found, as jogos_ocultos is not consulted here.
std::optional<Json> jogo_da_biblioteca(const Json& jogo) {
    const Json& id = membro(jogo, "id");
    if (!id.is_string()) return std::nullopt;
    Json biblioteca = todos(ler_config());
    const auto achado = std::find_if(biblioteca.begin(), biblioteca.end(), [&](const Json& j) { return j["id"] == id; });
    if (achado == biblioteca.end()) return std::nullopt;
    return std::move(*achado);
}

void iniciar_jogo(const Json& registro) {
    const std::string exe = texto(registro, "exe");
    // A program is started directly, with exe as the first argument and the text entries of args
    // after it; entries of other types are skipped.
    if (!exe.empty() && !atalho(exe)) {
        std::vector<std::string> argv = {exe};
        if (const Json& args = membro(registro, "args"); args.is_array())
            for (const auto& a : args)
                if (a.is_string()) argv.push_back(a.get<std::string>());
        plataforma::atual().shell->iniciar(argv, pasta_de(exe));
        return;
    }
    // Reached with no exe, when the abrir field is opened, or with a shortcut in exe, when the
    // shortcut itself is.
    abrir(exe.empty() ? texto(registro, "abrir") : exe);
}

bool abrir_jogo(const Json& jogo) {
    // The page's copy of the record only names the game; what runs is the
    // library's own record of it.
    const auto registro = jogo_da_biblioteca(jogo);
    // False means that the library has no such game; a failure while starting is not turned into
    // false.
    if (!registro) return false;
    iniciar_jogo(*registro);
    return true;
}

}  // namespace backend
