// Network facts on Linux: getifaddrs for the adapters, /sys for link speed,
// /proc/net/arp for the neighbour table, plain sockets for the probes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "plataforma/linux/falha.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/rede.hpp"

namespace plataforma {

namespace {

// Turns kernel and resolver data into plain values: adapter states and addresses, the time of a
// TCP connection, a reverse name and the neighbour table. Both adapter queries take a fresh
// getifaddrs list, held by a guard object while they walk it and group its entries by adapter
// name. The TCP and reverse-name probes work with IPv4 only and report failure as an empty result.
// RedeLinux declares no fields, so no call depends on an earlier one.
std::string texto_ipv4(const sockaddr* a) {
    char b[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, b, sizeof b);
    return b;
}

// Two upper-case digits per byte, high half first, joined by dashes: bytes 0x0A 0xF3 give "0A-F3".
// A length of 0 gives an empty string.
std::string texto_mac(const unsigned char* d, int n) {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += '-';
        s += hex[d[i] >> 4];
        s += hex[d[i] & 15];
    }
    return s;
}

// Owns one getifaddrs list. Pointers taken from begin() are valid only while the object lives, and
// copying is deleted because two owners would free the same list twice.
class Interfaces {
public:
    Interfaces() {
        if (getifaddrs(&lista_) != 0) falhar(errno, "getifaddrs");
    }
    ~Interfaces() { freeifaddrs(lista_); }
    Interfaces(const Interfaces&) = delete;
    Interfaces& operator=(const Interfaces&) = delete;
    const ifaddrs* begin() const { return lista_; }

private:
    ifaddrs* lista_ = nullptr;
};

// In Mb/s, with 0 standing for unknown: the file may be missing, refuse to be read while the link
// is down, or hold -1.
int velocidade(const std::string& nome) {
    std::ifstream f("/sys/class/net/" + nome + "/speed");
    int v = 0;
    if (!(f >> v) || v < 0) return 0;
    return v;
}

class RedeLinux : public Rede {
public:
    std::map<std::string, EstadoInterface> estado_interfaces() override {
        Interfaces ifs;
        std::map<std::string, EstadoInterface> estados;
        for (const ifaddrs* i = ifs.begin(); i; i = i->ifa_next) {
            // getifaddrs gives an entry per address, so an adapter's name repeats; the first entry
            // settles its state and the speed file is read once per name.
            if (estados.count(i->ifa_name)) continue;
            estados[i->ifa_name] = {(i->ifa_flags & IFF_UP) != 0, velocidade(i->ifa_name)};
        }
        return estados;
    }

    EnderecosInterfaces enderecos_interfaces() override {
        Interfaces ifs;
        EnderecosInterfaces lista;
        for (const ifaddrs* i = ifs.begin(); i; i = i->ifa_next) {
            auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& p) { return p.first == i->ifa_name; });
            // The adapter is listed before its address is looked at, so one without a usable
            // address still appears, with an empty vector. Order is that of first appearance.
            if (it == lista.end()) {
                lista.emplace_back(i->ifa_name, std::vector<EnderecoInterface>{});
                // emplace_back may move the storage and invalidate the iterator, so it is taken
                // again.
                it = lista.end() - 1;
            }
            if (!i->ifa_addr) continue;
            EnderecoInterface e;
            switch (i->ifa_addr->sa_family) {
                case AF_INET:
                    e.familia = FamiliaEndereco::ipv4;
                    e.endereco = texto_ipv4(i->ifa_addr);
                    if (i->ifa_netmask) e.mascara = texto_ipv4(i->ifa_netmask);
                    break;
                case AF_INET6: {
                    char b[INET6_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, b, sizeof b);
                    e.familia = FamiliaEndereco::ipv6;
                    e.endereco = b;
                    break;
                }
                case AF_PACKET: {
                    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
                    e.familia = FamiliaEndereco::enlace;
                    e.endereco = texto_mac(ll->sll_addr, ll->sll_halen);
                    break;
                }
                // Continues the for loop, not the switch, so an address of another family adds
                // nothing.
                default: continue;
            }
            it->second.push_back(std::move(e));
        }
        return lista;
    }

    std::optional<double> conectar_tcp(const std::string& host, std::uint16_t porta, double timeout) override {
        addrinfo dica{};
        dica.ai_family = AF_INET;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &dica, &res) != 0 || !res) return std::nullopt;
        // Copied out because freeaddrinfo releases the address. Only the first result is tried,
        // and the port, left out of the lookup, is filled in afterwards.
        sockaddr_in destino = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
        freeaddrinfo(res);
        destino.sin_port = htons(porta);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) return std::nullopt;
        // Started after name resolution, so the figure covers the connection alone.
        const auto inicio = std::chrono::steady_clock::now();
        std::optional<double> ms;
        int r = ::connect(s, reinterpret_cast<sockaddr*>(&destino), sizeof destino);
        // A non-blocking connect normally reports EINPROGRESS. POLLOUT then marks its end, good or
        // bad, and SO_ERROR tells which. With timeout 1.5 poll waits up to 1500 ms; if it expires,
        // r is still -1 and no time is returned.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(timeout * 1000)) == 1) {
                int erro = 0;
                socklen_t t = sizeof erro;
                getsockopt(s, SOL_SOCKET, SO_ERROR, &erro, &t);
                r = erro == 0 ? 0 : -1;
            }
        }
        if (r == 0) ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
        ::close(s);
        return ms;
    }

    std::string nome_reverso(const std::string& ip) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) return "";
        char nome[NI_MAXHOST] = {};
        // NI_NAMEREQD makes a missing name an error; without it the numeric address would come
        // back as if it were a name.
        if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, nome, sizeof nome, nullptr, 0, NI_NAMEREQD) != 0)
            return "";
        return nome;
    }

    std::vector<std::pair<std::string, std::string>> tabela_arp() override {
        std::vector<std::pair<std::string, std::string>> tabela;
        std::ifstream f("/proc/net/arp");
        std::string linha;
        std::getline(f, linha);  // column titles
        while (std::getline(f, linha)) {
            std::istringstream campos(linha);
            std::string ip, tipo, flags, mac;
            if (!(campos >> ip >> tipo >> flags >> mac)) continue;
            if (flags == "0x0" || mac == "00:00:00:00:00:00") continue;  // incomplete
            // The address stays as the kernel writes it, with colons, unlike the dashed form of
            // texto_mac, so the two need converting before they are compared.
            tabela.emplace_back(ip, mac);
        }
        return tabela;
    }
};

}  // namespace

Rede& nativo::rede() {
    static RedeLinux r;
    return r;
}

}  // namespace plataforma
