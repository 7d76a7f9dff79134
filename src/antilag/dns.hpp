#pragma once
// DNS resolvers: which one answers this PC fastest, timed with queries that
// we build and read ourselves over UDP, so no system cache takes part.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/json.hpp"

namespace antilag {

struct ServidorDns {
    std::string nome;
    std::string p;  // primary address: the one that is timed
    std::string s;  // secondary address
};

// The public resolvers that are measured, in display order.
extern const std::vector<ServidorDns> DNS_SERVIDORES;

// The names each resolver is asked for, in this order: game and store
// domains, video, search and chat, as a gamer's PC looks them up.
extern const std::vector<std::string> DOMINIOS_TESTE;

// ---- the DNS message ----

// An A query for `dominio` with recursion desired and the given ID.
// Throws std::invalid_argument when the name has an empty or overlong label.
std::string montar_consulta_dns(std::uint16_t id, std::string_view dominio);

// What a reply says, as far as we read it.
struct RespostaDns {
    std::uint16_t id = 0;
    bool resposta = false;  // the QR bit
    int rcode = 0;
    std::string pergunta;   // the first question's name, compression resolved
    std::uint16_t tipo = 0;
    std::uint16_t classe = 0;
    std::vector<std::string> enderecos;  // IPv4 addresses of the answer's A records
};

// Reads a datagram as a DNS message; nullopt when it is cut short or malformed
// (a name running past the end, a compression loop, a record longer than the rest).
std::optional<RespostaDns> ler_resposta_dns(std::string_view datagrama);

// Whether the datagram answers our query: a well-formed response with our ID,
// our question echoed, and a verdict of success (0) or "no such name" (3).
// Refusals and server failures are not answers.
bool responde_consulta(std::string_view datagrama, std::uint16_t id, std::string_view dominio);

// ---- the adapter's servers ----

// The IPv4 DNS servers of the adapter with interface index `indice` (null, 0
// or anything but a whole number: the first adapter that has some), in the
// adapter's order; it may hold an empty string. Empty off Windows and when
// PowerShell gives nothing.
std::vector<std::string> dns_atual(const Json& indice = nullptr);

// Sets the internet adapter's DNS servers to the non-empty ones of the two
// (each a dotted IPv4 address; null or "" for none) and clears the DNS cache:
// {ok} when the switch ran, {ok: false, erro} when it was not attempted:
// "admin", "Não achei a placa de rede." or a refused address.
Json usar_dns(const Json& primario, const Json& secundario);

// The internet adapter back to the DNS servers its network hands out.
Json dns_automatico();

// Whether `texto` is four decimal numbers from 0 to 255 joined by single dots,
// with no leading zeros and nothing else.
bool ipv4_estrito(std::string_view texto);

// ---- the benchmark ----

// One timed A query to `servidor` (dotted IPv4) on `porta`: milliseconds until
// the answer (on the platform's steady clock), or nullopt when none was read
// within `timeout` seconds in all or the network reported an error. Only
// datagrams from that address and port count.
// A socket the system will not give throws plataforma::ErroSistema.
std::optional<double> _consulta_dns(const std::string& servidor, const std::string& dominio, double timeout = 1.5,
                                    std::uint16_t porta = 53);

// The median as the benchmark takes it: the upper middle of the sorted times,
// rounded to one decimal; nullopt when there is none.
std::optional<double> _mediana_ms(std::vector<double> tempos);

struct OpcoesTesteDns {
    std::vector<ServidorDns> servidores = DNS_SERVIDORES;
    std::uint16_t porta = 53;
    double timeout = 1.5;  // seconds, per query
};

// Times every resolver and the one the internet adapter uses now, side by side:
// {resultado: [{nome, p, s, atual?, ms, falhas}...] fastest first, atuais}.
// Each resolver gets a warm-up pass over DOMINIOS_TESTE, then a measured one.
Json testar_dns(const OpcoesTesteDns& opcoes = {});

}  // namespace antilag
