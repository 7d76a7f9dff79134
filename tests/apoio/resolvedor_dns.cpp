/*
 * Serves DNS over UDP on loopback addresses for tests. Each resolver binds two sockets on its
 * address, then its thread takes queries from the first, records when they came, and sends the
 * scripted datagrams or a default reply, unless it is mute. The destructor sets the stop flag and
 * joins the thread before it closes the sockets. A group opens resolvers on consecutive addresses
 * that share one port.
 */
#include "apoio/resolvedor_dns.hpp"

#include "apoio/soquete.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif

#include <stdexcept>

namespace apoio {

namespace {

#ifdef _WIN32
struct Winsock {
    Winsock() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};
#endif

Soquete soquete(std::intptr_t s) { return static_cast<Soquete>(s); }
void fechar(std::intptr_t s) { fechar_soquete(soquete(s)); }

std::intptr_t abrir(const std::string& endereco, std::uint16_t porta) {
#ifdef _WIN32
    static Winsock winsock;
#endif
    const auto s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    inet_pton(AF_INET, endereco.c_str(), &a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        fechar(static_cast<std::intptr_t>(s));
        throw std::runtime_error("não consegui abrir " + endereco + ":" + std::to_string(porta));
    }
    return static_cast<std::intptr_t>(s);
}

// Reads the bound port back from the system, which chose it if port 0 was asked for.
std::uint16_t porta_de(std::intptr_t s) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(soquete(s), reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// High byte first, as DNS wants: 0xC00C is appended as C0 0C.
void anexar16(std::string& m, unsigned v) {
    m.push_back(static_cast<char>((v >> 8) & 0xFF));
    m.push_back(static_cast<char>(v & 0xFF));
}

}  // namespace

std::string resposta_dns(std::string_view consulta, int rcode, const std::string& endereco) {
    if (consulta.size() < 12) return {};
    std::string r(consulta);  // header and question
    r[2] = static_cast<char>(static_cast<unsigned char>(r[2]) | 0x80);  // QR
    r[3] = static_cast<char>(0x80 | (rcode & 0x0F));                    // RA and the code
    if (rcode != 0) return r;
    r[7] = 1;  // one answer
    // The two top bits mark a compression pointer; the rest, 0x0C, is offset 12, just past the
    // header.
    anexar16(r, 0xC00C);  // the question's name, by pointer
    // Type A, class IN, a 32-bit TTL of 300 seconds written as two halves, then the address
    // length.
    anexar16(r, 1);
    anexar16(r, 1);
    anexar16(r, 0);
    anexar16(r, 300);
    anexar16(r, 4);
    in_addr a{};
    inet_pton(AF_INET, endereco.c_str(), &a);
    r.append(reinterpret_cast<const char*>(&a), 4);
    return r;
}

ResolvedorLoopback::ResolvedorLoopback(const std::string& endereco, std::uint16_t porta,
                                       std::chrono::microseconds atraso, bool mudo, Roteiro roteiro)
    : endereco_(endereco), atraso_(atraso), mudo_(mudo), roteiro_(std::move(roteiro)) {
    s_ = abrir(endereco, porta);
    porta_ = porta_de(s_);
    try {
        outro_ = abrir(endereco, 0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the first socket is closed by
        // hand.
        fechar(s_);
        throw;
    }
    thread_ = std::thread([this] { servir(); });
}

ResolvedorLoopback::~ResolvedorLoopback() {
    parar_ = true;
    thread_.join();
    fechar(s_);
    fechar(outro_);
}

std::vector<std::chrono::steady_clock::time_point> ResolvedorLoopback::chegadas() const {
    std::lock_guard trava(mutex_chegadas_);
    return chegadas_;
}

void ResolvedorLoopback::servir() {
    char buffer[1500];
    while (!parar_) {
        fd_set leitura;
        FD_ZERO(&leitura);
        FD_SET(soquete(s_), &leitura);
        // The timeout lets an idle loop look at `parar_` again every 20 ms; without it the
        // destructor's join could wait forever.
        timeval espera{0, 20'000};
        if (::select(static_cast<int>(s_) + 1, &leitura, nullptr, nullptr, &espera) != 1) continue;
        sockaddr_in de{};
        socklen_t n = sizeof de;
        const auto lidos = ::recvfrom(soquete(s_), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&de), &n);
        if (lidos <= 0) continue;
        {
            std::lock_guard trava(mutex_chegadas_);
            chegadas_.push_back(std::chrono::steady_clock::now());
        }
        // Counted after the time is stored, so a test that sees n queries finds at least n
        // arrivals. Mute resolvers count too.
        ++consultas_;
        if (mudo_) continue;
        const std::string_view consulta(buffer, static_cast<std::size_t>(lidos));
        std::vector<Envio> envios = roteiro_ ? roteiro_(consulta) : std::vector<Envio>{{resposta_dns(consulta)}};
        // Holds up the resolver's only thread: queries that come meanwhile stay in the socket
        // until the replies are sent.
        if (atraso_.count() > 0) std::this_thread::sleep_for(atraso_);
        for (const auto& e : envios)
            ::sendto(soquete(e.de_outra_porta ? outro_ : s_), e.datagrama.data(), static_cast<int>(e.datagrama.size()),
                     0, reinterpret_cast<sockaddr*>(&de), n);
    }
}

GrupoResolvedores::GrupoResolvedores(const std::vector<std::chrono::microseconds>& atrasos) {
    // The first takes a free port; the rest may find it taken on their address: start over then.
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        lista_.clear();
        try {
            for (std::size_t i = 0; i < atrasos.size(); ++i) {
                const std::string endereco = "127.0.0." + std::to_string(i + 1);
                lista_.push_back(std::make_unique<ResolvedorLoopback>(endereco, porta_, atrasos[i], atrasos[i].count() < 0));
                porta_ = lista_.front()->porta();
            }
            return;
        } catch (const std::runtime_error&) {
            // Back to 0, so that the next attempt draws a port anew instead of insisting on the
            // one that failed.
            porta_ = 0;
        }
    }
    throw std::runtime_error("não consegui abrir os resolvedores de teste");
}

}  // namespace apoio
