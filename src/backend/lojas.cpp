#include "backend/lojas.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <cctype>
#include <system_error>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "backend/varredura.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/registro.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> conteudo_de(const fs::path& arquivo) { return plataforma::atual().ambiente->ler_arquivo(arquivo); }

// Well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF),
// checked without decoding: launcher files are mostly ASCII.
bool utf8_valido(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* fim = p + s.size();
    while (p < fim) {
        // Eight ASCII bytes at a time.
        if (fim - p >= 8) {
            std::uint64_t bloco;
            std::memcpy(&bloco, p, 8);
            if ((bloco & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int n;
        std::uint32_t c;
        if ((*p & 0xE0) == 0xC0) n = 1, c = *p & 0x1F;
        else if ((*p & 0xF0) == 0xE0) n = 2, c = *p & 0x0F;
        else if ((*p & 0xF8) == 0xF0) n = 3, c = *p & 0x07;
        else return false;
        if (fim - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        static constexpr std::uint32_t MINIMO[] = {0, 0x80, 0x800, 0x10000};
        if (c < MINIMO[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        p += n + 1;
    }
    return true;
}

// Launcher files are UTF-8; bytes that do not decode are dropped.
std::optional<std::string> ler_texto(const fs::path& arquivo) {
    auto bytes = conteudo_de(arquivo);
    if (!bytes) return std::nullopt;
    if (utf8_valido(*bytes)) return bytes;
    return decodificar(*bytes, "utf-8");
}

bool existe(const fs::path& p) {
    std::error_code e;
    return fs::exists(p, e);
}

char minuscula_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool termina_com_sem_caixa(const std::string& s, const std::string& fim) {
    if (s.size() < fim.size()) return false;
    return std::equal(fim.begin(), fim.end(), s.end() - static_cast<long>(fim.size()),
                      [](char a, char b) { return minuscula_ascii(a) == minuscula_ascii(b); });
}

bool comeca_com_sem_caixa(const std::string& s, const std::string& inicio) {
    if (s.size() < inicio.size()) return false;
    return std::equal(inicio.begin(), inicio.end(), s.begin(),
                      [](char a, char b) { return minuscula_ascii(a) == minuscula_ascii(b); });
}

// The files of a folder (not its subfolders) whose names begin and end as
// given, any letter case, as Windows matches "prefix*suffix".
std::vector<fs::path> arquivos(const fs::path& pasta, const std::string& inicio, const std::string& fim) {
    std::vector<fs::path> achados;
    std::error_code e;
    fs::directory_iterator it(pasta, e), final;
    for (; !e && it != final; it.increment(e)) {
        const std::string nome = plataforma::utf8(it->path().filename());
        if (nome.size() >= inicio.size() + fim.size() && comeca_com_sem_caixa(nome, inicio) &&
            termina_com_sem_caixa(nome, fim))
            achados.push_back(it->path());
    }
    return achados;
}

// Percent-encodes all but the characters that a URI never needs escaped.
std::string codificar_uri(const std::string& s) {
    std::string r;
    for (const unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += "0123456789ABCDEF"[c >> 4];
            r += "0123456789ABCDEF"[c & 15];
        }
    }
    return r;
}

// Built key by key: an initializer list would copy every value once more.
Json registro_jogo(std::string id, std::string nome, const char* loja, std::string abrir) {
    Json j(Json::value_t::object);
    j["id"] = std::move(id);
    j["nome"] = std::move(nome);
    j["loja"] = loja;
    j["abrir"] = std::move(abrir);
    return j;
}

}  // namespace

std::string _juntar_windows(const std::string& a, const std::string& b) {
    const bool b_absoluto = (!b.empty() && (b[0] == '\\' || b[0] == '/')) ||
                            (b.size() >= 2 && b[1] == ':' && std::isalpha(static_cast<unsigned char>(b[0])));
    if (a.empty() || b_absoluto) return b;
    if (a.back() == '\\' || a.back() == '/') return a + b;
    return a + "\\" + b;
}

std::string _programdata() {
    return plataforma::atual().ambiente->variavel("ProgramData").value_or("C:\\ProgramData");
}

// ---- Steam ----

namespace {

// "chave" <white space> "valor", for any of `chaves` (letter case ignored):
// scanned by hand, as the manifests of a large library are read on every
// listing. Matches are taken left to right, each past the previous one;
// `achou(i, valor)` gets the index of the key and returns false to stop.
template <typename F>
void varrer_vdf(const std::string& texto, std::initializer_list<std::string_view> chaves, F&& achou) {
    const std::size_t n = texto.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t aspas = texto.find('"', i);
        if (aspas == std::string::npos) return;
        i = aspas + 1;
        std::size_t indice = 0;
        for (const std::string_view chave : chaves) {
            const std::size_t k = chave.size();
            std::size_t j = aspas + 1;
            if (j + k < n && texto[j + k] == '"' &&
                std::equal(chave.begin(), chave.end(), texto.begin() + static_cast<long>(j),
                           [](char a, char b) { return minuscula_ascii(a) == minuscula_ascii(b); })) {
                j += k + 1;
                const std::size_t brancos = j;
                while (j < n && branco(texto[j])) ++j;
                if (j > brancos && j < n && texto[j] == '"') {
                    const std::size_t fim = texto.find('"', j + 1);
                    if (fim != std::string::npos) {
                        if (!achou(indice, texto.substr(j + 1, fim - j - 1))) return;
                        i = fim + 1;
                        break;
                    }
                }
            }
            ++indice;
        }
    }
}

}  // namespace

std::vector<std::string> _vdf_valores(const std::string& texto, const std::string& chave) {
    std::vector<std::string> valores;
    varrer_vdf(texto, {chave}, [&](std::size_t, std::string v) {
        valores.push_back(std::move(v));
        return true;
    });
    return valores;
}

std::optional<std::string> _steam_pasta() {
    auto* reg = plataforma::atual().registro;
    if (!reg) return std::nullopt;
    const struct {
        plataforma::Raiz raiz;
        const char* chave;
        const char* valor;
    } locais[] = {{plataforma::Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath"},
                  {plataforma::Raiz::maquina, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"}};
    for (const auto& l : locais) {
        try {
            const auto v = reg->ler(l.raiz, l.chave, l.valor);
            if (!v) continue;
            if (const auto* s = std::get_if<std::string>(&v->dados)) return *s;
            return std::string();  // read, but no folder in it
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

namespace {
std::string pasta_normalizada(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    while (p.size() > 1 && p.back() == '\\') p.pop_back();
    return minusculas_unicode(p);
}

bool so_digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text values of the keys made of digits ("1", "2", ...) right inside
// the file's outer block, in file order, whatever numbers are missing: the
// older library file's list. Keys and values are read in pairs, so that a
// value made of digits is never taken for a key.
std::vector<std::string> valores_numerados(const std::string& texto) {
    std::vector<std::string> valores;
    std::optional<std::string> chave;  // a key read, its value not yet
    int profundidade = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '{' || c == '}') {
            profundidade += c == '{' ? 1 : -1;
            chave.reset();
        } else if (c == '"') {
            const std::size_t fim = texto.find('"', i + 1);
            if (fim == std::string::npos) break;
            std::string token = texto.substr(i + 1, fim - i - 1);
            i = fim;
            if (!chave) {
                chave = std::move(token);
                continue;
            }
            if (profundidade == 1 && so_digitos(*chave)) valores.push_back(std::move(token));
            chave.reset();
        }
    }
    return valores;
}
}  // namespace

std::vector<std::string> _steam_bibliotecas(const std::string& steam) {
    std::vector<std::string> libs = {steam};
    std::vector<std::string> vistas = {pasta_normalizada(steam)};
    const auto texto = ler_texto(plataforma::caminho(steam) / "steamapps" / "libraryfolders.vdf");
    if (!texto) return libs;
    std::vector<std::string> caminhos = _vdf_valores(*texto, "path");
    // The older shape of the file names each library under a number of its
    // own ("1", "2", ...) instead of in a block with a "path" key; a library
    // removed leaves its number out.
    if (caminhos.empty()) caminhos = valores_numerados(*texto);
    for (std::string p : caminhos) {
        for (std::size_t at = p.find("\\\\"); at != std::string::npos; at = p.find("\\\\", at + 1)) p.replace(at, 2, "\\");
        std::string chave = pasta_normalizada(p);
        if (std::find(vistas.begin(), vistas.end(), chave) != vistas.end()) continue;
        vistas.push_back(std::move(chave));
        libs.push_back(std::move(p));
    }
    return libs;
}

std::vector<fs::path> _steam_manifestos(const std::string& biblioteca) {
    return arquivos(plataforma::caminho(biblioteca) / "steamapps", "appmanifest_", ".acf");
}

std::optional<ManifestoSteam> _ler_manifesto_steam(const fs::path& arquivo) {
    const auto texto = ler_texto(arquivo);
    if (!texto) return std::nullopt;
    ManifestoSteam m;
    bool achados[3] = {false, false, false};
    std::string* campos[3] = {&m.appid, &m.nome, &m.installdir};
    varrer_vdf(*texto, {"appid", "name", "installdir"}, [&](std::size_t i, std::string v) {
        if (!achados[i]) *campos[i] = std::move(v), achados[i] = true;
        return !(achados[0] && achados[1] && achados[2]);
    });
    return m;
}

bool _appid_valido(const std::string& appid) {
    return !appid.empty() && appid.size() <= 20 &&
           std::all_of(appid.begin(), appid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool _installdir_valido(const std::string& d) {
    if (d.empty() || d == "." || d == "..") return false;
    return d.find_first_of("\\/:") == std::string::npos && d.find('\0') == std::string::npos;
}

Json jogos_steam() {
    Json lista = Json::array();
    const auto steam = _steam_pasta();
    if (!steam || steam->empty() || !existe(plataforma::caminho(*steam))) return lista;
    // The cover cache is listed once rather than probed twice per game; names
    // are compared in lower case, as Windows compares them.
    const fs::path cache = plataforma::caminho(*steam) / "appcache" / "librarycache";
    std::set<std::string> no_cache;
    {
        std::error_code e;
        fs::directory_iterator it(cache, e), final;
        for (; !e && it != final; it.increment(e)) no_cache.insert(minusculas_unicode(plataforma::utf8(it->path().filename())));
    }

    for (const auto& lib : _steam_bibliotecas(*steam)) {
        for (const auto& arquivo : _steam_manifestos(lib)) {
            const auto m = _ler_manifesto_steam(arquivo);
            // Only digits go on into the launch URI, the cover URL and the cache paths.
            if (!m || !_appid_valido(m->appid) || m->appid == "228980") continue;
            const std::string minusculo = minusculas_unicode(m->nome);
            if (minusculo.find("redistributable") != std::string::npos || minusculo.find("proton") != std::string::npos)
                continue;
            std::string capa_local;
            if (no_cache.count(m->appid + "_library_600x900.jpg"))
                capa_local = plataforma::utf8(cache / (m->appid + "_library_600x900.jpg"));
            else if (no_cache.count(m->appid) && existe(cache / m->appid / "library_600x900.jpg"))
                capa_local = plataforma::utf8(cache / m->appid / "library_600x900.jpg");
            Json jogo = registro_jogo("steam-" + m->appid, m->nome, "Steam", "steam://rungameid/" + m->appid);
            jogo["capa"] = std::string("https://") + STEAM_IMAGENS + "/steam/apps/" + m->appid + "/library_600x900_2x.jpg";
            jogo["capa_local"] = std::move(capa_local);
            lista.push_back(std::move(jogo));
        }
    }
    return lista;
}

// ---- Epic ----

namespace {

// An Epic app name as the launcher makes them: letters, digits and a few marks.
bool app_epic_valido(const std::string& app) {
    return !app.empty() && app.size() <= 256 && std::all_of(app.begin(), app.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~' || c == ':';
    });
}

std::string texto_ou(const Json& obj, const char* chave, const std::string& padrao) {
    const auto it = obj.find(chave);
    if (it == obj.end()) return padrao;
    return it->get<std::string>();  // a value of another type is a malformed manifest
}

std::optional<Json> jogo_epic(const fs::path& arquivo) {
    const auto bytes = conteudo_de(arquivo);
    if (!bytes || !utf8_valido(*bytes)) return std::nullopt;
    // A byte-order mark is not JSON text: such a file is not a manifest the launcher wrote.
    if (bytes->rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
    const Json m = plataforma::ler_json_externo(*bytes);
    if (!m.is_object()) return std::nullopt;
    try {
        bool jogo = true;
        if (const auto cat = m.find("AppCategories"); cat != m.end()) {
            if (!cat->is_array()) return std::nullopt;
            jogo = false;
            for (const auto& c : *cat) jogo = jogo || minusculas_unicode(c.get<std::string>()) == "games";
        }
        if (!jogo) return std::nullopt;
        const std::string ns = texto_ou(m, "CatalogNamespace", "");
        const std::string cat = texto_ou(m, "CatalogItemId", "");
        const std::string app = texto_ou(m, "AppName", "");
        if (!app_epic_valido(app)) return std::nullopt;
        Json r = registro_jogo("epic-" + app, texto_ou(m, "DisplayName", app), "Epic",
                               std::string(EPIC_ESQUEMA) + "://apps/" + codificar_uri(ns) + "%3A" + codificar_uri(cat) +
                                   "%3A" + codificar_uri(app) + "?action=launch&silent=true");
        r["capa"] = "";
        r["capa_local"] = "";
        r["icone_exe"] = _juntar_windows(texto_ou(m, "InstallLocation", ""), texto_ou(m, "LaunchExecutable", ""));
        return r;
    } catch (const Json::exception&) {
        return std::nullopt;  // a key of the wrong type: this one manifest is passed over
    }
}

}  // namespace

Json jogos_epic() {
    Json lista = Json::array();
    const fs::path pasta = plataforma::caminho(_programdata()) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    for (const auto& arquivo : arquivos(pasta, "", ".item"))
        if (auto jogo = jogo_epic(arquivo)) lista.push_back(std::move(*jogo));
    return lista;
}

// ---- Riot ----

namespace {

struct ProdutoRiot {
    const char* produto;
    const char* nome;
    const char* exe;
};
constexpr ProdutoRiot PRODUTOS_RIOT[] = {
    {"valorant", "VALORANT", "VALORANT.exe"},
    {"league_of_legends", "League of Legends", "LeagueClient.exe"},
};

// The client named in the install file, when it is an absolute path to an
// existing RiotClientServices.exe; anything else would start another program.
std::string cliente_riot(const fs::path& base) {
    const auto bytes = conteudo_de(base / "RiotClientInstalls.json");
    if (!bytes || !utf8_valido(*bytes)) return {};
    const Json j = plataforma::ler_json_externo(*bytes);
    if (!j.is_object()) return {};
    std::string cliente;
    for (const char* chave : {"rc_default", "rc_live"}) {
        const auto it = j.find(chave);
        if (it == j.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
        if (it->is_string()) cliente = it->get<std::string>();
        break;
    }
    if (cliente.empty()) return {};
    const fs::path p = plataforma::caminho(cliente);
    const std::string arquivo = cliente.substr(cliente.find_last_of("\\/") == std::string::npos ? 0 : cliente.find_last_of("\\/") + 1);
    std::error_code e;
    if (!p.is_absolute() || minusculas_unicode(arquivo) != "riotclientservices.exe" || !fs::is_regular_file(p, e))
        return {};
    return cliente;
}

std::string pasta_instalacao_riot(const fs::path& meta, const std::string& produto) {
    const auto texto = conteudo_de(meta / (produto + ".live.product_settings.yaml"));
    if (!texto || !utf8_valido(*texto)) return {};
    return _riot_pasta_instalacao(*texto);
}

}  // namespace

std::string _riot_pasta_instalacao(std::string_view texto) {
    static constexpr std::string_view CHAVE = "product_install_full_path:";
    // A value runs to a quote or a line end.
    const auto livre = [](char c) { return c != '"' && c != '\r' && c != '\n'; };
    const auto valor = [&](std::size_t inicio) {
        std::size_t fim = inicio;
        while (fim < texto.size() && livre(texto[fim])) ++fim;
        return aparar(texto.substr(inicio, fim - inicio));
    };
    for (auto k = texto.find(CHAVE); k != std::string_view::npos; k = texto.find(CHAVE, k + 1)) {
        const std::size_t depois = k + CHAVE.size();
        const std::size_t p = pular_brancos(texto, depois);
        // The value, after an opening quote when there is one.
        if (p + 1 < texto.size() && texto[p] == '"' && livre(texto[p + 1])) return valor(p + 1);
        if (p < texto.size() && livre(texto[p])) return valor(p);
        // An empty value: a blank before it still counts as the value (empty
        // once trimmed); with only line ends after the key, a later key counts.
        for (std::size_t i = depois; i < p; ++i)
            if (livre(texto[i])) return {};
    }
    return {};
}

Json jogos_riot() {
    Json lista = Json::array();
    const fs::path base = plataforma::caminho(_programdata()) / "Riot Games";
    const std::string cliente = cliente_riot(base);
    if (cliente.empty()) return lista;
    for (const auto& p : PRODUTOS_RIOT) {
        const fs::path meta = base / "Metadata" / (std::string(p.produto) + ".live");
        if (!existe(meta)) continue;
        const std::string pasta = pasta_instalacao_riot(meta, p.produto);
        const std::string lancar = std::string("--launch-product=") + p.produto;
        Json r = registro_jogo(std::string("riot-") + p.produto, p.nome, "Riot",
                               "\"" + cliente + "\" " + lancar + " --launch-patchline=live");
        r["exe"] = cliente;
        r["args"] = Json::array({lancar, "--launch-patchline=live"});
        r["capa"] = "";
        r["capa_local"] = "";
        r["icone_exe"] = pasta.empty() ? std::string() : _juntar_windows(pasta, p.exe);
        lista.push_back(std::move(r));
    }
    return lista;
}

}  // namespace backend
