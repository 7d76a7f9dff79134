/*
 * Lists the programs Windows starts at sign-in and switches them through their approval values.
 * inicializacao reads two Run keys and the Startup folder, pairs each entry with the approval
 * value of the same name, and returns sorted records. The chave and aprov fields of a record are
 * what alternar_inicio takes back to choose the registry root and the approval key to write. The
 * state sits in the first byte of that value, which aprovacao writes and _ligado reads, so these
 * two must agree.
 */
#include "backend/inicializacao.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "backend/aparar.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {

using plataforma::Raiz;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;

constexpr const char* BRANCOS = " \t\n\r\f\v";

// The last component by Windows rules: after a drive prefix and the last slash of either kind.
std::string ultimo_componente(std::string caminho) {
    // "C:x.exe" has no slash, so dropping the drive prefix is what leaves "x.exe"; "C:\Apps\x.exe"
    // would reach the same result by its last slash.
    if (caminho.size() >= 2 && caminho[1] == ':') caminho.erase(0, 2);
    const auto barra = caminho.find_last_of("\\/");
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// Tests whether the first `fim` characters of `s` end in ".exe" in any ASCII case, without
// building a substring for each position tried. `fim` must not exceed the length of `s`.
bool termina_em_exe(const std::string& s, size_t fim) {
    static constexpr std::string_view EXE = ".exe";
    if (fim < EXE.size() + 1) return false;  // at least one character before ".exe"
    for (size_t k = 0; k < EXE.size(); ++k) {
        char c = s[fim - EXE.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != EXE[k]) return false;
    }
    return true;
}

// Run data as text: strings exactly as stored; other kinds in a readable form.
std::string texto_de(const ValorRegistro& v) {
    // Numbers come out in decimal and bytes as two hex digits each, so 1 and 255 give "01ff". The
    // last branch takes every remaining kind and joins its parts with spaces; a kind added to the
    // variant lands there unless it gets a branch of its own.
    return std::visit(
        [](const auto& d) -> std::string {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return d;
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return std::to_string(d);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                static constexpr char HEX[] = "0123456789abcdef";
                std::string s;
                for (auto b : d) s += {HEX[b >> 4], HEX[b & 15]};
                return s;
            } else {
                std::string s;
                for (const auto& parte : d) s += (s.empty() ? "" : " ") + parte;
                return s;
            }
        },
        v.dados);
}

std::filesystem::path pasta_inicializar() {
    const auto appdata = plataforma::atual().ambiente->variavel("APPDATA");
    return plataforma::caminho(appdata.value_or("")) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
}

// Run entries and folder entries are both built here, which keeps their fields the same.
Json item(const std::string& nome, const std::string& cmd, const std::string& exe, const char* origem,
          const char* chave, const char* aprov, bool ligado) {
    Json i = Json::object();
    i["nome"] = nome;
    i["cmd"] = cmd;
    i["exe"] = exe;
    i["origem"] = origem;
    i["chave"] = chave;
    i["aprov"] = aprov;
    i["ligado"] = ligado;
    return i;
}

// 12 bytes: 02 and zeros for on; 03 00 00 00 and the seconds since 1970,
// little-endian, for off (the form Explorer itself writes).
std::vector<std::uint8_t> aprovacao(bool ligar) {
    std::vector<std::uint8_t> dados(12, 0);
    if (ligar) {
        dados[0] = 0x02;
        return dados;
    }
    dados[0] = 0x03;
    const auto segundos = static_cast<std::uint64_t>(plataforma::atual().relogio->agora());
    // Byte k of the time goes to position 4 + k, lowest first: 0x65000000 fills positions 4 to 7
    // with 00 00 00 65 and leaves the last four at zero.
    for (int k = 0; k < 8; ++k) dados[4 + k] = static_cast<std::uint8_t>(segundos >> (8 * k));
    return dados;
}

}  // namespace

// A key that cannot be read looks the same as an empty one, so with no approval values every item
// counts as on.
ValoresChave _valores(Raiz raiz, const std::string& caminho) {
    auto* registro = plataforma::atual().registro;
    if (!registro) return {};
    return registro->valores(raiz, caminho).value_or(ValoresChave{});
}

bool _ligado(const ValoresChave& aprovados, const std::string& nome) {
    const auto achado = std::find_if(aprovados.begin(), aprovados.end(), [&](const auto& p) { return p.first == nome; });
    if (achado == aprovados.end() || achado->second.tipo != TipoRegistro::binario) return true;
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&achado->second.dados);
    if (!bytes || bytes->empty()) return true;
    // This byte alone decides: a value starting with 03 is off whatever time follows it, and one
    // starting with 02 is on.
    const auto primeiro = bytes->front();
    return primeiro == 0 || primeiro == 2 || primeiro == 6;
}

// A quoted command yields what stands between its first two quotes, so blanks in the path survive:
// "C:\My Apps\a.exe" /min gives a.exe. With nothing between the quotes, or no closing one, the
// search for ".exe" below is used instead.
std::string _nome_exe(const std::string& cmd) {
    const std::string s = aparar(cmd);
    if (s.size() >= 3 && s[0] == '"') {
        const auto fecha = s.find('"', 1);
        if (fecha != std::string::npos && fecha > 1) return ultimo_componente(s.substr(1, fecha - 1));
    }
    // The first run of non-blank characters, cut after its last ".exe".
    const size_t fim_run = std::min(s.find_first_of(BRANCOS), s.size());
    // Going backwards meets the last ".exe" first: "a.exe.bak" is cut to "a.exe". When the text
    // has no blank, the minimum above turns npos into the full length.
    for (size_t fim = fim_run; fim > 0; --fim)
        if (termina_em_exe(s, fim)) return ultimo_componente(s.substr(0, fim));
    return "";
}

Json inicializacao() {
    Json itens = Json::array();
    if (!plataforma::atual().registro) return itens;

    struct Origem {
        Raiz raiz;
        const char* origem;
        const char* chave;
    };
    // Each Run key is paired with the approval key under the same root, and chave records that
    // root so that a later switch is written where the state is read here.
    for (const Origem& o : {Origem{Raiz::usuario_atual, "Usuário", "hkcu"}, Origem{Raiz::maquina, "Todos (admin)", "hklm"}}) {
        const auto aprovados = _valores(o.raiz, APROV_RUN);
        for (const auto& [nome, valor] : _valores(o.raiz, RUN)) {
            const std::string cmd = texto_de(valor);
            itens.push_back(item(nome, cmd, _nome_exe(cmd), o.origem, o.chave, "run", _ligado(aprovados, nome)));
        }
    }

    const auto pasta = pasta_inicializar();
    // With an error code, exists reports a folder it cannot check as absent instead of throwing.
    std::error_code nao_existe;
    if (std::filesystem::exists(pasta, nao_existe)) {
        // Folder approvals are read under the current user, which matches the "hkcu" put in these
        // records.
        const auto aprovados = _valores(Raiz::usuario_atual, APROV_PASTA);
        for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
            const std::string nome = plataforma::utf8(entrada.path().filename());
            // Explorer keeps a folder's display settings in this file; it is not a startup
            // program.
            if (minusculas_unicode(nome) == "desktop.ini") continue;
            // The file name, extension included, serves as the name, as the exe and as the name of
            // the approval value.
            itens.push_back(item(nome, plataforma::utf8(pasta / entrada.path().filename()), nome, "Pasta Inicializar",
                                 "hkcu", "pasta", _ligado(aprovados, nome)));
        }
    }

    // Keys are computed once per item rather than in each comparison. The sort is stable, so items
    // with equal keys stay in reading order: current user, machine, folder.
    std::vector<std::pair<std::string, Json>> ordenados;
    for (auto& i : itens) ordenados.emplace_back(minusculas_unicode(i["nome"].get<std::string>()), std::move(i));
    std::stable_sort(ordenados.begin(), ordenados.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Json resultado = Json::array();
    for (auto& [_, i] : ordenados) resultado.push_back(std::move(i));
    return resultado;
}

Json alternar_inicio(const std::string& nome, const std::string& chave, const std::string& aprov, bool ligar) {
    // Both words are checked first because the choices further down test one value each: any other
    // chave would be taken as the machine root, and any other aprov as the folder key.
    if (chave != "hkcu" && chave != "hklm")
        return {{"ok", false}, {"erro", "Origem do item de inicialização desconhecida: \"" + chave + "\"."}};
    if (aprov != "run" && aprov != "pasta")
        return {{"ok", false}, {"erro", "Tipo de item de inicialização desconhecido: \"" + aprov + "\"."}};
    auto* registro = plataforma::atual().registro;
    if (!registro) return {{"ok", false}, {"erro", "O registro do Windows não está disponível."}};

    const Raiz raiz = chave == "hkcu" ? Raiz::usuario_atual : Raiz::maquina;
    const char* caminho = aprov == "run" ? APROV_RUN : APROV_PASTA;
    try {
        registro->gravar(raiz, caminho, nome, ValorRegistro::binario(aprovacao(ligar)));
    } catch (const plataforma::ErroSistema& e) {
        if (e.acesso_negado()) return {{"ok", false}, {"erro", "admin"}};
        return {{"ok", false}, {"erro", e.what()}};
    }
    return {{"ok", true}};
}

}  // namespace backend
