#include "apoio/servidor_http.hpp"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <set>
#include <stdexcept>

#include "apoio/porta.hpp"
#include "apoio/soquete.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif

namespace apoio {

namespace {

using Relogio = std::chrono::steady_clock;

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iguais_sem_caixa(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return minuscula(x) == minuscula(y); });
}

// A line of a given speed shared by every connection: each piece of data takes
// its slot of time, and is let through when its slot ends.
class Ritmo {
public:
    void taxa(double bytes_por_segundo) {
        std::lock_guard t(m_);
        taxa_ = bytes_por_segundo;
        // Drops the time already booked at the former speed, so the new rate counts from now.
        proximo_ = Relogio::now();
    }
    void esperar(std::size_t bytes) {
        Relogio::time_point fim;
        {
            std::lock_guard t(m_);
            // A rate of zero or less means no limit.
            if (taxa_ <= 0) return;
            const auto agora = Relogio::now();
            // An idle line saves up no credit: the next slot starts now, not in the past.
            if (proximo_ < agora) proximo_ = agora;
            // At 1,000,000 bytes per second, 16384 bytes book about 16.4 ms. Two connections
            // asking together on an idle line get slots that end after about 16.4 and 32.8 ms, and
            // so share the speed.
            proximo_ += std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(bytes / taxa_));
            fim = proximo_;
        }
        // Sleeps with the mutex released, so that other connections can book their slots
        // meanwhile.
        std::this_thread::sleep_until(fim);
    }

private:
    std::mutex m_;
    double taxa_ = 0;
    Relogio::time_point proximo_ = Relogio::now();
};

const char* razao(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

#ifndef _WIN32
struct Credenciais {
    std::string ca_pem;
    std::string cert_pem;
    std::string chave_pem;
};

std::string pem_de(X509* x) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(b, &dados);
    // The memory BIO owns these bytes, so they are copied before it is freed.
    std::string s(dados, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

std::string pem_de(EVP_PKEY* k) {
    BIO* b = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, and `contexto_tls` reads it
    // back without one.
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(b, &dados);
    std::string s(dados, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

// Builds and signs a certificate that the caller must free. Without an `emissor` the certificate
// names itself as issuer, and `chave_emissor` must then be its own key, as for the test authority.
X509* certificado(EVP_PKEY* chave, const char* nome, X509* emissor, EVP_PKEY* chave_emissor, bool ca, long serie) {
    X509* x = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serie);
    // Valid from an hour ago, so that a slightly slow clock still accepts it, until seven days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
    X509_set_pubkey(x, chave);
    X509_NAME* n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
    X509_set_issuer_name(x, emissor ? X509_get_subject_name(emissor) : n);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emissor ? emissor : x, x, nullptr, nullptr, 0);
    auto extensao = [&](int nid, const char* valor) {
        X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    };
    if (ca) {
        extensao(NID_basic_constraints, "critical,CA:TRUE");
        extensao(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extensao(NID_basic_constraints, "critical,CA:FALSE");
        // The address that `base` hands out must be listed here, since clients compare the host
        // with these names.
        extensao(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        extensao(NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(x, chave_emissor, EVP_sha256());
    return x;
}

// One test authority and server certificate per run.
const Credenciais& credenciais() {
    // A local static is built once even if several threads get here together, so all HTTPS servers
    // of the run share one authority.
    static const Credenciais c = [] {
        EVP_PKEY* chave_ca = EVP_EC_gen("P-256");
        EVP_PKEY* chave = EVP_EC_gen("P-256");
        if (!chave_ca || !chave) throw std::runtime_error("OpenSSL não gerou as chaves de teste");
        X509* ca = certificado(chave_ca, "Korvana CA de teste", nullptr, chave_ca, true, 1);
        X509* servidor = certificado(chave, "127.0.0.1", ca, chave_ca, false, 2);
        Credenciais r{pem_de(ca), pem_de(servidor), pem_de(chave)};
        X509_free(servidor);
        X509_free(ca);
        EVP_PKEY_free(chave);
        EVP_PKEY_free(chave_ca);
        return r;
    }();
    return c;
}

// Loads the server certificate and key from their PEM text into a new context, which the caller
// must free. The context takes references of its own, so `x` and `k` are released here.
SSL_CTX* contexto_tls() {
    const Credenciais& c = credenciais();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* b = BIO_new_mem_buf(c.cert_pem.data(), static_cast<int>(c.cert_pem.size()));
    X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    b = BIO_new_mem_buf(c.chave_pem.data(), static_cast<int>(c.chave_pem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    if (!ctx || !x || !k || SSL_CTX_use_certificate(ctx, x) != 1 || SSL_CTX_use_PrivateKey(ctx, k) != 1)
        throw std::runtime_error("OpenSSL recusou o certificado de teste");
    X509_free(x);
    EVP_PKEY_free(k);
    return ctx;
}
#endif

// One connection's byte stream, plain or TLS.
class Canal {
public:
    explicit Canal(Soquete s) : s_(s) {}
    virtual ~Canal() = default;
    virtual bool iniciar() { return true; }
    // Returns as recv does: the bytes read, 0 when the peer has closed, negative on error. Callers
    // treat the last two alike.
    virtual int ler(char* d, int n) { return static_cast<int>(::recv(s_, d, n, 0)); }
    virtual bool escrever(const char* d, std::size_t n) {
        // One send may take only part of the data, so the rest is tried again. The 1 MiB cap keeps
        // the size within an int.
        while (n > 0) {
            const int k = static_cast<int>(::send(s_, d, static_cast<int>(std::min<std::size_t>(n, 1 << 20)), 0));
            if (k <= 0) return false;
            d += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }
    virtual void encerrar() {}

protected:
    Soquete s_;
};

#ifndef _WIN32
class CanalTls : public Canal {
public:
    // SSL_set_fd does not hand over the socket: freeing `ssl_` leaves it open, and `atender`
    // closes it afterwards.
    CanalTls(Soquete s, SSL_CTX* ctx) : Canal(s), ssl_(SSL_new(ctx)) { SSL_set_fd(ssl_, s); }
    ~CanalTls() override { SSL_free(ssl_); }
    bool iniciar() override { return SSL_accept(ssl_) == 1; }
    int ler(char* d, int n) override { return SSL_read(ssl_, d, n); }
    bool escrever(const char* d, std::size_t n) override {
        while (n > 0) {
            const int k = SSL_write(ssl_, d, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
            if (k <= 0) return false;
            d += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }
    // Sends the TLS close notice, by which a client tells a finished stream from a broken one.
    void encerrar() override { SSL_shutdown(ssl_); }

private:
    SSL* ssl_;
};
#endif

}  // namespace

// State shared by the test, the accepting thread and the connection threads. `m` guards the maps,
// the recorded requests, the open sockets and the failure, cut and delay settings. `escuta` and
// `tls` are set before the accepting thread starts and released after the last join, so they are
// read without it.
struct ServidorHttp::Interno {
    Soquete escuta = SOQUETE_INVALIDO;
#ifndef _WIN32
    SSL_CTX* tls = nullptr;
#endif
    std::mutex m;
    std::map<std::string, Rota> rotas;
    std::map<std::string, std::pair<std::string, int>> redirecoes;
    std::vector<PedidoRecebido> recebidos;
    std::set<Soquete> abertos;
    std::vector<std::thread> conexoes;
    int falhar_n = 0;
    int falhar_status = 0;
    std::uint64_t corte = 0;
    std::chrono::milliseconds atraso{0};
    Ritmo descida, subida;
};

std::optional<std::string> PedidoRecebido::cabecalho(const std::string& nome) const {
    for (const auto& [n, v] : cabecalhos)
        if (iguais_sem_caixa(n, nome)) return v;
    return std::nullopt;
}

// Returns the first match in the query, without percent-decoding: in "/x?bytes=100&y", `bytes`
// gives "100", `y` gives an empty string, and any other name gives nullopt.
std::optional<std::string> PedidoRecebido::parametro(const std::string& nome) const {
    const auto q = alvo.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string resto = alvo.substr(q + 1);
    std::size_t i = 0;
    while (i <= resto.size()) {
        const auto fim = std::min(resto.find('&', i), resto.size());
        const std::string par = resto.substr(i, fim - i);
        const auto igual = par.find('=');
        if (par.substr(0, igual) == nome) return igual == std::string::npos ? "" : par.substr(igual + 1);
        // After the last pair this is size + 1, which ends the loop; the `<=` above still admits
        // an empty final pair.
        i = fim + 1;
    }
    return std::nullopt;
}

ServidorHttp::ServidorHttp(Modo modo) : modo_(modo), interno_(std::make_unique<Interno>()) {
#ifdef _WIN32
    if (modo == Modo::https) throw std::runtime_error("HTTPS de teste só existe no Linux");
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#else
    if (modo == Modo::https) interno_->tls = contexto_tls();
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up fails our write, nothing more
#endif
    Soquete s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == SOQUETE_INVALIDO) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system picks a free port, read back by getsockname below, so servers running side by
    // side do not collide.
    a.sin_port = 0;
    socklen_t tam = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 128) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &tam) != 0) {
        fechar_soquete(s);
        throw std::runtime_error("o servidor de teste não pôde escutar em 127.0.0.1");
    }
    interno_->escuta = s;
    porta_ = ntohs(a.sin_port);
    // Started last, once the listening socket and the TLS context are in place for it to use.
    aceitador_ = std::thread([this] { aceitar(); });
}

ServidorHttp::~ServidorHttp() {
    parando_ = true;
    // Once this thread has ended nobody adds to `conexoes`, so the joins below can walk the vector
    // without the lock.
    aceitador_.join();
    {
        std::lock_guard t(interno_->m);
        // Shuts both directions, which wakes a thread blocked on a silent client. The lock is let
        // go before the joins because each ending connection takes it to leave `abertos`.
        for (Soquete s : interno_->abertos) ::shutdown(s, 2);
    }
    for (auto& c : interno_->conexoes) c.join();
    fechar_soquete(interno_->escuta);
#ifndef _WIN32
    if (interno_->tls) SSL_CTX_free(interno_->tls);
#endif
}

std::string ServidorHttp::base() const {
    return std::string(modo_ == Modo::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(porta_);
}

const std::string& ServidorHttp::ca_pem() const {
    static const std::string vazio;
#ifndef _WIN32
    if (modo_ == Modo::https) return credenciais().ca_pem;
#endif
    return vazio;
}

void ServidorHttp::rota(const std::string& caminho, Rota r) {
    std::lock_guard t(interno_->m);
    interno_->rotas[caminho] = std::move(r);
}

// `n` is compared with the running number of each request, in the order their headers were
// completed across all connections, so only that one request fails.
void ServidorHttp::falhar_pedido(int n, int status) {
    std::lock_guard t(interno_->m);
    interno_->falhar_n = n;
    interno_->falhar_status = status;
}

// Zero turns the cut off; any other value caps the body bytes sent in each later answer.
void ServidorHttp::cortar_corpo(std::uint64_t bytes) {
    std::lock_guard t(interno_->m);
    interno_->corte = bytes;
}

void ServidorHttp::limitar_descida(double bytes_por_segundo) { interno_->descida.taxa(bytes_por_segundo); }
void ServidorHttp::limitar_subida(double bytes_por_segundo) { interno_->subida.taxa(bytes_por_segundo); }

void ServidorHttp::atrasar(std::chrono::milliseconds tempo) {
    std::lock_guard t(interno_->m);
    interno_->atraso = tempo;
}

void ServidorHttp::redirecionar(const std::string& caminho, std::string destino, int status) {
    std::lock_guard t(interno_->m);
    interno_->redirecoes[caminho] = {std::move(destino), status};
}

std::vector<PedidoRecebido> ServidorHttp::recebidos() const {
    std::lock_guard t(interno_->m);
    return interno_->recebidos;
}

void ServidorHttp::aceitar() {
    while (!parando_) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(interno_->escuta, &fds);
        // Wakes every 50 ms to look at `parando_`, which bounds the destructor's wait for this
        // thread.
        timeval espera{0, 50'000};
        if (::select(static_cast<int>(interno_->escuta + 1), &fds, nullptr, nullptr, &espera) <= 0) continue;
        Soquete c = ::accept(interno_->escuta, nullptr, nullptr);
        if (c == SOQUETE_INVALIDO) continue;
        std::lock_guard t(interno_->m);
        // Listed before its thread starts, so that the thread's own erase comes after the
        // insertion.
        interno_->abertos.insert(c);
        interno_->conexoes.emplace_back([this, c] { atender(static_cast<std::intptr_t>(c)); });
    }
}

// Handles one request from handshake to close. Each early return goes through `fechar`, which
// leaves the socket closed and off the list.
void ServidorHttp::atender(std::intptr_t bruto) {
    const auto s = static_cast<Soquete>(bruto);
    Interno& in = *interno_;
    std::unique_ptr<Canal> canal;
#ifndef _WIN32
    if (in.tls) canal = std::make_unique<CanalTls>(s, in.tls);
#endif
    if (!canal) canal = std::make_unique<Canal>(s);
    auto fechar = [&] {
        {
            std::lock_guard t(in.m);
            // Must come before the close: the system may give the same number to a new connection
            // at once, and a late erase would drop that one from the list.
            in.abertos.erase(s);
        }
        // The channel goes first, as a TLS one still refers to the socket.
        canal.reset();
        fechar_soquete(s);
    };
    if (!canal->iniciar()) return fechar();

    // Request line and headers.
    std::string dados;
    char bloco[16384];
    std::size_t fim_cab;
    while ((fim_cab = dados.find("\r\n\r\n")) == std::string::npos) {
        const int n = canal->ler(bloco, sizeof bloco);
        // The size is checked before the new block is added, so headers may pass 64 KiB by up to
        // one block before the connection is dropped.
        if (n <= 0 || dados.size() > 65536) return fechar();
        dados.append(bloco, static_cast<std::size_t>(n));
    }
    PedidoRecebido p;
    {
        const auto fim_linha = dados.find("\r\n");
        const std::string linha = dados.substr(0, fim_linha);
        const auto e1 = linha.find(' ');
        const auto e2 = linha.find(' ', e1 + 1);
        // "GET /a?b=1 HTTP/1.1" gives the method "GET", the target "/a?b=1" and the path "/a",
        // which is what routes and redirects are looked up by.
        p.metodo = linha.substr(0, e1);
        p.alvo = linha.substr(e1 + 1, e2 - e1 - 1);
        p.caminho = p.alvo.substr(0, p.alvo.find('?'));
        std::size_t i = fim_linha + 2;
        while (i < fim_cab) {
            const auto f = dados.find("\r\n", i);
            const std::string h = dados.substr(i, f - i);
            if (const auto d = h.find(':'); d != std::string::npos) {
                std::string v = h.substr(d + 1);
                // For a value of blanks alone the search gives npos, which erases it all and
                // leaves an empty value.
                v.erase(0, v.find_first_not_of(" \t"));
                p.cabecalhos.emplace_back(h.substr(0, d), v);
            }
            i = f + 2;
        }
    }
    const int numero = ++contador_;

    // Body, read at the upload line's pace.
    std::uint64_t tamanho = 0;
    // A missing or non-numeric length leaves 0, so the request is answered without waiting for a
    // body.
    if (auto cl = p.cabecalho("Content-Length")) std::from_chars(cl->data(), cl->data() + cl->size(), tamanho);
    // Reads do not stop at the blank line, so the start of the body may already be here.
    std::string resto = dados.substr(fim_cab + 4);
    auto guardar = [&](const char* d, std::size_t n) {
        p.tamanho_corpo += n;
        // Keeps only the first MiB in memory, while `tamanho_corpo` goes on counting: a 5 MiB
        // upload reports its full size.
        if (p.corpo.size() < (1u << 20)) p.corpo.append(d, std::min<std::size_t>(n, (1u << 20) - p.corpo.size()));
    };
    in.subida.esperar(resto.size());
    guardar(resto.data(), resto.size());
    while (p.tamanho_corpo < tamanho) {
        const int pedir = static_cast<int>(std::min<std::uint64_t>(sizeof bloco, tamanho - p.tamanho_corpo));
        const int n = canal->ler(bloco, pedir);
        if (n <= 0) return fechar();
        in.subida.esperar(static_cast<std::size_t>(n));
        guardar(bloco, static_cast<std::size_t>(n));
    }

    RespostaTeste r;
    Rota rota;
    std::uint64_t corte;
    std::chrono::milliseconds atraso;
    bool pronta = false;
    {
        // The request is recorded and the settings are copied under one lock, so a change by the
        // test applies to the whole answer or not at all. A set failure wins over a redirect, a
        // redirect over a route, and what is left gets 404.
        std::lock_guard t(in.m);
        in.recebidos.push_back(p);
        corte = in.corte;
        atraso = in.atraso;
        if (numero == in.falhar_n) {
            r = {in.falhar_status, {}, "falha de teste", {}};
            pronta = true;
        } else if (auto it = in.redirecoes.find(p.caminho); it != in.redirecoes.end()) {
            r = {it->second.second, {{"Location", it->second.first}}, "", {}};
            pronta = true;
        } else if (auto rt = in.rotas.find(p.caminho); rt != in.rotas.end()) {
            rota = rt->second;
        } else {
            r = {404, {}, "não encontrado", {}};
            pronta = true;
        }
    }
    if (!pronta) {
        try {
            // Runs on a copy and without the lock, since a route may block, as one waiting on a
            // Porta does, and other requests must go on. An exception becomes a 500 here; leaving
            // the thread, it would end the program.
            r = rota(p);
        } catch (...) {
            r = {500, {}, "erro na rota", {}};
        }
    }
    if (atraso.count() > 0) std::this_thread::sleep_for(atraso);

    // A non-empty `corpo` wins; `gerar` gives just a length, filled with made-up bytes. With
    // neither, the body is empty.
    const std::uint64_t total = r.corpo.empty() && r.gerar ? *r.gerar : r.corpo.size();
    std::string cab = "HTTP/1.1 " + std::to_string(r.status) + " " + razao(r.status) + "\r\n";
    // Announces the full length even when the body will be cut: with a cut at 1000 and a body of
    // 5000, the client is told 5000 and gets 1000, and can notice the loss.
    cab += "Content-Length: " + std::to_string(total) + "\r\nConnection: close\r\n";
    for (const auto& [n, v] : r.cabecalhos) cab += n + ": " + v + "\r\n";
    cab += "\r\n";
    if (!canal->escrever(cab.data(), cab.size())) return fechar();

    const std::uint64_t enviar = corte ? std::min(corte, total) : total;
    // One block of at most 16 KiB is sent over and over, so a huge generated download needs no
    // memory of its size.
    std::string gerado(r.corpo.empty() ? std::min<std::uint64_t>(16384, enviar) : 0, 'k');
    std::uint64_t feitos = 0;
    while (feitos < enviar) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(16384, enviar - feitos));
        // Waits for the slot before each block, so the client sees the set speed in steps of 16
        // KiB.
        in.descida.esperar(n);
        const char* d = r.corpo.empty() ? gerado.data() : r.corpo.data() + feitos;
        if (!canal->escrever(d, n)) return fechar();
        feitos += n;
    }
    if (enviar == total) canal->encerrar();  // a cut body ends without a clean close
    fechar();
}

// Registers the download and upload routes of a speed test. They keep the `porta` pointer and use
// it from connection threads, so a non-null one must outlive the server.
void rotas_teste_velocidade(ServidorHttp& s, const std::string& local, Porta* porta) {
    s.rota("/__down", [local, porta](const PedidoRecebido& p) {
        // The result is ignored: if the test never opens the door, the answer still goes out after
        // the default minute.
        if (porta) porta->esperar();
        std::uint64_t n = 0;
        // Without a readable `bytes` the count stays 0 and the download is empty.
        if (auto b = p.parametro("bytes")) std::from_chars(b->data(), b->data() + b->size(), n);
        RespostaTeste r;
        r.gerar = n;
        if (!local.empty()) r.cabecalhos.emplace_back("cf-ray", "8f1e2d3c4b5a6978-" + local);
        return r;
    });
    s.rota("/__up", [porta](const PedidoRecebido&) {
        // Routes run after the body has been read, so the door holds back the answer and not the
        // upload itself.
        if (porta) porta->esperar();
        return RespostaTeste{200, {}, "ok", {}};
    });
}

}  // namespace apoio
