#pragma once
// The devices on this computer's local network: a ping sweep of its IPv4
// network, the neighbour table, reverse names and a guess of each kind.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "plataforma/json.hpp"

namespace antilag {

// ({ip, mascara, placa} of the adapter that carries the default route, or of
// the first up adapter with a usable IPv4 address; null when none), router.
std::pair<Json, std::string> _minha_rede();

// Address -> MAC ("AA-BB-CC-DD-EE-FF"), broadcast and multicast left out.
// Windows: `arp -a`; elsewhere: the system's neighbour table.
std::map<std::string, std::string> _tabela_arp();
std::map<std::string, std::string> ler_arp(const std::string& saida);

// {ok, rede, total, aparelhos} or {ok: false, erro}.
Json aparelhos_na_rede();

// The resolver's name for the address without a home-network suffix ("" when none).
std::string _nome_do_aparelho(const std::string& ip);
// (kind, label) from the name, the MAC and the two flags.
std::pair<std::string, std::string> _tipo(const std::string& nome, const std::string& mac, bool eh_roteador,
                                          bool eh_este);

}  // namespace antilag
