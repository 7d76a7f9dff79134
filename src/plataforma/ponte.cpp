/*
 * Builds the JavaScript that gives a page its callable methods, reads what the page posts, words
 * the answers, and judges whether an address lies inside a folder or virtual host. A call starts
 * in script(), which numbers it and posts it as JSON text; ler_chamada() turns that into a call or
 * a refusal, and resposta(), wrapped by entrega() for WebKit, carries the outcome back under the
 * same number. Nothing is remembered here between calls: the waiting promises live in the page.
 */
#include "plataforma/ponte.hpp"

#include <algorithm>
#include <cctype>

#include "plataforma/json.hpp"

namespace plataforma::ponte {

namespace {

// A JSON string literal is a valid JavaScript one; bytes that are not UTF-8
// become U+FFFD instead of failing the whole answer.
std::string literal(const std::string& texto) {
    return Json(texto).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ASCII lower case: URL schemes and host names compare without case.
std::string minusculas(std::string texto) {
    for (auto& c : texto) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return texto;
}

// Undoes percent-encoding in a single pass, so "%252e" gives "%2e" and not a dot. A broken escape
// or an encoded NUL fails the whole text.
std::optional<std::string> decodificar(const std::string& texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '%') {
            saida += texto[i];
            continue;
        }
        // Both digits must exist: in "a%4" the sign is at 1 and 1 + 2 reaches the size, 3, so it
        // is refused before anything is read past the end.
        if (i + 2 >= texto.size() || !std::isxdigit(static_cast<unsigned char>(texto[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(texto[i + 2])))
            return std::nullopt;
        const char c = static_cast<char>(std::stoi(texto.substr(i + 1, 2), nullptr, 16));
        if (c == '\0') return std::nullopt;
        saida += c;
        i += 2;
    }
    return saida;
}

}  // namespace

std::set<std::string> alcancaveis(const std::vector<std::string>& metodos) {
    std::set<std::string> nomes;
    for (const auto& m : metodos)
        if (!m.empty() && m[0] != '_') nomes.insert(m);
    return nomes;
}

std::string script(const std::set<std::string>& nomes, Transporte transporte, bool arrastar) {
    Json lista = Json::array();
    for (const auto& n : nomes) lista.push_back(n);
    // The transport's ends are taken once, so a page cannot swap them later.
    const bool webkit = transporte == Transporte::webkit;
    std::string js = webkit ? "(() => {\n  const canal = window.webkit.messageHandlers." + std::string(CANAL) +
                                  ";\n  const enviar = m => canal.postMessage(m);\n"
                            : "(() => {\n  const canal = window.chrome.webview;\n"
                              "  const enviar = m => canal.postMessage(m);\n";
    // The promise is stored before its message is posted, so an answer always finds it, and
    // removed before it settles, so a repeated or unknown number does nothing. Starting below 2^40
    // leaves the counter far from 2^53, where JavaScript integers stop being exact. The result is
    // JSON text inside a JSON answer, hence the second parse.
    js += R"JS(  const pendentes = new Map();
  // A page that replaced another in the same window must not take an answer
  // meant for its predecessor's call of the same number.
  let ultima = Math.floor(Math.random() * 2 ** 40);
  const api = {};
  for (const metodo of )JS" +
          lista.dump(-1, ' ', false, Json::error_handler_t::replace) + R"JS() {
    api[metodo] = (...args) => new Promise((resolve, reject) => {
      const id = ++ultima;
      const mensagem = JSON.stringify({id, metodo, args});
      pendentes.set(id, {resolve, reject});
      enviar(mensagem);
    });
  }
  const entregar = r => {
    const p = r && pendentes.get(r.id);
    if (!p) return;
    pendentes.delete(r.id);
    if (!r.ok) return p.reject(new Error(r.texto));
    let valor;
    try { valor = JSON.parse(r.texto); } catch (e) { return p.reject(e); }
    p.resolve(valor);
  };
)JS";
    // WebKit answers by running a script, which needs a global name; defined this way, the
    // property can be neither reassigned nor redefined by the page.
    js += webkit ? "  Object.defineProperty(window, \"__korvana_entregar\", {value: entregar});\n"
                 : "  canal.addEventListener(\"message\", e => entregar(e.data));\n";
    if (arrastar) {
        // Controls keep their clicks: the drag would swallow the release.
        js += R"JS(  window.addEventListener("mousedown", e => {
    if (e.button !== 0 || e.target.closest?.("a,button,input,label,select,textarea,[data-sem-arrasto]")) return;
    e.preventDefault();
    enviar()JS" + literal(MENSAGEM_ARRASTAR) +
              R"JS();
  }, true);
)JS";
    }
    js += "  window.api = Object.freeze(api);\n})();";
    return js;
}

// The number is read first because a refusal needs it: from there on, every failure returns a call
// with `recusa` set, so the page's promise can be rejected instead of waiting forever.
std::optional<Chamada> ler_chamada(const std::string& mensagem, const std::set<std::string>& nomes) {
    const Json m = plataforma::ler_json_externo(mensagem);
    if (!m.is_object()) return std::nullopt;
    const auto id = m.find("id");
    if (id == m.end() || !id->is_number_integer()) return std::nullopt;
    Chamada c;
    c.id = id->get<std::int64_t>();
    const auto metodo = m.find("metodo");
    if (metodo == m.end() || !metodo->is_string()) {
        c.recusa = "chamada sem nome de método";
        return c;
    }
    c.metodo = metodo->get<std::string>();
    // Checked again although script() defines only these names, since a page can post a message of
    // its own making.
    if (!nomes.contains(c.metodo)) {
        c.recusa = "método inexistente: " + c.metodo;
        return c;
    }
    const auto args = m.find("args");
    if (args == m.end()) {
        c.argumentos = "[]";
    } else if (!args->is_array()) {
        c.recusa = "argumentos inválidos para " + c.metodo;
    } else {
        c.argumentos = args->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return c;
}

bool pede_arrasto(const std::string& mensagem) {
    const Json m = plataforma::ler_json_externo(mensagem);
    // The size test keeps a message with further keys from counting as a drag, and contains() must
    // come before the lookup, as indexing a const object by a missing key is undefined.
    return m.is_object() && m.size() == 1 && m.contains("arrastar") && m["arrastar"] == true;
}

std::string resposta(std::int64_t id, bool ok, const std::string& texto) {
    return R"({"id":)" + std::to_string(id) + (ok ? R"(,"ok":true,"texto":)" : R"(,"ok":false,"texto":)") +
           literal(texto) + "}";
}

std::string entrega(std::int64_t id, bool ok, const std::string& texto) {
    return "window.__korvana_entregar(" + resposta(id, ok, texto) + ")";
}

bool dentro_da_pasta(const std::string& uri, const std::filesystem::path& pasta) {
    constexpr std::string_view esquema = "file://";
    if (uri.size() < esquema.size() ||
        !std::equal(esquema.begin(), esquema.end(), uri.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return false;
    std::string resto = uri.substr(esquema.size());
    const auto barra = resto.find('/');
    if (barra == std::string::npos) return false;
    const std::string anfitriao = resto.substr(0, barra);
    if (!anfitriao.empty() && anfitriao != "localhost") return false;
    // The query and fragment go before decoding, so an encoded "%3F" stays part of the file name.
    // With neither present, the count is merely oversized and substr stops at the end.
    resto = resto.substr(barra, resto.find_first_of("?#") - barra);
    const auto caminho = decodificar(resto);
    if (!caminho) return false;
    // Normalised after decoding, so "/app/web/%2e%2e/x" becomes "/app/x" and fails against
    // "/app/web".
    const std::filesystem::path alvo = std::filesystem::path(*caminho).lexically_normal();
    std::filesystem::path base = pasta.lexically_normal();
    // A trailing slash leaves an empty last component, which would match no file's name below.
    if (!base.has_filename()) base = base.parent_path();
    // Strictly below the folder: its components, then at least one more.
    auto a = alvo.begin();
    // Compared by whole components: a plain prefix test would accept "/app/web2/x" for "/app/web".
    for (const auto& componente : base) {
        if (a == alvo.end() || *a != componente) return false;
        ++a;
    }
    return a != alvo.end() && !a->empty();
}

bool dentro_do_anfitriao(const std::string& uri, const std::string& anfitriao) {
    constexpr std::string_view esquema = "https://";
    if (uri.size() < esquema.size() || minusculas(uri.substr(0, esquema.size())) != esquema) return false;
    const std::string resto = uri.substr(esquema.size());
    const auto barra = resto.find_first_of("/?#");
    if (barra == std::string::npos || resto[barra] != '/') return false;
    // The whole authority must be the host: a user part or a port makes a
    // look-alike ("korvana.example@outro", "korvana.example:8443").
    if (minusculas(resto.substr(0, barra)) != anfitriao) return false;
    const auto fim = resto.find_first_of("?#", barra);
    const auto caminho = decodificar(resto.substr(barra, fim == std::string::npos ? fim : fim - barra));
    // Tested on the decoded path, so "%5C" is caught too: on Windows a backslash separates folders
    // and a colon can mark a drive or a stream.
    if (!caminho || caminho->find_first_of("\\:") != std::string::npos) return false;
    // Each segment names something inside the folder; a file is named at last.
    std::size_t inicio = 1;
    // An encoded "%2F" already counts as a separator here. "/a/%2e%2e/b" gives "a", then "..", and
    // is refused; "/" and "/a/" end in an empty segment and are refused as well.
    for (;;) {
        const auto proxima = caminho->find('/', inicio);
        const std::string segmento = caminho->substr(inicio, proxima - inicio);
        if (segmento == ".." || segmento == ".") return false;
        if (proxima == std::string::npos) return !segmento.empty();
        inicio = proxima + 1;
    }
}

std::string endereco_no_anfitriao(const std::string& anfitriao, const std::string& arquivo) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string endereco = "https://" + anfitriao + "/";
    // Works byte by byte: a space becomes "%20", and a two-byte UTF-8 letter such as C3 A9 becomes
    // "%C3%A9". A slash is encoded too, so `arquivo` stays one segment until decoded.
    for (const unsigned char c : arquivo) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            endereco += static_cast<char>(c);
        } else {
            endereco += '%';
            endereco += hex[c >> 4];
            endereco += hex[c & 15];
        }
    }
    return endereco;
}

}  // namespace plataforma::ponte
