/*
 * Lists and removes Store apps, with one fixed table, BLOAT, deciding what either operation may
 * touch. Listing asks PowerShell once for the current user's packages, groups them by name and
 * then walks the table, so the result follows the table's order. Removal tests each requested name
 * against the allowed characters and the table before it builds a script, and runs one script per
 * accepted name. Nothing is kept between calls, so a list taken before a removal has to be asked
 * for again.
 */
#include "turbo/debloat.hpp"

#include <algorithm>
#include <map>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"

namespace turbo {

namespace {

// The ranges are spelled out so that the answer does not depend on the locale and a byte of a
// UTF-8 sequence is refused. Wildcards such as "*" fail here too, which matters because
// Get-AppxPackage -Name would expand them. An empty name is refused, so como_dados gets at least
// one character.
bool nome_de_pacote(const std::string& nome) {
    return !nome.empty() && std::all_of(nome.begin(), nome.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

bool do_catalogo(const std::string& nome) {
    const std::string procurado = backend::minusculas_ascii(nome);
    return std::any_of(BLOAT.begin(), BLOAT.end(),
                       [&](const AppRemovivel& a) { return backend::minusculas_ascii(a.pacote) == procurado; });
}

// The name as a list of character codes that the script joins back: data that
// no character of the name can turn into script text.
std::string como_dados(const std::string& nome) {
    // Each byte becomes its decimal code: "MS" gives -join [char[]](77,83). One byte stands for
    // one character only in ASCII, which nome_de_pacote has ensured by then.
    std::string codigos;
    for (unsigned char c : nome) codigos += (codigos.empty() ? "" : ",") + std::to_string(c);
    return "-join [char[]](" + codigos + ")";
}

}  // namespace

const std::vector<AppRemovivel> BLOAT = {
    {"Microsoft.BingNews", "Notícias", true},
    {"Microsoft.BingWeather", "Clima", false},
    {"Microsoft.BingSearch", "Pesquisa do Bing", true},
    {"Microsoft.GetHelp", "Obter Ajuda", true},
    {"Microsoft.Getstarted", "Dicas", true},
    {"Microsoft.MicrosoftSolitaireCollection", "Paciência (Solitaire)", true},
    {"Microsoft.People", "Pessoas", true},
    {"Microsoft.PowerAutomateDesktop", "Power Automate", true},
    {"Microsoft.Todos", "Microsoft To Do", true},
    {"Microsoft.WindowsFeedbackHub", "Hub de Comentários", true},
    {"Microsoft.WindowsMaps", "Mapas", true},
    {"Microsoft.ZuneVideo", "Filmes e TV", true},
    {"Clipchamp.Clipchamp", "Clipchamp (editor de vídeo)", true},
    {"Microsoft.MicrosoftOfficeHub", "Microsoft 365 (Office)", true},
    {"Microsoft.549981C3F5F10", "Cortana", true},
    {"MicrosoftTeams", "Teams (pessoal)", true},
    {"MSTeams", "Teams", false},
    {"Microsoft.OutlookForWindows", "Outlook (novo)", false},
    {"Microsoft.Windows.DevHome", "Dev Home", true},
    {"MicrosoftCorporationII.MicrosoftFamily", "Family", true},
    {"Microsoft.MixedReality.Portal", "Realidade Misturada", true},
    {"Microsoft.SkypeApp", "Skype", true},
    {"Microsoft.Office.OneNote", "OneNote (antigo)", false},
    {"Microsoft.Copilot", "Copilot", false},
    {"Microsoft.Windows.Ai.Copilot.Provider", "Copilot (provedor)", false},
    {"Microsoft.3DBuilder", "3D Builder", true},
    {"Microsoft.Microsoft3DViewer", "Visualizador 3D", true},
    {"Microsoft.Wallet", "Carteira", true},
    {"Microsoft.Messaging", "Mensagens", true},
    {"Microsoft.OneConnect", "Planos móveis", true},
    {"Microsoft.Print3D", "Print 3D", true},
    {"Disney.37853FC22B2CE", "Disney+", true},
    {"SpotifyAB.SpotifyMusic", "Spotify (da loja)", false},
    {"Facebook.Facebook", "Facebook", true},
    {"BytedancePte.Ltd.TikTok", "TikTok", true},
    {"AmazonVideo.PrimeVideo", "Prime Video", false},
    {"king.com.CandyCrushSaga", "Candy Crush", true},
    {"king.com.CandyCrushSodaSaga", "Candy Crush Soda", true},
};

Json debloat_lista() {
    Json itens = Json::array();
    if (!backend::WINDOWS()) return itens;
    std::map<std::string, Json> por_nome;
    for (const auto& p : backend::powershell_json("Get-AppxPackage | Select-Object Name, PackageFullName", 60)) {
        if (!p.is_object()) continue;
        const Json nome = p.value("Name", Json());
        const std::string chave = nome.is_string() ? backend::minusculas_unicode(nome.get<std::string>()) : "";
        // The first push_back turns the new null entry into an array, so packages sharing one Name
        // are gathered together. An entry without a text Name lands under the empty key, which
        // matches no catalogue row.
        por_nome[chave].push_back(p.value("PackageFullName", Json()));
    }
    for (const auto& app : BLOAT) {
        const auto achado = por_nome.find(backend::minusculas_unicode(app.pacote));
        if (achado == por_nome.end() || achado->second.empty()) continue;
        Json item = Json::object();
        item["pacote"] = app.pacote;
        item["nome"] = app.nome;
        item["recomendado"] = app.recomendado;
        item["completos"] = achado->second;
        itens.push_back(std::move(item));
    }
    return itens;
}

Json debloat_remover(const std::vector<std::string>& pacotes) {
    Json removidos = Json::array(), falhas = Json::array();
    for (const auto& nome : pacotes) {
        if (!nome_de_pacote(nome) || !do_catalogo(nome)) {
            falhas.push_back(nome);
            continue;
        }
        // -ErrorAction Stop turns a failed removal into an error that ends the script, so that it
        // shows in the exit code the next statement sorts by. A name given twice is run and
        // reported twice.
        const std::string script =
            "$n = " + como_dados(nome) + "; Get-AppxPackage -Name $n | Remove-AppxPackage -ErrorAction Stop";
        (backend::powershell(script, 120).first == 0 ? removidos : falhas).push_back(nome);
    }
    return {{"removidos", std::move(removidos)}, {"falhas", std::move(falhas)}};
}

}  // namespace turbo
