#pragma once
// A loopback HTTP/1.1 server for tests, on 127.0.0.1 and a port of its own.
//
//   apoio::ServidorHttp s;                       // HTTPS (Linux); ::http for plain
//   s.rota("/x", [](const apoio::PedidoRecebido& p) { return apoio::RespostaTeste{200, {}, "oi"}; });
//   PedidoHttp pedido{.url = s.base() + "/x", .ca_pem = s.ca_pem()};
//
// HTTPS uses a certificate for 127.0.0.1 and "localhost" signed by a test
// certificate authority made with OpenSSL when the server is built; hand
// `ca_pem()` to the client. Windows builds have plain HTTP only (the Windows
// client is tested that way under Wine).
//
// Each connection carries one request and is closed after the answer
// ("Connection: close"). Request bodies need a Content-Length.
//
// Fault knobs, each changeable while the server runs:
// - `falhar_pedido(n, status)`: the n-th request (counting from 1, across all
//   connections) gets `status` with a short body instead of its route's answer;
// - `cortar_corpo(bytes)`: every response body stops after `bytes` and the
//   connection is dropped, with the full Content-Length announced;
// - `limitar_descida(bytes_s)` / `limitar_subida(bytes_s)`: response bodies
//   sent, and request bodies read, at most at this rate summed over all
//   connections (a line of that speed);
// - `atrasar(tempo)`: a pause before each response's headers;
// - `redirecionar(caminho, destino, status)`: answers `caminho` with a redirect.
//
// A route that throws answers 500. Unknown paths answer 404.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace apoio {

struct PedidoRecebido {
    std::string metodo;
    std::string alvo;     // path and query, as sent
    std::string caminho;  // path alone
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::uint64_t tamanho_corpo = 0;
    std::string corpo;  // the first MiB of the body at most

    std::optional<std::string> cabecalho(const std::string& nome) const;  // without regard to case
    std::optional<std::string> parametro(const std::string& nome) const;  // from the query
};

struct RespostaTeste {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;
    // When set (and `corpo` empty): a body of this many bytes made on the fly.
    std::optional<std::uint64_t> gerar;
};

class ServidorHttp {
public:
    enum class Modo { http, https };
    using Rota = std::function<RespostaTeste(const PedidoRecebido&)>;

    explicit ServidorHttp(Modo modo = Modo::https);
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    std::uint16_t porta() const { return porta_; }
    std::string base() const;            // "https://127.0.0.1:PORT" or "http://..."
    const std::string& ca_pem() const;   // empty for plain HTTP

    // Routes match the path without its query.
    void rota(const std::string& caminho, Rota r);

    void falhar_pedido(int n, int status);
    void cortar_corpo(std::uint64_t bytes);  // 0 turns it off
    void limitar_descida(double bytes_por_segundo);  // 0 turns it off
    void limitar_subida(double bytes_por_segundo);
    void atrasar(std::chrono::milliseconds tempo);
    void redirecionar(const std::string& caminho, std::string destino, int status = 302);

    int pedidos() const { return contador_.load(); }
    std::vector<PedidoRecebido> recebidos() const;

    struct Interno;

private:
    void aceitar();
    void atender(std::intptr_t soquete);

    Modo modo_;
    std::unique_ptr<Interno> interno_;
    std::uint16_t porta_ = 0;
    std::atomic<bool> parando_{false};
    std::atomic<int> contador_{0};
    std::thread aceitador_;
};

// HTTPS with the test authority where the build has it (Linux), plain HTTP
// on loopback elsewhere (Windows under Wine).
inline constexpr ServidorHttp::Modo MODO_PADRAO =
#ifdef _WIN32
    ServidorHttp::Modo::http;
#else
    ServidorHttp::Modo::https;
#endif

class Porta;

// Routes of a speed-test service on `s`: "/__down?bytes=N" answers N bytes
// (with a "cf-ray" header made of an identifier, "-" and `local`, none when
// `local` is empty) and "/__up" reads the body and answers 200. With a
// `porta`, every answer waits there until the test opens it.
void rotas_teste_velocidade(ServidorHttp& s, const std::string& local = "GRU", Porta* porta = nullptr);

}  // namespace apoio
