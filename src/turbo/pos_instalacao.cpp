#include "turbo/pos_instalacao.hpp"

#include <set>

#include "backend/atualizacoes.hpp"
#include "backend/comando.hpp"
#include "backend/console.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"

namespace turbo {

const std::vector<GrupoPos> APPS_POS = {
    {"Navegadores", {{"Google.Chrome", "Google Chrome"}, {"Mozilla.Firefox", "Firefox"}, {"Brave.Brave", "Brave"}}},
    {"Jogos",
     {{"Valve.Steam", "Steam"},
      {"EpicGames.EpicGamesLauncher", "Epic Games"},
      {"ElectronicArts.EADesktop", "EA app"},
      {"Ubisoft.Connect", "Ubisoft Connect"},
      {"Blizzard.BattleNet", "Battle.net"}}},
    {"Comunicação",
     {{"Discord.Discord", "Discord"}, {"9NKSQGP7F2NH", "WhatsApp"}, {"Telegram.TelegramDesktop", "Telegram"}}},
    {"Essenciais para jogos",
     {{"Microsoft.VCRedist.2015+.x64", "Visual C++ 2015-2022"},
      {"Microsoft.DirectX", "DirectX"},
      {"Microsoft.DotNet.DesktopRuntime.8", ".NET Desktop 8"}}},
    {"Utilitários",
     {{"7zip.7zip", "7-Zip"},
      {"RARLab.WinRAR", "WinRAR"},
      {"VideoLAN.VLC", "VLC"},
      {"Notepad++.Notepad++", "Notepad++"},
      {"Microsoft.PowerToys", "PowerToys"}}},
    {"Criação", {{"OBSProject.OBSStudio", "OBS Studio"}, {"Spotify.Spotify", "Spotify"}}},
};

namespace {

constexpr double TEMPO_LISTA = 90;
constexpr const char* TITULO = "Korvana - instalando programas";

// Characters that no winget package id may hold: blanks, controls and the
// ones Windows refuses in file names. They, and the ends of the text, are
// where an id in the listing starts and stops.
bool fora_de_id(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            return false;
    }
}

// Where a language tag of a localised package ("mozilla.firefox.pt-br")
// that starts at `p` ends; `p` itself when there is none.
std::size_t depois_do_idioma(const std::string& texto, std::size_t p) {
    const auto letras = [&](std::size_t de, std::size_t minimo, std::size_t maximo) {
        std::size_t n = 0;
        while (de + n < texto.size() && n < maximo && texto[de + n] >= 'a' && texto[de + n] <= 'z') ++n;
        return n >= minimo ? n : 0;
    };
    if (p >= texto.size() || texto[p] != '.') return p;
    const auto lingua = letras(p + 1, 2, 3);
    if (!lingua || p + 1 + lingua >= texto.size() || texto[p + 1 + lingua] != '-') return p;
    const auto regiao = letras(p + 2 + lingua, 2, 2);
    return regiao ? p + 2 + lingua + regiao : p;
}

// `procurado` in `texto`, both in lower case, as a whole id, or as the id of
// one of its localised packages.
bool achar_id(const std::string& texto, const std::string& procurado) {
    if (procurado.empty()) return false;
    for (auto p = texto.find(procurado); p != std::string::npos; p = texto.find(procurado, p + 1)) {
        if (p > 0 && !fora_de_id(texto[p - 1])) continue;
        const auto fim = p + procurado.size();
        for (const auto f : {fim, depois_do_idioma(texto, fim)})
            if (f == texto.size() || fora_de_id(texto[f])) return true;
    }
    return false;
}

}  // namespace

bool _id_na_lista(const std::string& listagem, const std::string& id) {
    return achar_id(backend::minusculas_unicode(listagem), backend::minusculas_unicode(id));
}

Json pos_lista() {
    std::string listagem;
    if (backend::WINDOWS() && backend::winget_disponivel()) {
        auto [codigo, saida] = backend::rodar(
            {"winget", "list", "--accept-source-agreements", "--disable-interactivity"}, TEMPO_LISTA, "utf-8");
        // Any exit code still lists; a winget that did not start or ran out of
        // time printed nothing, and its error text must mark nothing.
        if (codigo != -1) listagem = std::move(saida);
    }
    const std::string baixa = backend::minusculas_unicode(listagem);

    Json grupos = Json::array();
    for (const auto& g : APPS_POS) {
        Json apps = Json::array();
        for (const auto& a : g.apps)
            apps.push_back({{"id", a.id}, {"nome", a.nome}, {"instalado", achar_id(baixa, backend::minusculas_unicode(a.id))}});
        grupos.push_back({{"grupo", g.grupo}, {"apps", std::move(apps)}});
    }
    const bool winget = backend::winget_disponivel();
    return {{"winget", winget}, {"grupos", std::move(grupos)}};
}

bool pos_instalar(const Json& ids) {
    std::set<std::string> catalogo;
    for (const auto& g : APPS_POS)
        for (const auto& a : g.apps) catalogo.insert(a.id);

    // Only catalogue ids reach the command line; cmd sees nothing else of the page's.
    std::string comando;
    if (ids.is_array())
        for (const auto& id : ids) {
            if (!id.is_string() || !catalogo.contains(id.get<std::string>())) continue;
            const auto& s = id.get_ref<const std::string&>();
            if (!comando.empty()) comando += " & ";
            comando += "echo. & echo === " + s + " === & winget install --id \"" + s +
                       "\" -e --silent --accept-package-agreements --accept-source-agreements";
        }
    if (comando.empty()) return false;
    return backend::abrir_console(comando, TITULO);
}

}  // namespace turbo
