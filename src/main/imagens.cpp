/*
 * Builds inline image text from local files and from https addresses, and puts it into game
 * records in place. Local files get their subtype from the name, web pictures from their first
 * bytes. A web picture is looked for on disk before it is fetched, and the batch form fetches the
 * missing ones in parallel up to one deadline. `jogos_para_pagina` belongs before
 * `capas_da_web_para_pagina`: a local cover made inline needs no fetch, and the icon fallback
 * looks at the fields it fills.
 */
#include "main/imagens.hpp"

#include <cerrno>
#include <set>

#include "backend/capas.hpp"
#include "backend/capas_interno.hpp"
#include "backend/codificacao.hpp"
#include "backend/gravar.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace korvana {

std::string subtipo_imagem(const std::string& caminho) {
    const std::string c = backend::minusculas_unicode(caminho);
    if (c.ends_with(".png")) return "png";
    if (c.ends_with(".webp")) return "webp";
    if (c.ends_with(".gif")) return "gif";
    return "jpeg";
}

std::string dados_em_linha(const std::string& subtipo, std::string_view bytes) {
    std::string dados = "data:image/" + subtipo + ";base64,";
    backend::anexar_base64(dados, bytes);
    return dados;
}

std::string imagem_inline(const std::string& caminho) {
    const auto bytes = plataforma::atual().ambiente->ler_arquivo(plataforma::caminho(caminho));
    // The read gives no cause for its failure, so ENOENT stands for whatever went wrong.
    if (!bytes) throw plataforma::ErroSistema(ENOENT, "Não consegui ler a imagem: '" + caminho + "'");
    return dados_em_linha(subtipo_imagem(caminho), *bytes);
}

void jogos_para_pagina(Json& jogos) {
    static constexpr std::pair<const char*, const char*> CAMPOS[] = {
        {"capa_local", "capa"},
        {"icone_local", "icone"},
        {"capa_reserva_local", "capa_reserva"},
    };
    for (Json& jogo : jogos) {
        if (!jogo.is_object()) continue;
        for (const auto& [arquivo, campo] : CAMPOS) {
            const auto it = jogo.find(arquivo);
            if (it == jogo.end()) continue;
            const std::string caminho = it->is_string() ? it->get<std::string>() : std::string();
            // Erased before the read, so the path is gone from the record even when the picture
            // fails. This ends the use of `it`, which is why the path was copied first.
            jogo.erase(arquivo);
            if (caminho.empty()) continue;
            try {
                // The right side is evaluated first: if it throws, `campo` is not created and an
                // earlier value stays.
                jogo[campo] = imagem_inline(caminho);
            } catch (const plataforma::ErroSistema&) {
                // A missing or unreadable picture: the page shows what the record had.
            }
        }
    }
}

namespace {

constexpr std::string_view HTTPS = "https://";
// For the connection and for each wait for data.
constexpr std::chrono::seconds TEMPO_PEDIDO{8};

bool em_linha(const Json& capa) {
    return capa.is_string() && capa.get_ref<const std::string&>().starts_with("data:image/");
}

std::filesystem::path arquivo_guardado(const std::string& url) {
    // The digest gives any address a short, valid file name. It has no extension, so the subtype
    // is found again from the bytes on each read.
    return backend::PASTA_CAPAS() / "web" / backend::md5_hex(url);
}

// Inline data of bytes that begin as a picture; nullopt for anything else.
std::optional<std::string> dados_da_imagem(const std::string& bytes) {
    const auto ext = backend::extensao_imagem(bytes);
    if (!ext) return std::nullopt;
    // ".jpg" must become "jpeg", the registered subtype; other extensions only lose the dot, as
    // ".png" to "png".
    return dados_em_linha(*ext == ".jpg" ? "jpeg" : ext->substr(1), bytes);
}

std::optional<std::string> guardada(const std::string& url) {
    // A kept file that does not begin as a picture counts as absent, so `imagem_da_web` fetches it
    // again and writes over it.
    const auto bytes = plataforma::atual().ambiente->ler_arquivo(arquivo_guardado(url));
    return bytes ? dados_da_imagem(*bytes) : std::nullopt;
}

std::optional<std::string> baixar(const std::string& url, bool guardar) {
    const auto partes = plataforma::analisar_url(url);
    if (!partes || partes->esquema != "https") return std::nullopt;
    std::string bytes;
    try {
        auto r = plataforma::atual().http->pedir(backend::capas::pedido_imagem(url, TEMPO_PEDIDO));
        if (r.status < 200 || r.status > 299) return std::nullopt;
        bytes = std::move(r.corpo);
    } catch (const plataforma::ErroHttp&) {
        return std::nullopt;
    }
    // Checked before anything is written, so an error page sent with a 2xx status is neither
    // returned nor kept.
    auto dados = dados_da_imagem(bytes);
    if (!dados || !guardar) return dados;
    try {
        const auto arquivo = arquivo_guardado(url);
        std::filesystem::create_directories(arquivo.parent_path());
        backend::gravar_arquivo(arquivo, bytes);
    } catch (const std::exception&) {
        // Not kept: the page still gets the picture, and a later call fetches it again.
    }
    return dados;
}

std::string texto_de(const Json& jogo, const char* campo) {
    const auto it = jogo.find(campo);
    return it != jogo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A record left without its cover shows, after the spare cover, its program's icon.
void icone_no_lugar(Json& jogo) {
    // The key alone counts here, even when its value is empty.
    if (jogo.contains("capa_reserva") || jogo.contains("icone")) return;
    const std::string icone_exe = texto_de(jogo, "icone_exe");
    try {
        const std::string png = backend::icone_do_exe(icone_exe.empty() ? texto_de(jogo, "exe") : icone_exe);
        if (!png.empty()) jogo["icone"] = imagem_inline(png);
    } catch (const std::exception&) {
        // No icon after all: the page shows the initials.
    }
}

}  // namespace

std::optional<std::string> imagem_da_web(const std::string& url) {
    if (!url.starts_with(HTTPS)) return std::nullopt;
    if (auto dados = guardada(url)) return dados;
    return baixar(url, true);
}

std::map<std::string, std::string> imagens_da_web(const std::vector<std::string>& urls,
                                                  std::chrono::milliseconds prazo, bool guardar) {
    // Fixed before the disk lookups, so the time they take comes out of `prazo` too.
    const auto fim = std::chrono::steady_clock::now() + prazo;
    std::map<std::string, std::string> dados;
    std::vector<std::string> faltam;
    std::set<std::string> vistos;
    for (const auto& url : urls) {
        // A repeated address is skipped here, so it is read and fetched at most once per call.
        if (!url.starts_with(HTTPS) || !vistos.insert(url).second) continue;
        if (auto d = guardada(url))
            dados[url] = std::move(*d);
        else
            faltam.push_back(url);
    }
    std::vector<std::function<std::optional<std::string>()>> tarefas;
    // Captured by copy, so a task holds its own address and does not depend on `faltam`.
    for (const auto& url : faltam) tarefas.push_back([url, guardar] { return baixar(url, guardar); });
    const auto baixadas = backend::capas::em_paralelo_ate(tarefas, fim, BAIXAS_JUNTAS);
    // Results line up with `faltam` by index. The outer optional is empty when the task gave no
    // result, the inner one when the fetch failed.
    for (std::size_t i = 0; i < faltam.size(); ++i)
        if (baixadas[i] && *baixadas[i]) dados[faltam[i]] = std::move(**baixadas[i]);
    return dados;
}

void capas_da_web_para_pagina(Json& jogos, std::chrono::milliseconds prazo) {
    // True for any non-empty text that is not inline yet. An address that is not https passes too,
    // gets no data from `imagens_da_web` and ends as empty text.
    const auto da_web = [](const Json& jogo) {
        if (!jogo.is_object()) return false;
        const auto it = jogo.find("capa");
        return it != jogo.end() && it->is_string() && !it->get_ref<const std::string&>().empty() && !em_linha(*it);
    };
    std::vector<std::string> urls;
    // Counts the records per address; the first use also adds it to `urls`, which therefore holds
    // no repeats.
    std::map<std::string, int> usos;
    for (const Json& jogo : jogos)
        if (da_web(jogo) && usos[jogo["capa"].get<std::string>()]++ == 0) urls.push_back(jogo["capa"].get<std::string>());
    if (urls.empty()) return;
    auto dados = imagens_da_web(urls, prazo);
    for (Json& jogo : jogos) {
        if (!da_web(jogo)) continue;
        const std::string url = jogo["capa"].get<std::string>();
        // With three records on one address, `usos` falls from 3 to 0: the first two copy the data
        // and the third takes it. Moving sooner would leave the later records without their
        // picture.
        const auto it = dados.find(url);
        if (it == dados.end()) {
            jogo["capa"] = "";
            icone_no_lugar(jogo);
        } else if (--usos[url] == 0)
            jogo["capa"] = std::move(it->second);  // its last record: no copy
        else
            jogo["capa"] = it->second;
    }
}

}  // namespace korvana
