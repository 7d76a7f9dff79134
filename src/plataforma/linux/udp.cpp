/*
 * Exchanges IPv4 datagrams over one UDP socket, held from construction to destruction. conectar
 * comes first: it fixes the peer that enviar sends to and receber accepts from. Receiving takes a
 * deadline, not a duration, so retries don't lengthen the wait.
 */
#include "plataforma/udp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "plataforma/linux/falha.hpp"

namespace plataforma {

SoqueteUdp::SoqueteUdp() : s_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (s_ < 0) falhar(errno);
}

SoqueteUdp::~SoqueteUdp() { ::close(static_cast<int>(s_)); }

bool SoqueteUdp::conectar(const std::string& ipv4, std::uint16_t porta) {
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(porta);
    if (::inet_pton(AF_INET, ipv4.c_str(), &destino.sin_addr) != 1) return false;
    // On UDP this sends no packet, so success doesn't show that the peer is listening.
    return ::connect(static_cast<int>(s_), reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
}

bool SoqueteUdp::enviar(std::string_view dados) {
    for (;;) {
        const ssize_t n = ::send(static_cast<int>(s_), dados.data(), dados.size(), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<size_t>(n) == dados.size();
        if (errno != EINTR) return false;
    }
}

std::optional<std::string> SoqueteUdp::receber(std::chrono::steady_clock::time_point limite, std::size_t maximo) {
    using namespace std::chrono;
    std::string buffer(maximo, '\0');
    for (;;) {
        // Rounds up to whole milliseconds: 0.4 ms left becomes 1, not a 0 that would give up
        // early.
        const auto resta = duration_cast<milliseconds>(limite - steady_clock::now() + microseconds(999)).count();
        if (resta <= 0) return std::nullopt;
        pollfd p{static_cast<int>(s_), POLLIN, 0};
        const int pronto = ::poll(&p, 1, static_cast<int>(resta));
        if (pronto < 0 && errno == EINTR) continue;
        if (pronto <= 0) return std::nullopt;
        // Readiness can vanish after poll, so a blocking read could outlast the deadline. A
        // datagram longer than maximo is cut.
        const ssize_t n = ::recv(static_cast<int>(s_), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return std::nullopt;  // ECONNREFUSED: the peer's port is closed
        }
        // An empty datagram gives an empty string, not nullopt.
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }
}

}  // namespace plataforma
