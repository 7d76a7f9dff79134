#include "turbo/presentmon.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

namespace turbo {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view PREFIXO = "PresentMon-";
constexpr std::string_view SUFIXO = "-x64.exe";

// The version part of a release's x64 build name, PresentMon-<version>-x64.exe
// exactly as the releases write it; nullopt for any other name.
std::optional<std::string> versao_do_nome(const std::string& nome) {
    if (nome.size() <= PREFIXO.size() + SUFIXO.size() || !nome.starts_with(PREFIXO) || !nome.ends_with(SUFIXO))
        return std::nullopt;
    std::string versao = nome.substr(PREFIXO.size(), nome.size() - PREFIXO.size() - SUFIXO.size());
    for (char c : versao)
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return versao;
}

// A copy of the tool in PASTA_BIN: any "PresentMon*.exe", letter case aside.
bool copia_presentmon(const std::string& nome) {
    const std::string n = backend::minusculas_ascii(nome);
    return n.size() >= 14 && n.starts_with("presentmon") && n.ends_with(".exe");
}

// The version a copy's name carries: its first run of digits and points that
// holds a point ("2.3.0" in PresentMon-2.3.0-x64.exe, "1.5.2" in
// PresentMon64-1.5.2.exe); empty, ordered before any, when there is none.
std::string versao_da_copia(const std::string& nome) {
    const std::string meio = nome.substr(10, nome.size() - 14);
    for (std::size_t i = 0; i < meio.size();) {
        if (!std::isdigit(static_cast<unsigned char>(meio[i]))) {
            ++i;
            continue;
        }
        std::size_t fim = i;
        while (fim < meio.size() && (std::isdigit(static_cast<unsigned char>(meio[fim])) || meio[fim] == '.')) ++fim;
        const std::string run = meio.substr(i, fim - i);
        if (run.find('.') != std::string::npos) return run;
        i = fim;
    }
    return "";
}

std::vector<unsigned long long> numeros(const std::string& versao) {
    std::vector<unsigned long long> partes;
    unsigned long long atual = 0;
    bool algum = false;
    for (char c : versao) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Absurdly long numbers saturate rather than wrap.
            atual = atual > 1'000'000'000'000ULL ? atual : atual * 10 + static_cast<unsigned>(c - '0');
            algum = true;
        } else if (c == '.') {
            partes.push_back(atual);
            atual = 0;
            algum = false;
        }
    }
    if (algum || !partes.empty()) partes.push_back(atual);
    return partes;
}

// ---- download ----

constexpr const char* CAMINHO_LANCAMENTO = "/repos/GameTechDev/PresentMon/releases/latest";
constexpr const char* AGENTE = "Korvana";
// A release answer is a few KiB and the tool a few MiB: anything far beyond
// is not what was asked for.
constexpr std::uint64_t LIMITE_LANCAMENTO = 4u << 20;
constexpr std::uint64_t LIMITE_FERRAMENTA = 64u << 20;
constexpr std::size_t BLOCO = 64 * 1024;
constexpr const char* FORMATO = "A resposta do serviço de versões do PresentMon não tem o formato esperado.";

std::mutex& mutex_fonte() {
    static std::mutex m;
    return m;
}

FontePresentmon& fonte() {
    static FontePresentmon f;
    return f;
}

// A failure the user is told about by the one word naming its kind.
struct FalhaBaixar {
    std::string tipo;
};

plataforma::PedidoHttp pedido(std::string url, plataforma::CabecalhosHttp cabecalhos, const FontePresentmon& f,
                              std::chrono::milliseconds tempo, std::uint64_t limite) {
    plataforma::PedidoHttp p;
    p.url = std::move(url);
    p.cabecalhos = std::move(cabecalhos);
    p.tempo_conexao = tempo;  // both bound each wait, never the whole transfer
    p.tempo_espera = tempo;
    p.limite_corpo = limite;
    p.ca_pem = f.ca_pem;
    return p;
}

bool sucesso(int status) { return status >= 200 && status <= 299; }

Json ler_lancamento(const FontePresentmon& f) {
    const auto r = plataforma::atual().http->pedir(
        pedido(f.api + CAMINHO_LANCAMENTO, {{"User-Agent", AGENTE}, {"Accept", "application/vnd.github+json"}}, f, 15s,
               LIMITE_LANCAMENTO));
    if (!sucesso(r.status)) throw FalhaBaixar{"StatusHttp"};
    if (!backend::codigos_utf8(r.corpo)) throw FalhaBaixar{"UTF8Invalido"};
    Json j = plataforma::ler_json_externo(r.corpo);
    if (j.is_discarded()) throw FalhaBaixar{"JSONInvalido"};
    if (!j.is_object()) throw std::runtime_error(FORMATO);
    return j;
}

// The first asset that is the x64 build, or none.
const Json* build_x64(const Json& lancamento) {
    const auto assets = lancamento.find("assets");
    if (assets == lancamento.end()) return nullptr;
    if (!assets->is_array()) throw std::runtime_error(FORMATO);
    for (const Json& a : *assets) {
        if (!a.is_object()) throw std::runtime_error(FORMATO);
        const auto nome = a.find("name");
        if (nome != a.end() && !nome->is_string()) throw std::runtime_error(FORMATO);
        // The exact name keeps any path out of the target: digits and points only.
        if (nome != a.end() && versao_do_nome(nome->get<std::string>())) return &a;
    }
    return nullptr;
}

// The file runs elevated later, so it is fetched over https only (a release
// service reached over loopback http, as in tests, may point at loopback).
bool endereco_aceito(const Json& url, const FontePresentmon& f) {
    if (!url.is_string()) return false;
    const auto u = plataforma::analisar_url(url.get<std::string>());
    const auto base = plataforma::analisar_url(f.api);
    return u && (u->esquema == "https" || (base && base->esquema == u->esquema));
}

// Streams the body to `temporario`, block by block, never holding it whole.
void gravar_resposta(plataforma::RespostaHttp& r, const std::filesystem::path& temporario) {
    std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
    if (!saida) throw FalhaBaixar{"ErroDeArquivo"};
    std::vector<char> bloco(BLOCO);
    while (const std::size_t n = r.ler(bloco.data(), bloco.size()))
        if (!saida.write(bloco.data(), static_cast<std::streamsize>(n))) throw FalhaBaixar{"ErroDeArquivo"};
    saida.close();
    if (!saida) throw FalhaBaixar{"ErroDeArquivo"};
}

// Two downloads of one version would write one temporary file.
std::mutex& mutex_download() {
    static std::mutex m;
    return m;
}

Json falha(const std::string& tipo) {
    return {{"ok", false}, {"erro", "Não consegui baixar o PresentMon (" + tipo + ")."}};
}

}  // namespace

std::filesystem::path PASTA_BIN() { return backend::PASTA_DADOS() / "bin"; }

int comparar_versoes(const std::string& a, const std::string& b) {
    const auto x = numeros(a), y = numeros(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const auto u = i < x.size() ? x[i] : 0, v = i < y.size() ? y[i] : 0;
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

std::string presentmon_caminho() {
    std::error_code erro;
    std::filesystem::directory_iterator it(PASTA_BIN(), erro);
    if (erro) return "";
    std::optional<std::pair<std::string, std::filesystem::path>> melhor;  // (version, path)
    for (; it != std::filesystem::directory_iterator(); it.increment(erro)) {
        if (erro) break;
        const std::string nome = plataforma::utf8(it->path().filename());
        if (!copia_presentmon(nome) || !it->is_regular_file(erro)) continue;
        const std::string versao = versao_da_copia(nome);
        // Equal versions (or none) fall back to plain name order.
        const int ordem = melhor ? comparar_versoes(versao, melhor->first) : 1;
        if (ordem > 0 || (ordem == 0 && it->path() > melhor->second)) melhor.emplace(versao, it->path());
    }
    return melhor ? plataforma::utf8(melhor->second) : "";
}

void definir_fonte_presentmon(FontePresentmon f) {
    std::lock_guard trava(mutex_fonte());
    fonte() = std::move(f);
}

FontePresentmon fonte_presentmon() {
    std::lock_guard trava(mutex_fonte());
    return fonte();
}

Json baixar_presentmon() {
    const auto pasta = PASTA_BIN();
    std::filesystem::create_directories(pasta);
    const FontePresentmon f = fonte_presentmon();
    try {
        const Json lancamento = ler_lancamento(f);
        const Json* asset = build_x64(lancamento);
        if (!asset) throw FalhaBaixar{"SemVersaoX64"};
        const auto url = asset->find("browser_download_url");
        if (url == asset->end()) throw std::runtime_error(FORMATO);
        if (!endereco_aceito(*url, f)) throw FalhaBaixar{"URLInvalida"};

        const auto alvo = pasta / plataforma::caminho((*asset)["name"].get<std::string>());
        auto temporario = alvo;
        temporario += ".tmp";
        std::lock_guard trava(mutex_download());
        auto r = plataforma::atual().http->abrir(
            pedido(url->get<std::string>(), {{"User-Agent", AGENTE}}, f, 120s, LIMITE_FERRAMENTA));
        if (!sucesso(r->status())) throw FalhaBaixar{"StatusHttp"};
        // From here on a failure takes the temporary file away: only a
        // checked, whole copy ever stays in the folder.
        struct Apagar {
            const std::filesystem::path& arquivo;
            bool ativo = true;
            ~Apagar() {
                std::error_code ec;
                if (ativo) std::filesystem::remove(arquivo, ec);
            }
        } apagar{temporario};
        gravar_resposta(*r, temporario);
        r.reset();
        // The tool will run elevated: only as its publisher signed it.
        if (!plataforma::atual().shell->assinado_por(plataforma::utf8(temporario), EDITOR_PRESENTMON))
            throw FalhaBaixar{"AssinaturaInvalida"};
        std::filesystem::rename(temporario, alvo);
        apagar.ativo = false;
        return {{"ok", true}, {"versao", lancamento.contains("tag_name") ? lancamento.at("tag_name") : Json("")}};
    } catch (const FalhaBaixar& e) {
        return falha(e.tipo);
    } catch (const plataforma::ErroHttp& e) {
        return falha(plataforma::nome_tipo(e.tipo()));
    } catch (const std::filesystem::filesystem_error&) {
        return falha("ErroDeArquivo");
    }
}

}  // namespace turbo
