/*
 * Sends and receives IPv4 datagrams through one Winsock socket per object. The constructor starts
 * Winsock and opens the socket; conectar then sets the peer, which must happen before enviar, as
 * that passes no address. Failures in the constructor throw, while the later steps report theirs
 * through the return value.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "plataforma/erro.hpp"
#include "plataforma/udp.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

// Winsock counts its users; the one start of this program is never undone.
void win32::iniciar_winsock() {
    static std::once_flag feito;
    // If the start throws, the flag stays unset and the next socket tries again.
    std::call_once(feito, [] {
        WSADATA dados;
        // WSAStartup returns its error directly; WSAGetLastError cannot be used before it
        // succeeds.
        if (const int e = WSAStartup(MAKEWORD(2, 2), &dados); e != 0) win32::falhar(static_cast<DWORD>(e), "WSAStartup");
    });
}

namespace {

SOCKET soquete(std::intptr_t s) { return static_cast<SOCKET>(s); }

}  // namespace

SoqueteUdp::SoqueteUdp() {
    win32::iniciar_winsock();
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) win32::falhar(static_cast<DWORD>(WSAGetLastError()), "socket");
    s_ = static_cast<std::intptr_t>(s);
}

SoqueteUdp::~SoqueteUdp() { closesocket(soquete(s_)); }

bool SoqueteUdp::conectar(const std::string& ipv4, std::uint16_t porta) {
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(porta);
    if (inet_pton(AF_INET, ipv4.c_str(), &destino.sin_addr) != 1) return false;
    // For UDP this only records the peer and sends nothing, so success does not show that anyone
    // is listening.
    return connect(soquete(s_), reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
}

bool SoqueteUdp::enviar(std::string_view dados) {
    const int n = send(soquete(s_), dados.data(), static_cast<int>(dados.size()), 0);
    return n != SOCKET_ERROR && static_cast<size_t>(n) == dados.size();
}

std::optional<std::string> SoqueteUdp::receber(std::chrono::steady_clock::time_point limite, std::size_t maximo) {
    using namespace std::chrono;
    std::string buffer(maximo, '\0');
    const auto resta = duration_cast<microseconds>(limite - steady_clock::now()).count();
    if (resta <= 0) return std::nullopt;
    fd_set leitura;
    FD_ZERO(&leitura);
    FD_SET(soquete(s_), &leitura);
    // With 2,500,000 microseconds left, this is 2 s and 500,000 µs.
    timeval espera{static_cast<long>(resta / 1'000'000), static_cast<long>(resta % 1'000'000)};
    if (select(0, &leitura, nullptr, nullptr, &espera) != 1) return std::nullopt;
    // A datagram is waiting (or an error is, such as the peer's port reported closed).
    const int n = recv(soquete(s_), buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n == SOCKET_ERROR) {
        // A longer datagram arrives cut to the buffer, as elsewhere.
        if (WSAGetLastError() == WSAEMSGSIZE) return buffer;
        return std::nullopt;
    }
    // An empty datagram gives an empty string, distinct from the nullopt of a timeout.
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

}  // namespace plataforma
