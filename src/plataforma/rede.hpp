#pragma once
// Network facts and sockets: the adapters with their state and addresses,
// timed TCP connects, reverse name lookups and the address-resolution table.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plataforma {

enum class FamiliaEndereco { ipv4, ipv6, enlace, outra };

struct EnderecoInterface {
    FamiliaEndereco familia = FamiliaEndereco::outra;
    std::string endereco;  // dotted IPv4, IPv6 text, or a MAC as "AA-BB-CC-DD-EE-FF"
    std::string mascara;   // dotted netmask for IPv4; empty otherwise
};

struct EstadoInterface {
    bool ativa = false;
    int velocidade_mbps = 0;  // 0 when unknown
};

using EnderecosInterfaces = std::vector<std::pair<std::string, std::vector<EnderecoInterface>>>;

class Rede {
public:
    virtual ~Rede() = default;

    // Up flag and link speed by adapter name (Windows: the display name).
    // Throws ErroSistema.
    virtual std::map<std::string, EstadoInterface> estado_interfaces() = 0;
    // Each adapter's addresses, adapters in the order the system lists them.
    // Throws ErroSistema.
    virtual EnderecosInterfaces enderecos_interfaces() = 0;
    // Milliseconds to open (and at once close) one TCP connection to the
    // first IPv4 address of `host`; nullopt when the name does not resolve or
    // the connect fails or takes longer than `timeout` seconds. Resolution is
    // not part of the time.
    virtual std::optional<double> conectar_tcp(const std::string& host, std::uint16_t porta, double timeout) = 0;
    // The resolver's name for an IPv4 address; empty when it knows none.
    virtual std::string nome_reverso(const std::string& ip) = 0;
    // (IPv4 address, MAC) pairs of the system's neighbour table, complete
    // entries only. Linux only: on Windows the services read `arp -a`.
    virtual std::vector<std::pair<std::string, std::string>> tabela_arp() = 0;
};

}  // namespace plataforma
