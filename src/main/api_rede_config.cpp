// Bridge methods of the network configuration tools.
#include "antilag/dns.hpp"
#include "antilag/programas.hpp"
#include "main/api.hpp"

namespace korvana {

Json Api::dns_testar() { return antilag::testar_dns(); }

Json Api::apps_na_internet() { return antilag::apps_na_internet(); }

Json Api::processos_prioridade() { return antilag::processos_para_prioridade(); }

Json Api::prioridade_alta(const std::string& nome) { return antilag::prioridade_alta(nome); }

}  // namespace korvana
