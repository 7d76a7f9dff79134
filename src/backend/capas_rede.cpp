// The cover services over HTTPS: the JSON getter, the Steam store lookup, the
// three sources of the cover search, the download of a chosen cover and the
// SteamGridDB key test.
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

#include "backend/aparar.hpp"
#include "backend/capas.hpp"
#include "backend/capas_interno.hpp"
#include "backend/codificacao.hpp"
#include "backend/comando.hpp"
#include "backend/config.hpp"
#include "backend/fundo.hpp"
#include "backend/gravar.hpp"
#include "backend/membros.hpp"
#include "backend/unicode.hpp"
#include "backend/verdade.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {

using namespace std::chrono_literals;

constexpr const char* UA_CAPA = "Korvana/2.4";
constexpr const char* UA_LOJA = "Korvana/2.2";
constexpr std::uint64_t LIMITE_JSON = 4u * 1024 * 1024;  // far above any real answer
constexpr const char* BUSCA_LOJA = "/api/storesearch/?l=portuguese&cc=BR&term=";

// A JSON body that does not parse.
class ErroJson : public std::runtime_error {
public:
    ErroJson() : std::runtime_error("A resposta do serviço não é JSON.") {}
};

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// are needed since std::tolower is undefined for negative char values.
bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The same time is set for the connection and for waiting, so it is not a ceiling on the whole
// request.
plataforma::PedidoHttp pedido(const std::string& url, const Cabecalhos& cabecalhos, std::chrono::milliseconds tempo,
                              std::uint64_t limite) {
    plataforma::PedidoHttp p;
    p.url = url;
    p.cabecalhos = cabecalhos;
    p.tempo_conexao = tempo;
    p.tempo_espera = tempo;
    p.limite_corpo = limite;
    p.ca_pem = servicos_capas().ca_pem;
    // Searches and fetches also run on background threads: they give up when the program ends.
    p.cancelado = parada_pedida;
    return p;
}

// The status is checked before the body is parsed, so a 404 with an HTML page is reported as
// ErroStatus and not as ErroJson.
Json ler_json(const plataforma::RespostaCompleta& r) {
    if (r.status < 200 || r.status > 299) throw ErroStatus(r.status);
    Json j = plataforma::ler_json_externo(decodificar(r.corpo, "utf-8"));
    if (j.is_discarded()) throw ErroJson();
    return j;
}

// Failures of a request, as opposed to answers of an unexpected shape.
template <typename F>
auto ou_falha(F&& f) -> std::optional<decltype(f())> {
    // Turns only these three failures into nullopt. Anything else thrown, such as the
    // runtime_error of id_numerico or lista, passes through to the caller.
    try {
        return f();
    } catch (const plataforma::ErroHttp&) {
    } catch (const ErroStatus&) {
    } catch (const ErroJson&) {
    }
    return std::nullopt;
}

// Requires j to be an object or null when used with find; a width sent as text, or not sent,
// becomes null in the option.
Json numero_ou_nulo(const Json& j, const char* chave) {
    const auto it = j.find(chave);
    return it != j.end() && it->is_number() ? *it : Json(nullptr);
}

// Remote ids go into URL paths: only whole numbers are taken.
unsigned long long id_numerico(const Json& item) {
    // 730 is accepted; -1, 7.5 and the text "730" throw. The exception ends the whole lookup that
    // was reading the item, not just that item.
    const auto it = item.is_object() ? item.find("id") : item.end();
    if (it == item.end() || !it->is_number_unsigned()) throw std::runtime_error("Resposta sem um id numérico.");
    return it->get<unsigned long long>();
}

// Returns a reference into j, which must outlive its use. A missing or null member counts as an
// empty list, while one of another type throws.
const Json& lista(const Json& j, const char* chave) {
    static const Json vazia = Json::array();
    if (!j.is_object()) return vazia;
    const auto it = j.find(chave);
    if (it == j.end() || it->is_null()) return vazia;
    if (!it->is_array()) throw std::runtime_error(std::string("Resposta com '") + chave + "' que não é uma lista.");
    return *it;
}

// Counts bytes, which is fine for the _normalizar keys it is given: they hold only ASCII. A
// shorter key comes back whole.
std::string prefixo5(const std::string& s) { return s.substr(0, 5); }

// What the requests of one cover search met: a service that answered at all,
// or no way to reach one (no name, no connection, no secure channel, no
// answer in time). Each source thread of the search points at its search's.
struct Alcance {
    // Atomic because the sources of one search run on separate threads and add to the same tally.
    std::atomic<int> respostas{0};
    std::atomic<int> sem_rede{0};
};
// Null except while a source of buscar_capas runs on this thread, so _json_url must test it before
// counting.
thread_local Alcance* alcance_da_busca = nullptr;

// Tells failures to reach a service from other request errors, such as a body above the limit,
// which are no sign of a missing connection.
bool sem_caminho(plataforma::TipoErroHttp tipo) {
    using T = plataforma::TipoErroHttp;
    return tipo == T::resolucao || tipo == T::conexao || tipo == T::tls || tipo == T::tempo_esgotado;
}

}  // namespace

namespace capas {

plataforma::PedidoHttp pedido_imagem(const std::string& url, std::chrono::milliseconds tempo) {
    return pedido(url, {{"User-Agent", UA_CAPA}}, tempo, LIMITE_IMAGEM);
}

// After an erase the search resumes at the same position, because the text behind the mark has
// moved there; this catches marks in a row, as in "A®®B". Surrounding spaces stay.
std::string sem_marcas(std::string nome) {
    for (const std::string_view marca : {std::string_view("\u00AE"), std::string_view("\u2122")})
        for (auto p = nome.find(marca); p != std::string::npos; p = nome.find(marca, p)) nome.erase(p, marca.size());
    return nome;
}

// Finds games by name, then asks for the covers of the first two, stopping once `limite` options
// are gathered. That is at most three requests. `falhou` can be true alongside options, when one
// game's request failed and the other's did not.
BuscaSgdb buscar_sgdb(const std::string& termo, const std::string& chave, std::size_t limite) {
    BuscaSgdb r;
    // Checked before the key is joined into the Authorization line. A refused key counts as a
    // search that could not be made, so callers don't take it for a definite "no cover".
    if (!chave_aceitavel(chave)) {
        r.falhou = true;
        return r;
    }
    const Cabecalhos autorizacao = {{"Authorization", "Bearer " + chave}};
    const std::string base = servicos_capas().sgdb;
    const auto busca = ou_falha([&] { return _json_url(base + "/search/autocomplete/" + codificar_url(termo), autorizacao); });
    if (!busca) {
        r.falhou = true;
        return r;
    }
    // `jogos` refers into `busca`, or to the static empty list, so `busca` has to stay alive
    // through the loop.
    const Json& jogos = lista(*busca, "data");
    for (std::size_t g = 0; g < jogos.size() && g < 2; ++g) {
        const Json& jogo = jogos[g];
        const std::string id = std::to_string(id_numerico(jogo));
        const auto grades = ou_falha([&] {
            return _json_url(base + "/grids/game/" + id + "?dimensions=600x900&types=static&nsfw=false&humor=false",
                             autorizacao);
        });
        if (!grades) {
            // The next game is still tried, but the flag stays set: if that one has no covers
            // either, the empty result is not definite.
            r.falhou = true;
            continue;
        }
        for (const Json& grade : lista(*grades, "data")) {
            const std::string url = texto(grade, "url");
            if (!url.empty()) {
                const std::string miniatura = texto(grade, "thumb");
                // Without a thumbnail the full picture stands in, so `miniatura` is not empty in
                // these options.
                r.opcoes.push_back({{"url", url},
                                    {"miniatura", miniatura.empty() ? url : miniatura},
                                    {"fonte", "SteamGridDB"},
                                    {"titulo", texto(jogo, "name")},
                                    {"largura", numero_ou_nulo(grade, "width")},
                                    {"altura", numero_ou_nulo(grade, "height")}});
            }
            if (r.opcoes.size() >= limite) return r;
        }
    }
    return r;
}

}  // namespace capas

ErroStatus::ErroStatus(int status) : std::runtime_error("HTTP " + std::to_string(status)), status_(status) {}

// Starts from the default User-Agent and lets the caller's headers replace entries by name,
// whatever their case, so a header is not sent twice. `timeout` is in seconds: 1.5 becomes 1500
// ms. Throws ErroHttp, ErroStatus or ErroJson, the three failures that ou_falha absorbs.
Json _json_url(const std::string& url, const Cabecalhos& cabecalhos, double timeout) {
    Cabecalhos todos = {{"User-Agent", UA_CAPA}};
    for (const auto& [nome, valor] : cabecalhos) {
        const auto igual = std::find_if(todos.begin(), todos.end(),
                                        [&nome = nome](const auto& c) { return iguais_sem_caixa(c.first, nome); });
        if (igual != todos.end())
            igual->second = valor;
        else
            todos.emplace_back(nome, valor);
    }
    const auto tempo = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    try {
        auto resposta = plataforma::atual().http->pedir(pedido(url, todos, tempo, LIMITE_JSON));
        // Counted before the answer is examined: an HTTP 500 or a body that isn't JSON still
        // proves that the service was reached.
        if (alcance_da_busca) ++alcance_da_busca->respostas;
        return ler_json(resposta);
    } catch (const plataforma::ErroHttp& e) {
        // Only counts the failure; it is thrown on so that the caller decides what it means.
        if (alcance_da_busca && sem_caminho(e.tipo())) ++alcance_da_busca->sem_rede;
        throw;
    }
}

// Three outcomes that callers must keep apart: nullopt when the store could not be asked, "" when
// it answered without a match, and otherwise the cover URL of the first match in the store's
// order.
std::optional<std::string> capa_na_steam(const std::string& nome) {
    const std::string url = servicos_capas().loja + BUSCA_LOJA + codificar_url(nome);
    const auto resposta = ou_falha([&] {
        return ler_json(plataforma::atual().http->pedir(pedido(url, {{"User-Agent", UA_LOJA}}, 5s, LIMITE_JSON)));
    });
    if (!resposta) return std::nullopt;
    const std::string alvo = _normalizar(nome);
    for (const Json& item : lista(*resposta, "items")) {
        const std::string n = _normalizar(texto(item, "name"));
        // Prefixes count only from five characters on. "Portal 2" (portal2) accepts "Portal 2
        // Soundtrack" and also "Portal", with six; "Doom", with four, accepts only an exact match,
        // so it does not take "Doom Eternal".
        const bool combina = n == alvo || (alvo.size() >= 5 && (n.starts_with(alvo) || (n.size() >= 5 && alvo.starts_with(n))));
        if (combina) return url_capa_steam(id_numerico(item));
    }
    return "";
}

Json _capas_steam(const std::string& termo, std::size_t limite) {
    Json opcoes = Json::array();
    // Goes through _json_url, unlike capa_na_steam, so that the request enters the tally of the
    // search. A failure gives an empty list.
    const auto resposta = ou_falha([&] { return _json_url(servicos_capas().loja + BUSCA_LOJA + codificar_url(termo)); });
    if (!resposta) return opcoes;
    for (const Json& item : lista(*resposta, "items")) {
        if (opcoes.size() >= limite) break;
        const auto id = id_numerico(item);
        // The double-size picture is offered with the single-size one as `reserva`, the second
        // address baixar_capa can try. The width and height are fixed values, not read from the
        // answer.
        opcoes.push_back({{"url", url_capa_steam(id, true)},
                          {"miniatura", url_capa_steam(id, false)},
                          {"reserva", url_capa_steam(id, false)},
                          {"fonte", "Steam"},
                          {"titulo", texto(item, "name")},
                          {"largura", 1200},
                          {"altura", 1800}});
    }
    return opcoes;
}

// Asks the Portuguese edition first and the English one only if the first gave no usable picture,
// whether because it failed, found no page or had only SVG files.
Json _capas_wikipedia(const std::string& termo, std::size_t limite) {
    Json opcoes = Json::array();
    const auto servicos = servicos_capas();
    const std::pair<std::string, const char*> edicoes[] = {{servicos.wiki_pt, " jogo eletrônico"},
                                                           {servicos.wiki_en, " video game"}};
    for (const auto& [base, sufixo] : edicoes) {
        const std::string url = base +
                                "/w/api.php?action=query&format=json&generator=search&gsrlimit=2&prop=pageimages"
                                "&piprop=original%7Cthumbnail&pithumbsize=300&gsrsearch=" +
                                codificar_url(termo + sufixo);
        const auto resposta = ou_falha([&] { return _json_url(url); });
        if (!resposta) continue;
        // These point into `resposta`, which lives for one turn of the loop, so the pages are
        // turned into options before the turn ends.
        std::vector<const Json*> paginas;
        if (resposta->is_object() && resposta->contains("query") && (*resposta)["query"].is_object()) {
            const Json& query = (*resposta)["query"];
            if (const auto it = query.find("pages"); it != query.end() && it->is_object())
                for (const auto& [_, pagina] : it->items()) paginas.push_back(&pagina);
        }
        // The pages come as an object keyed by page id, which loses the search ranking; "index"
        // restores it. Pages without one get 99 and go last.
        const auto indice = [](const Json* p) {
            const auto it = p->is_object() ? p->find("index") : p->end();
            return it != p->end() && it->is_number() ? it->get<double>() : 99.0;
        };
        std::stable_sort(paginas.begin(), paginas.end(), [&](auto a, auto b) { return indice(a) < indice(b); });
        for (const Json* pagina : paginas) {
            const Json original = pagina->is_object() ? pagina->value("original", Json::object()) : Json::object();
            const std::string fonte = texto(original, "source");
            // SVG files are left out because baixar_capa would not take them as a cover.
            if (fonte.empty() || minusculas_unicode(fonte).ends_with(".svg")) continue;
            // Calling value() here relies on the check above: a page that is not an object has no
            // source and was already skipped.
            const std::string miniatura = texto(pagina->value("thumbnail", Json::object()), "source");
            opcoes.push_back({{"url", fonte},
                              {"miniatura", miniatura.empty() ? fonte : miniatura},
                              {"fonte", "Wikipédia"},
                              {"titulo", texto(*pagina, "title")},
                              {"largura", original.is_object() ? numero_ou_nulo(original, "width") : Json(nullptr)},
                              {"altura", original.is_object() ? numero_ou_nulo(original, "height") : Json(nullptr)}});
        }
        if (!opcoes.empty()) break;
    }
    if (opcoes.size() > limite) opcoes.erase(opcoes.begin() + static_cast<std::ptrdiff_t>(limite), opcoes.end());
    return opcoes;
}

// Drops `falhou`: an empty list here can mean either no covers or a failed search.
Json _capas_sgdb(const std::string& termo, const std::string& chave, std::size_t limite) {
    return capas::buscar_sgdb(termo, chave, limite).opcoes;
}

// nullopt means there is no key. With a key, "" covers both a search that found nothing and one
// that failed.
std::optional<std::string> capa_automatica_sgdb(const std::string& nome) {
    const std::string chave = chave_sgdb();
    if (chave.empty()) return std::nullopt;
    const Json opcoes = _capas_sgdb(capas::sem_marcas(nome), chave, 1);
    return opcoes.empty() ? std::string() : opcoes[0]["url"].get<std::string>();
}

// Runs the sources in parallel, then joins whatever arrived in time: Steam filtered by title,
// SteamGridDB, then Wikipedia. A source that failed or is late just adds nothing.
Json buscar_capas(const Json& termo_bruto) {
    const std::string termo = aparar(capas::sem_marcas(termo_bruto.is_string() ? termo_bruto.get<std::string>() : ""));
    const std::string chave = chave_sgdb();
    if (termo.empty()) return {{"opcoes", Json::array()}, {"tem_chave", !chave.empty()}};

    // The positions matter: the results are read back by index, Steam at 0 and Wikipedia at 1.
    std::vector<std::function<Json()>> fontes = {
        [termo] { return _capas_steam(termo); },
        [termo] { return _capas_wikipedia(termo); },
    };
    // Added last, at index 2, so that a missing key does not shift the other two.
    if (!chave.empty()) fontes.push_back([termo, chave] { return _capas_sgdb(termo, chave); });
    // A source thread may outlive the search: it keeps the tally alive.
    const auto alcance = std::make_shared<Alcance>();
    for (auto& fonte : fontes)
        fonte = [alcance, fonte] {
            // Set inside the task, not by the caller, because the pointer is thread-local and must
            // belong to the thread making the requests.
            alcance_da_busca = alcance.get();
            // The destructor also runs when the source throws, so the thread does not keep a
            // pointer to a tally that may be gone.
            struct Soltar {
                ~Soltar() { alcance_da_busca = nullptr; }
            } soltar;
            return fonte();
        };
    // The 15 seconds apply to each wait in turn, not to the whole search: three stuck sources
    // could hold it for up to 45 seconds.
    const auto res = capas::em_paralelo(fontes, 15s);
    // No service could be reached at all: the page says there is no
    // connection rather than that no cover exists.
    const bool sem_conexao = alcance->respostas == 0 && alcance->sem_rede > 0;

    const std::string alvo = _normalizar(termo);
    Json opcoes = Json::array();
    if (res[0])
        for (const Json& o : *res[0]) {
            // Keeps a title when the first five characters of either key occur in the other. For
            // "Ultimate Doom", "Doom" passes because "doom" is in "ultimatedoom"; for "Portal 2",
            // "Half-Life" fails both ways. An empty key is found in anything, so a term without
            // a-z or 0-9 filters nothing out.
            const std::string n = _normalizar(texto(o, "titulo"));
            if (n.find(prefixo5(alvo)) != std::string::npos || alvo.find(prefixo5(n)) != std::string::npos)
                opcoes.push_back(o);
        }
    if (res.size() > 2 && res[2])
        for (const Json& o : *res[2]) opcoes.push_back(o);
    if (res[1])
        for (const Json& o : *res[1]) opcoes.push_back(o);
    // Cuts from the end, so Wikipedia's options, appended last, are the first to go.
    if (opcoes.size() > 16) opcoes.erase(opcoes.begin() + 16, opcoes.end());
    return {{"opcoes", std::move(opcoes)}, {"tem_chave", !chave.empty()}, {"sem_conexao", sem_conexao}};
}

// Downloads the picture, checks it, writes it to the covers folder and only then records it in the
// settings. Expected failures return ok=false with a message, while an address the client rejects
// as malformed throws.
Json baixar_capa(const std::string& jogo_id, const std::string& url, const std::string& reserva) {
    const auto falha = [](const char* erro) { return Json{{"ok", false}, {"erro", erro}}; };
    static constexpr std::string_view HTTPS = "https://";
    if (!url.starts_with(HTTPS)) return falha("Endereço inválido.");
    std::vector<std::string> enderecos = {url};
    // A reserve that is not https is ignored rather than refused, since the main address may still
    // work.
    if (!reserva.empty() && reserva.starts_with(HTTPS)) enderecos.push_back(reserva);

    std::optional<std::string> corpo;
    for (const auto& endereco : enderecos) {
        try {
            // Redirects stay on https: the client refuses one to plain http.
            auto r = plataforma::atual().http->pedir(capas::pedido_imagem(endereco, 20s));
            // An error status, like most request errors below, moves on to the reserve address.
            if (r.status < 200 || r.status > 299) continue;
            corpo = std::move(r.corpo);
            break;
        } catch (const plataforma::ErroHttp& e) {
            // Ends the attempt at once, without trying the reserve.
            if (e.tipo() == plataforma::TipoErroHttp::corpo_grande) return falha("Não consegui baixar essa imagem.");
            if (e.tipo() == plataforma::TipoErroHttp::url) throw std::runtime_error("Endereço inválido.");
        }
    }
    if (!corpo || corpo->empty() || corpo->size() > capas::LIMITE_IMAGEM) return falha("Não consegui baixar essa imagem.");
    // A cover is a JPEG, PNG or WebP picture; a GIF (often an animation) is not taken.
    const auto ext = extensao_imagem(*corpo);
    if (!ext || *ext == ".gif") return falha("O arquivo baixado não é uma imagem.");

    std::filesystem::create_directories(PASTA_CAPAS());
    const auto base = capas::base_capa(jogo_id);
    auto destino = base;
    // += appends to the file name itself; /= would make the extension an entry inside a folder.
    destino += *ext;
    // Written before anything is removed, so if this throws the earlier cover and its settings
    // entry are still there.
    gravar_arquivo(destino, *corpo);
    // The new file is the game's only cover: earlier ones of other kinds go.
    const std::string prefixo = minusculas_unicode(plataforma::utf8(base.filename()) + ".");
    const std::string novo = minusculas_unicode(plataforma::utf8(destino.filename()));
    std::error_code ec;
    for (std::filesystem::directory_iterator it(PASTA_CAPAS(), ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = minusculas_unicode(plataforma::utf8(it->path().filename()));
        // The prefix ends in a dot, so base "abc" matches "abc.png" but not "abcd.png". Comparing
        // with `novo` keeps the file just written, even if its name differs in case.
        if (nome.starts_with(prefixo) && nome != novo && !nome.ends_with(".tmp")) {
            std::error_code ignorado;
            // A file that can't be removed is not an error: the settings will point to the new
            // one.
            std::filesystem::remove(it->path(), ignorado);
        }
    }
    atualizar_config([&](Json& cfg) {
        if (!cfg.contains("capas_personalizadas") || !cfg["capas_personalizadas"].is_object())
            cfg["capas_personalizadas"] = Json::object();
        cfg["capas_personalizadas"][jogo_id] = plataforma::utf8(destino);
    });
    return {{"ok", true}};
}

// Tests the key against the service, protects it, then saves it; a failure at either step leaves
// the stored key as it was. An empty or non-text entry removes the key instead.
Json salvar_chave_sgdb(const Json& entrada) {
    const std::string chave = entrada.is_string() ? aparar(entrada.get<std::string>()) : std::string();
    const auto falha = [](std::string erro) { return Json{{"ok", false}, {"erro", std::move(erro)}}; };
    if (chave.empty()) {
        // Both forms must go: with only the protected one erased, chave_sgdb would go on to use
        // the plain one.
        atualizar_config([](Json& cfg) {
            cfg.erase("steamgriddb_chave_protegida");
            cfg.erase("steamgriddb_chave");
        });
        return {{"ok", true}};
    }
    if (!capas::chave_aceitavel(chave)) return falha("Chave inválida.");
    try {
        // The test runs without the settings guard; the result is merged after.
        Json resposta;
        try {
            // The search term is arbitrary; what matters is whether the service accepts the key,
            // not what it finds.
            resposta = _json_url(servicos_capas().sgdb + "/search/autocomplete/portal",
                                 {{"Authorization", "Bearer " + chave}});
        } catch (const ErroStatus& e) {
            // Only these two statuses blame the key. Others, such as 500, are shown by number,
            // since the key may be good.
            if (e.status() == 401 || e.status() == 403) return falha("Chave inválida.");
            return falha("SteamGridDB respondeu " + std::to_string(e.status()) + ".");
        } catch (const plataforma::ErroHttp&) {
            return falha("Sem conexão com o SteamGridDB.");
        }
        if (!resposta.is_object() || !verdade(resposta.value("success", Json(nullptr))))
            return falha("Chave recusada pelo SteamGridDB.");
        std::string protegida;
        try {
            // Done before the settings are touched, so a system that refuses to protect the key
            // never leads to it being saved in the clear.
            protegida = capas::proteger_chave(chave);
        } catch (const plataforma::ErroSistema&) {
            return falha("Não consegui guardar a chave com segurança neste computador.");
        }
        // One update stores the protected form, drops the plain one and clears the empty cache
        // entries. Without the last step completar_capas would skip those names as already
        // searched; entries that hold a URL stay.
        atualizar_config([&](Json& cfg) {
            cfg["steamgriddb_chave_protegida"] = protegida;
            cfg.erase("steamgriddb_chave");
            // Names searched without the key are searched again, now with it.
            if (auto it = cfg.find("capas_cache"); it != cfg.end() && it->is_object())
                for (auto e = it->begin(); e != it->end();)
                    e = e->is_null() || (e->is_string() && e->get_ref<const std::string&>().empty()) ? it->erase(e)
                                                                                                       : std::next(e);
        });
        return {{"ok", true}};
    } catch (const std::exception& e) {
        // Whatever escapes must not carry the key.
        std::string mensagem = e.what();
        for (auto p = mensagem.find(chave); p != std::string::npos; p = mensagem.find(chave, p))
            mensagem.replace(p, chave.size(), "***");
        // The type of the original exception is not kept: callers get a std::runtime_error with
        // the masked text.
        throw std::runtime_error(mensagem);
    }
}

}  // namespace backend
