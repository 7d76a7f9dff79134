// Bridge methods for system care: cleanup, disks and SMART, maintenance
// actions and program updates. Each hands its values to the service as they
// came and returns the service's answer.
#include "backend/atualizacoes.hpp"
#include "backend/console.hpp"
#include "backend/discos.hpp"
#include "backend/limpeza.hpp"
#include "backend/manutencao.hpp"
#include "backend/smart.hpp"
#include "main/api.hpp"

namespace korvana {

Json Api::analisar_limpeza() { return backend::analisar_limpeza(); }

Json Api::limpar(bool temp, bool lixeira, bool dns) { return backend::limpar(temp, lixeira, dns); }

Json Api::discos() { return backend::discos(); }

Json Api::smart(const Json& numero) { return backend::smart_detalhado(numero); }

bool Api::instalar_smartmontools() { return backend::instalar_smartmontools(); }

bool Api::limpar_dns() { return backend::limpar_dns(); }

Json Api::drivers_com_problema() { return backend::drivers_com_problema(); }

Json Api::programas_desatualizados() { return backend::programas_desatualizados(); }

bool Api::atualizar_programa(const Json& pid) { return backend::atualizar_programa(pid); }

bool Api::reparar_windows() {
    // Elevation is asked on every call, even when the program runs elevated.
    return backend::abrir_console("DISM /Online /Cleanup-Image /RestoreHealth & sfc /scannow",
                                  "Korvana - reparo do Windows", true);
}

bool Api::abrir_nvidia() { return backend::abrir_nvidia(); }

bool Api::abrir_ferramenta(const Json& chave) { return chave.is_string() && backend::abrir_ferramenta(chave.get<std::string>()); }

Json Api::ponto_restauracao() { return backend::criar_ponto_restauracao(); }

Json Api::reiniciar_explorer() { return backend::reiniciar_explorer(); }

bool Api::agendar_desligamento(const Json& minutos) { return backend::agendar_desligamento(minutos); }

bool Api::cancelar_desligamento() { return backend::cancelar_desligamento(); }

}  // namespace korvana
