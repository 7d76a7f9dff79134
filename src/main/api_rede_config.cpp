// Bridge methods of the network configuration tools.
#include "antilag/ajustes_rede.hpp"
#include "antilag/dns.hpp"
#include "antilag/programas.hpp"
#include "antilag/reparo_rede.hpp"
#include "main/api.hpp"

namespace korvana {

Json Api::dns_testar() { return antilag::testar_dns(); }

// Both values go on as raw Json, null included, so their kind is not checked at this level.
Json Api::dns_usar(const Json& p, const Json& s) { return antilag::usar_dns(p, s); }

Json Api::dns_automatico() { return antilag::dns_automatico(); }

Json Api::ajustes_status() { return antilag::ajustes_status(); }

// The name is not checked here; whatever antilag::ajuste returns or throws reaches the caller
// unchanged.
Json Api::ajuste(const std::string& nome, bool ligar) { return antilag::ajuste(nome, ligar); }

Json Api::apps_na_internet() { return antilag::apps_na_internet(); }

Json Api::processos_prioridade() { return antilag::processos_para_prioridade(); }

Json Api::prioridade_alta(const std::string& nome) { return antilag::prioridade_alta(nome); }

// Gives a bare bool, where the other methods here give Json.
bool Api::reparar_rede() { return antilag::reparar_rede(); }

}  // namespace korvana
