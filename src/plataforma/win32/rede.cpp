// Network facts on Windows: GetAdaptersAddresses for the adapters (display
// names, state, speed, unicast addresses with their prefix, MAC), Winsock for
// the probes.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <chrono>
#include <vector>

#include "plataforma/erro.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/rede.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

namespace {

// Without Winsock a connection or a name lookup simply fails.
bool winsock_pronto() {
    try {
        // Winsock must be started before any socket or name call. A failure arrives as ErroSistema
        // and becomes false, so the probes report "no answer" instead of throwing.
        win32::iniciar_winsock();
        return true;
    } catch (const ErroSistema&) {
        return false;
    }
}

std::string texto_ipv4(const in_addr& a) {
    char b[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, b, sizeof b);
    return b;
}

// The adapter list, grown until it fits.
std::vector<unsigned char> adaptadores() {
    ULONG tamanho = 32 * 1024;
    std::vector<unsigned char> dados;
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        dados.resize(tamanho);
        // The size goes in as the room available and comes back, on overflow, as the room needed,
        // which the next turn allocates. Adapters can appear between two calls, so one retry may
        // not be enough; after four tries the overflow is reported as an error.
        const ULONG r = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                                             reinterpret_cast<IP_ADAPTER_ADDRESSES*>(dados.data()), &tamanho);
        if (r == ERROR_SUCCESS) return dados;
        // No adapter data is not an error: the empty vector makes para_cada visit nothing.
        if (r == ERROR_NO_DATA) return {};
        if (r != ERROR_BUFFER_OVERFLOW) win32::falhar(r, "GetAdaptersAddresses");
    }
    win32::falhar(ERROR_BUFFER_OVERFLOW, "GetAdaptersAddresses");
}

// The records are linked by absolute pointers into this same buffer, so it is passed by reference:
// in a copied vector, Next would still point into the old one. The callers pass a temporary, so
// `f` must copy whatever it wants to keep.
template <typename F>
void para_cada(const std::vector<unsigned char>& dados, F f) {
    if (dados.empty()) return;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(dados.data()); a; a = a->Next) f(*a);
}

class RedeWin : public Rede {
public:
    std::map<std::string, EstadoInterface> estado_interfaces() override {
        std::map<std::string, EstadoInterface> estados;
        para_cada(adaptadores(), [&](const IP_ADAPTER_ADDRESSES& a) {
            // All bits set means the speed is unknown, and is reported as 0. Otherwise bits per
            // second become whole megabits: 1,000,000,000 gives 1000, and anything under one
            // megabit gives 0.
            const ULONG64 bps = a.TransmitLinkSpeed == static_cast<ULONG64>(-1) ? 0 : a.TransmitLinkSpeed;
            estados[win32::utf8(a.FriendlyName)] = {a.OperStatus == IfOperStatusUp,
                                                    static_cast<int>(bps / 1'000'000)};
        });
        return estados;
    }

    EnderecosInterfaces enderecos_interfaces() override {
        EnderecosInterfaces lista;
        para_cada(adaptadores(), [&](const IP_ADAPTER_ADDRESSES& a) {
            std::vector<EnderecoInterface> enderecos;
            // Adapters without a hardware address, such as loopback, get no link entry at all.
            if (a.PhysicalAddressLength > 0) {
                static const char* hex = "0123456789ABCDEF";
                std::string mac;
                for (ULONG i = 0; i < a.PhysicalAddressLength; ++i) {
                    if (i) mac += '-';
                    // High half of the byte first, then the low half, so 0x0A and 0x3F come out as
                    // "0A-3F".
                    mac += hex[a.PhysicalAddress[i] >> 4];
                    mac += hex[a.PhysicalAddress[i] & 15];
                }
                enderecos.push_back({FamiliaEndereco::enlace, mac, ""});
            }
            for (auto* u = a.FirstUnicastAddress; u; u = u->Next) {
                const sockaddr* s = u->Address.lpSockaddr;
                if (s->sa_family == AF_INET) {
                    ULONG mascara = 0;
                    // A prefix of 24 becomes 255.255.255.0. The mask is already in network order,
                    // so it goes into s_addr without a byte swap.
                    ConvertLengthToIpv4Mask(u->OnLinkPrefixLength, &mascara);
                    in_addr m{};
                    m.s_addr = mascara;
                    enderecos.push_back({FamiliaEndereco::ipv4,
                                         texto_ipv4(reinterpret_cast<const sockaddr_in*>(s)->sin_addr), texto_ipv4(m)});
                } else if (s->sa_family == AF_INET6) {
                    char b[INET6_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(s)->sin6_addr, b, sizeof b);
                    enderecos.push_back({FamiliaEndereco::ipv6, b, ""});
                }
            }
            lista.emplace_back(win32::utf8(a.FriendlyName), std::move(enderecos));
        });
        return lista;
    }

    std::optional<double> conectar_tcp(const std::string& host, std::uint16_t porta, double timeout) override {
        if (!winsock_pronto()) return std::nullopt;
        addrinfo dica{};
        dica.ai_family = AF_INET;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &dica, &res) != 0 || !res) return std::nullopt;
        // Copied out because the address belongs to the list freed on the next line. The cast
        // holds since the hint asked for AF_INET only; just the first address found is tried.
        sockaddr_in destino = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
        freeaddrinfo(res);
        destino.sin_port = htons(porta);
        SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return std::nullopt;
        // A blocking connect would wait as long as the system likes; non-blocking, it returns at
        // once and select applies the caller's timeout.
        u_long sem_bloqueio = 1;
        ioctlsocket(s, FIONBIO, &sem_bloqueio);
        // The clock starts after the name lookup, so neither the result nor the timeout includes
        // it.
        const auto inicio = std::chrono::steady_clock::now();
        std::optional<double> ms;
        int r = ::connect(s, reinterpret_cast<sockaddr*>(&destino), sizeof destino);
        if (r != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            // Winsock reports a finished connection in the write set and a refused one in the
            // exception set. Without the second set, a refusal would look like silence until the
            // timeout ran out.
            fd_set escrita, excecao;
            FD_ZERO(&escrita);
            FD_ZERO(&excecao);
            FD_SET(s, &escrita);
            FD_SET(s, &excecao);
            // Whole seconds and the remaining microseconds: 1.5 becomes 1 and 500000.
            timeval t{static_cast<long>(timeout), static_cast<long>((timeout - static_cast<long>(timeout)) * 1e6)};
            r = (::select(0, nullptr, &escrita, &excecao, &t) == 1 && FD_ISSET(s, &escrita)) ? 0 : -1;
        }
        if (r == 0) ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
        closesocket(s);
        return ms;
    }

    std::string nome_reverso(const std::string& ip) override {
        if (!winsock_pronto()) return "";
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) return "";
        wchar_t nome[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail; otherwise its own digits would come
        // back as if they were the name.
        if (GetNameInfoW(reinterpret_cast<sockaddr*>(&a), sizeof a, nome, NI_MAXHOST, nullptr, 0, NI_NAMEREQD) != 0)
            return "";
        return win32::utf8(nome);
    }

    std::vector<std::pair<std::string, std::string>> tabela_arp() override { return {}; }
};

}  // namespace

Rede& nativo::rede() {
    static RedeWin r;
    return r;
}

}  // namespace plataforma
