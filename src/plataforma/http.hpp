#pragma once
// HTTPS client: one request per connection, GET or POST, the response read
// whole or in pieces.
//
//   auto r = plataforma::atual().http->abrir({.url = "https://example.org/x"});
//   r->status(); r->cabecalho("content-type"); r->ler(buffer, n); r->ler_tudo();
//
// Rules that hold for every request:
// - "https" URLs are verified against the system's trusted roots (or against
//   `ca_pem` alone when given). Plain "http" is accepted only for loopback
//   hosts (127.0.0.0/8, ::1, localhost), which tests use; anything else is
//   refused before a connection is made.
// - Redirects (301, 302, 303, 307, 308) are followed up to `redirecionamentos`
//   times, and only to https: a redirect to http, or one more than allowed,
//   fails with `TipoErroHttp::redirecionamento`. 301/302/303 turn a POST into
//   a GET without body; 307/308 repeat it (not possible with a streamed body,
//   which then fails the same way).
// - On a redirect to another host (or port, or scheme) the private headers
//   ("Authorization", "Proxy-Authorization", "Cookie" and those named in
//   `privados`) are dropped unless `privados_para_outro_host` is set.
// - A status outside 200-299 is not an error: callers read `status()`.
// - Failures are thrown as ErroHttp, whose `tipo` says what went wrong.
//
// Linux: libcurl. Windows: WinHTTP (where `ca_pem` is not supported: tests
// there use plain http on loopback).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plataforma {

enum class TipoErroHttp {
    url,              // malformed URL, unsupported scheme, plain http off loopback
    resolucao,        // the host name could not be resolved
    conexao,          // refused, reset or dropped connection, body cut short
    tls,              // handshake or certificate failure
    tempo_esgotado,   // the connection or a single wait for data took too long
    redirecionamento, // a redirect that the policy refuses, or too many
    corpo_grande,     // the body passes `limite_corpo`
    protocolo,        // a response that is not valid HTTP
    envio,            // the streamed body source failed or gave too little
    outro,
};

// One word naming the kind of failure ("TempoEsgotado", "Conexao"...).
std::string nome_tipo(TipoErroHttp tipo);

class ErroHttp : public std::runtime_error {
public:
    ErroHttp(TipoErroHttp tipo, const std::string& mensagem) : std::runtime_error(mensagem), tipo_(tipo) {}
    TipoErroHttp tipo() const { return tipo_; }

private:
    TipoErroHttp tipo_;
};

using CabecalhosHttp = std::vector<std::pair<std::string, std::string>>;

struct PedidoHttp {
    std::string url;
    // "GET" unless there is a body (`corpo` or `fonte`): then "POST".
    std::string metodo;
    CabecalhosHttp cabecalhos;  // sent as given; no User-Agent unless set here
    std::string corpo;
    // A streamed body of exactly `tamanho_fonte` bytes: each call fills up to
    // `n` bytes and returns how many (0 before the end, or a throw, fails the
    // request with `envio`). Takes the place of `corpo`.
    std::function<std::size_t(char* destino, std::size_t n)> fonte;
    std::uint64_t tamanho_fonte = 0;
    // Limits the name lookup plus connection, and then each single wait for
    // data (sending or receiving), not the whole exchange.
    std::chrono::milliseconds tempo_conexao{15000};
    std::chrono::milliseconds tempo_espera{15000};
    // The most body bytes that may be read; 0 for no limit.
    std::uint64_t limite_corpo = 0;
    int redirecionamentos = 5;
    std::vector<std::string> privados;
    bool privados_para_outro_host = false;
    // PEM certificates trusted in place of the system's roots (tests).
    std::string ca_pem;
    // Asked while the request waits: true gives the request up (an ErroHttp
    // of kind `outro`), so that a program that is ending need not wait out
    // the time limits. Before each exchange everywhere; on Linux also every
    // 50 ms of every wait.
    std::function<bool()> cancelado;
};

// An open response: status and headers are known, the body is read from the
// connection as asked. Destroying it closes the connection.
class RespostaHttp {
public:
    virtual ~RespostaHttp() = default;

    int status() const { return status_; }
    // Headers of the final response, in order, names as the server sent them.
    const CabecalhosHttp& cabecalhos() const { return cabecalhos_; }
    // The first header with this name, compared without regard to case.
    std::optional<std::string> cabecalho(std::string_view nome) const;
    // The URL that gave this response (after any redirect).
    const std::string& url() const { return url_; }

    // Reads up to `n` body bytes; 0 at the end of the body. Throws ErroHttp
    // (a body cut short is `conexao`; past `limite_corpo`, `corpo_grande`).
    std::size_t ler(char* destino, std::size_t n);
    // The rest of the body.
    std::string ler_tudo();

protected:
    RespostaHttp(int status, CabecalhosHttp cabecalhos, std::string url, std::uint64_t limite)
        : status_(status), cabecalhos_(std::move(cabecalhos)), url_(std::move(url)), limite_(limite) {}
    virtual std::size_t ler_bruto(char* destino, std::size_t n) = 0;

private:
    int status_;
    CabecalhosHttp cabecalhos_;
    std::string url_;
    std::uint64_t limite_;
    std::uint64_t lidos_ = 0;
};

// A whole response, for callers that want the body in memory.
struct RespostaCompleta {
    int status = 0;
    CabecalhosHttp cabecalhos;
    std::string corpo;
};

class Http {
public:
    virtual ~Http() = default;

    // Sends the request (following redirects as above) and returns once the
    // final response's headers are in.
    std::unique_ptr<RespostaHttp> abrir(const PedidoHttp& pedido);
    // abrir, then the whole body (bounded by `limite_corpo`).
    RespostaCompleta pedir(const PedidoHttp& pedido);

protected:
    // One exchange, no redirects: the URL was already checked. Implemented by
    // each system.
    virtual std::unique_ptr<RespostaHttp> trocar(const PedidoHttp& pedido) = 0;
};

// The parts of an absolute http(s) URL. `porta` is filled with the scheme's
// default when absent; `caminho` holds the path and query ("/" at least).
struct UrlHttp {
    std::string esquema;  // "http" or "https", lower case
    std::string host;     // without brackets for IPv6
    std::uint16_t porta = 0;
    std::string caminho;
};

// nullopt for anything that is not an absolute http(s) URL with a host.
std::optional<UrlHttp> analisar_url(std::string_view url);
// A Location value resolved against the URL it came from.
std::optional<std::string> resolver_url(const UrlHttp& base, std::string_view local);
bool host_loopback(std::string_view host);

}  // namespace plataforma
