/*
 * Turns single HTTP exchanges, which each system supplies through trocar, into requests with
 * redirects, size limits and early-end detection. Http::abrir parses and checks the URL, then
 * loops over trocar, rewriting its own copy of the request at each redirect until a response can
 * be handed back. The caller then pulls the body through RespostaHttp::ler, which counts bytes in
 * lidos_ over the system's ler_bruto; ler_tudo and pedir are built on it. The URL functions at the
 * end serve both the first check and the resolving of Location values.
 */
#include "plataforma/http.hpp"

#include <algorithm>
#include <charconv>

namespace plataforma {

namespace {

// Touches only A to Z, whatever the locale, so bytes above 127 compare unchanged.
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string minusculas(std::string s) {
    for (char& c : s) c = minuscula(c);
    return s;
}

// Header names, schemes and host names are ASCII.
bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return minuscula(x) == minuscula(y); });
}

bool privado(const PedidoHttp& p, std::string_view nome) {
    static constexpr std::string_view sempre[] = {"Authorization", "Proxy-Authorization", "Cookie"};
    for (auto s : sempre)
        if (iguais_sem_caixa(s, nome)) return true;
    for (const auto& s : p.privados)
        if (iguais_sem_caixa(s, nome)) return true;
    return false;
}

// Other 3xx codes, such as 304, are not in the list and reach the caller as ordinary responses.
bool redirecionamento(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Must run before the parsed URL is dereferenced, since the nullopt case ends here. Only the first
// URL passes through it; redirect targets get the stricter https test in abrir.
void conferir_url(const PedidoHttp& p, const std::optional<UrlHttp>& u) {
    if (!u) throw ErroHttp(TipoErroHttp::url, "URL inválida: " + p.url);
    if (u->esquema == "http" && !host_loopback(u->host))
        throw ErroHttp(TipoErroHttp::url, "Só HTTPS é aceito fora desta máquina: " + p.url);
}

}  // namespace

std::string nome_tipo(TipoErroHttp tipo) {
    switch (tipo) {
        case TipoErroHttp::url: return "URLInvalida";
        case TipoErroHttp::resolucao: return "NomeNaoResolvido";
        case TipoErroHttp::conexao: return "ErroDeConexao";
        case TipoErroHttp::tls: return "ErroTLS";
        case TipoErroHttp::tempo_esgotado: return "TempoEsgotado";
        case TipoErroHttp::redirecionamento: return "Redirecionamento";
        case TipoErroHttp::corpo_grande: return "RespostaGrande";
        case TipoErroHttp::protocolo: return "RespostaInvalida";
        case TipoErroHttp::envio: return "ErroDeEnvio";
        // Leaves the switch for the generic name below.
        case TipoErroHttp::outro: break;
    }
    return "ErroHttp";
}

std::optional<std::string> RespostaHttp::cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos_)
        if (iguais_sem_caixa(n, nome)) return v;
    return std::nullopt;
}

std::size_t RespostaHttp::ler(char* destino, std::size_t n) {
    // A zero-byte read would look like the end of the body further down, and would throw if
    // Content-Length had not been reached yet.
    if (n == 0) return 0;
    if (limite_ && lidos_ >= limite_) {
        // At the cap: one more byte tells a body that ends here from one that goes on.
        char sonda;
        if (ler_bruto(&sonda, 1) == 0) return 0;
        throw ErroHttp(TipoErroHttp::corpo_grande, "Resposta maior que o limite de " + std::to_string(limite_) + " bytes");
    }
    // Asks for no more than the cap still allows, so lidos_ cannot pass limite_: with a limit of
    // 100 and 90 bytes read, a request for 4096 becomes 10.
    if (limite_) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, limite_ - lidos_));
    const std::size_t lido = ler_bruto(destino, n);
    lidos_ += lido;
    // With a Content-Length of 100 and only 60 bytes read, this end is an error. When the header
    // is absent or does not start with a number, the end is accepted as it is.
    if (lido == 0) {
        // Some clients see a connection closed early as a plain end of body.
        std::uint64_t anunciado = 0;
        if (auto t = cabecalho("Content-Length");
            t && std::from_chars(t->data(), t->data() + t->size(), anunciado).ec == std::errc{} && lidos_ < anunciado)
            throw ErroHttp(TipoErroHttp::conexao, "Conexão encerrada no meio da resposta de " + url_);
    }
    return lido;
}

std::string RespostaHttp::ler_tudo() {
    std::string corpo;
    if (auto tamanho = cabecalho("Content-Length")) {
        std::uint64_t n = 0;
        const auto* fim = tamanho->data() + tamanho->size();
        if (std::from_chars(tamanho->data(), fim, n).ec == std::errc{}) {
            // Refuses on the announced size, before any of the body is read. Bodies without a
            // usable length are still stopped by ler.
            if (limite_ && n > limite_)
                throw ErroHttp(TipoErroHttp::corpo_grande,
                               "Resposta maior que o limite de " + std::to_string(limite_) + " bytes");
            // The announced size is only the server's word, so at most 64 MiB is set aside up
            // front; a longer body grows the string as its data arrives.
            corpo.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, 64u << 20)));
        }
    }
    char bloco[65536];
    while (const std::size_t n = ler(bloco, sizeof bloco)) corpo.append(bloco, n);
    return corpo;
}

std::unique_ptr<RespostaHttp> Http::abrir(const PedidoHttp& pedido) {
    PedidoHttp atual = pedido;
    // Settled before the loop because the redirect rules below compare the method by name.
    if (atual.metodo.empty()) atual.metodo = (atual.fonte || !atual.corpo.empty()) ? "POST" : "GET";
    auto url = analisar_url(atual.url);
    conferir_url(atual, url);
    // Stays the first URL through every hop, so private headers are judged against the host the
    // caller chose and not the previous hop.
    const UrlHttp origem = *url;
    for (int saltos = 0;; ++saltos) {
        if (atual.cancelado && atual.cancelado()) throw ErroHttp(TipoErroHttp::outro, "Pedido cancelado: " + pedido.url);
        auto resposta = trocar(atual);
        if (!redirecionamento(resposta->status())) return resposta;
        auto local = resposta->cabecalho("Location");
        if (!local) return resposta;  // nothing to follow: the caller sees the 3xx
        // With the default of 5, saltos reaches 5 at the sixth exchange, and a redirect there
        // throws.
        if (saltos >= atual.redirecionamentos)
            throw ErroHttp(TipoErroHttp::redirecionamento, "Redirecionamentos demais: " + pedido.url);
        auto destino = resolver_url(*url, *local);
        auto novo = destino ? analisar_url(*destino) : std::nullopt;
        // Holds for loopback too: a test server on plain http can redirect only to https.
        if (!novo || novo->esquema != "https")
            throw ErroHttp(TipoErroHttp::redirecionamento, "Redirecionamento recusado para " + *local);
        // Copied out because the response is destroyed next, which closes its connection before
        // the following exchange opens another.
        const int status = resposta->status();
        resposta.reset();
        // These two repeat the method and body. A string body is still in the copy, but a streamed
        // source may already have been consumed and cannot be rewound.
        if (status == 307 || status == 308) {
            if (atual.fonte)
                throw ErroHttp(TipoErroHttp::redirecionamento, "Redirecionamento de um envio contínuo: " + *local);
        } else if (atual.metodo != "GET" && atual.metodo != "HEAD") {
            atual.metodo = "GET";
            atual.corpo.clear();
            atual.fonte = nullptr;
            atual.tamanho_fonte = 0;
        }
        const bool mesmo = novo->esquema == origem.esquema && minusculas(novo->host) == minusculas(origem.host) &&
                           novo->porta == origem.porta;
        // The headers leave the working copy for good: a chain that goes to another host and then
        // back does not regain them.
        if (!mesmo && !atual.privados_para_outro_host)
            std::erase_if(atual.cabecalhos, [&](const auto& c) { return privado(atual, c.first); });
        atual.url = *destino;
        // The next relative Location has to resolve against this hop, not the first URL.
        url = novo;
    }
}

// The status and headers are copied out before r goes away and closes the connection.
RespostaCompleta Http::pedir(const PedidoHttp& pedido) {
    auto r = abrir(pedido);
    RespostaCompleta c;
    c.corpo = r->ler_tudo();
    c.status = r->status();
    c.cabecalhos = r->cabecalhos();
    return c;
}

std::optional<UrlHttp> analisar_url(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    UrlHttp u;
    u.esquema = minusculas(std::string(url.substr(0, sep)));
    if (u.esquema != "http" && u.esquema != "https") return std::nullopt;
    std::string_view resto = url.substr(sep + 3);
    const auto fim_autoridade = resto.find_first_of("/?#");
    std::string_view autoridade = resto.substr(0, fim_autoridade);
    std::string_view caminho = fim_autoridade == std::string_view::npos ? "" : resto.substr(fim_autoridade);
    if (const auto h = caminho.find('#'); h != std::string_view::npos) caminho = caminho.substr(0, h);
    if (autoridade.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in URLs
    std::string_view porta;
    // An IPv6 address has colons of its own, so the port is sought only after the bracket:
    // "[::1]:8443" gives host "::1" and port "8443".
    if (!autoridade.empty() && autoridade.front() == '[') {
        const auto fecha = autoridade.find(']');
        if (fecha == std::string_view::npos) return std::nullopt;
        u.host = std::string(autoridade.substr(1, fecha - 1));
        std::string_view depois = autoridade.substr(fecha + 1);
        if (!depois.empty()) {
            if (depois.front() != ':') return std::nullopt;
            porta = depois.substr(1);
        }
    } else {
        // Without a colon, dois is npos and substr takes the whole authority as the host.
        const auto dois = autoridade.rfind(':');
        u.host = std::string(autoridade.substr(0, dois));
        if (dois != std::string_view::npos) porta = autoridade.substr(dois + 1);
    }
    if (u.host.empty()) return std::nullopt;
    for (char c : u.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == '%') return std::nullopt;
    if (porta.empty()) {
        u.porta = u.esquema == "https" ? 443 : 80;
    } else {
        unsigned valor = 0;
        const auto [p, ec] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
        // The pointer test refuses trailing text such as "80x", which from_chars would accept as
        // 80. The upper bound keeps the cast to 16 bits exact.
        if (ec != std::errc{} || p != porta.data() + porta.size() || valor == 0 || valor > 65535) return std::nullopt;
        u.porta = static_cast<std::uint16_t>(valor);
    }
    u.caminho = caminho.empty() ? "/" : std::string(caminho);
    if (u.caminho.front() == '?') u.caminho.insert(0, "/");
    // A blank or line break here would break up the request line.
    for (char c : u.caminho)
        if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    return u;
}

std::optional<std::string> resolver_url(const UrlHttp& base, std::string_view local) {
    if (local.find("://") != std::string_view::npos) return std::string(local);
    // UrlHttp keeps IPv6 hosts without brackets, so they are put back before a port is appended.
    const std::string host = base.host.find(':') != std::string::npos ? "[" + base.host + "]" : base.host;
    if (local.starts_with("//")) return base.esquema + ":" + std::string(local);
    const std::string raiz = base.esquema + "://" + host + ":" + std::to_string(base.porta);
    if (local.starts_with("/")) return raiz + std::string(local);
    // The query goes first, so that a slash inside it is not taken for a folder. From
    // "/a/b?x=1/2", "c" resolves to "/a/c" and "?y=2" to "/a/b?y=2".
    std::string pasta = base.caminho.substr(0, base.caminho.find('?'));
    pasta = pasta.substr(0, pasta.rfind('/') + 1);
    if (local.starts_with("?")) return raiz + base.caminho.substr(0, base.caminho.find('?')) + std::string(local);
    return raiz + pasta + std::string(local);
}

bool host_loopback(std::string_view host) {
    if (iguais_sem_caixa(host, "localhost") || host == "::1") return true;
    // The prefix alone would let in a name such as "127.example.org", so the loop demands four
    // numbers from 0 to 255.
    if (!host.starts_with("127.")) return false;
    int partes = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        const auto fim = std::min(host.find('.', i), host.size());
        unsigned v = 0;
        const auto [p, ec] = std::from_chars(host.data() + i, host.data() + fim, v);
        if (ec != std::errc{} || p != host.data() + fim || v > 255) return false;
        ++partes;
        // After the last part this lands beyond size() and ends the loop. A trailing dot lands
        // exactly on size(), giving an empty part that from_chars refuses.
        i = fim + 1;
    }
    return partes == 4;
}

}  // namespace plataforma
