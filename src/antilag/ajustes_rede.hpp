#pragma once
// The network tweaks gamers look for, each reversible: an undo record in the
// settings ("rede_ajustes") keeps what the registry held before.
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace antilag {

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char* REG_IFACES = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
inline constexpr const char* REG_PERFIL = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
inline constexpr const char* REG_P2P = "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization";

// Key paths of the TCP/IP interfaces that hold an address now, in the
// registry's order; empty when the interfaces key cannot be read.
std::vector<std::string> _interfaces_ativas();

// {admin, nagle, limite, p2p, salvos}: whether each tweak is in effect now and
// which ones have an undo record. Off Windows, all false and no `salvos`.
Json ajustes_status();

// Switches "nagle" (no delayed ACKs, no Nagle on every active interface),
// "limite" (no multimedia network throttling) or "p2p" (no Delivery
// Optimization sharing) on or off: {ok, reiniciar}, or {ok: false, erro} with
// "admin" or "Ajuste desconhecido". The undo record is saved before the first
// registry write; an undo that could not write everything back keeps it.
Json ajuste(const std::string& nome, bool ligar);

}  // namespace antilag
