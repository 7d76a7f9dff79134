// Name keys, the covers supplied beside the program and the known Steam covers.
#include <algorithm>
#include <mutex>
#include <system_error>

#include "backend/capas.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {

// Built on first use, so it is ready whatever order static objects of different files are
// initialized in.
std::mutex& mutex_servicos() {
    static std::mutex m;
    return m;
}

// Gives a reference to the shared object itself, so the caller must hold mutex_servicos() for as
// long as it uses it.
ServicosCapas& servicos() {
    static ServicosCapas s;
    return s;
}

struct ChaveCapa {
    std::string chave;
    std::vector<std::string> palavras;
};

// The order counts: capa_embutida tries these entries from first to last, before those it derives
// from the folder.
const std::vector<ChaveCapa> CAPAS_APP = {
    {"fortnite", {"fortnite"}},       {"lol", {"league of legends"}},         {"valorant", {"valorant"}},
    {"roblox", {"roblox"}},           {"rocket-league", {"rocket league"}}, {"call-of-duty", {"call of duty"}},
};

const std::vector<std::pair<std::string, unsigned long long>> STEAM_CONHECIDOS = {
    {"rocket league", 252950},
    {"call of duty", 1938090},
};

// The name without its last extension; a name whose last dot has only dots
// before it has no extension.
std::string sem_extensao(const std::string& nome) {
    // "halo.wars.png" becomes "halo.wars"; ".png" stays whole, since its only dot comes before the
    // first other character.
    const auto ponto = nome.rfind('.');
    if (ponto == std::string::npos || nome.find_first_not_of('.') >= ponto) return nome;
    return nome.substr(0, ponto);
}

}  // namespace

void definir_servicos_capas(ServicosCapas s) {
    std::lock_guard trava(mutex_servicos());
    servicos() = std::move(s);
}

// Returns a copy, so the caller can go on using it without the lock while another thread replaces
// the services.
ServicosCapas servicos_capas() {
    std::lock_guard trava(mutex_servicos());
    return servicos();
}

std::filesystem::path PASTA_CAPAS() { return PASTA_DADOS() / "capas"; }

std::filesystem::path PASTA_CAPAS_APP() {
    return plataforma::atual().ambiente->executavel().parent_path() / "capas";
}

// Reduces a name to a comparison key: "Pokémon™ 2" gives "pokmon2". A name with no such letters or
// digits gives an empty key.
std::string _normalizar(std::string_view nome) {
    // After lower-casing, keeping a-z and 0-9 drops ® and ™ with everything else.
    std::string r;
    for (char c : minusculas_unicode(nome))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r += c;
    return r;
}

// Looks for a known word anywhere in the lower-cased name. The folder is listed again on each
// call, so added pictures count at once; a folder that can't be listed gives "".
std::string capa_embutida(std::string_view nome) {
    const std::string n = minusculas_unicode(nome);
    const std::filesystem::path pasta = PASTA_CAPAS_APP();
    std::vector<ChaveCapa> chaves = CAPAS_APP;
    std::error_code ec;
    std::filesystem::directory_iterator it(pasta, ec);
    if (ec) return "";
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return "";
        const std::string chave = sem_extensao(plataforma::utf8(it->path().filename()));
        // Skips keys already in the list. Otherwise "lol.jpg" would also add the word "lol" and
        // match a name such as "Lollipop". It also keeps "x.jpg" and "x.png" from making two
        // entries.
        const bool conhecida =
            std::any_of(chaves.begin(), chaves.end(), [&](const ChaveCapa& c) { return c.chave == chave; });
        if (conhecida) continue;
        // "half-life.png" has the key "half-life" and is matched as "half life"; the key itself
        // keeps the hyphen, as it names the file.
        std::string palavra = chave;
        std::replace(palavra.begin(), palavra.end(), '-', ' ');
        chaves.push_back({chave, {palavra}});
    }
    for (const auto& c : chaves) {
        const bool combina = std::any_of(c.palavras.begin(), c.palavras.end(),
                                         [&](const std::string& p) { return n.find(p) != std::string::npos; });
        if (!combina) continue;
        // The first extension found wins. A matching entry without a picture does not end the
        // search: the next entries are still tried.
        for (const char* ext : {".jpg", ".jpeg", ".png", ".webp"}) {
            const auto arquivo = pasta / plataforma::caminho(c.chave + ext);
            if (std::filesystem::exists(arquivo, ec)) return plataforma::utf8(arquivo);
        }
    }
    return "";
}

std::string url_capa_steam(unsigned long long app_id, bool dupla) {
    return servicos_capas().imagens + "/steam/apps/" + std::to_string(app_id) +
           (dupla ? "/library_600x900_2x.jpg" : "/library_600x900.jpg");
}

// Matches by substring in table order, so "Rocket League Sideswipe" also gets the cover of app
// 252950.
std::string capa_steam_conhecida(std::string_view nome) {
    const std::string n = minusculas_unicode(nome);
    for (const auto& [palavra, app] : STEAM_CONHECIDOS)
        if (n.find(palavra) != std::string::npos) return url_capa_steam(app);
    return "";
}

}  // namespace backend
