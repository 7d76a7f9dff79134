#pragma once
// UDP over IPv4 for short question-and-answer exchanges (DNS queries).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

// An IPv4 UDP socket tied to one peer: once connected, the system hands it
// only datagrams from that address and port, and reports a closed port.
class SoqueteUdp {
public:
    // Throws ErroSistema when the system cannot give us a socket.
    SoqueteUdp();
    ~SoqueteUdp();
    SoqueteUdp(const SoqueteUdp&) = delete;
    SoqueteUdp& operator=(const SoqueteUdp&) = delete;

    // False when `ipv4` is not a dotted IPv4 address or the system refuses it.
    bool conectar(const std::string& ipv4, std::uint16_t porta);

    // False when the system reports an error (network or host unreachable...).
    bool enviar(std::string_view dados);

    // One datagram of at most `maximo` bytes from the peer, waiting no later
    // than `limite`; nullopt on time-out or on an error the system reports
    // (the peer's port closed, say).
    std::optional<std::string> receber(std::chrono::steady_clock::time_point limite, std::size_t maximo);

private:
    std::intptr_t s_;
};

}  // namespace plataforma
