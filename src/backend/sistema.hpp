#pragma once
// System facts, the live sample of the PC and its health score.
#include "plataforma/json.hpp"

namespace backend {

// The PC's fixed facts (pc, cpu, gpu, windows, placa_mae, nucleos, threads,
// ram_total, admin), asked of the system once per run and then kept.
Json info_sistema();

// One live sample: cpu, ram, ram_usada, ram_total, disco, rede_baixa,
// rede_sobe, processos, ligado_seg, nota, bateria, modo_jogo. Rates and the
// processor load run from the previous sample the process took.
Json metricas(int n_inicio = 0);

// The health score from 0 to 100: load past 30 % processor, 50 % memory,
// 80 % disk and 5 startup items costs 0.6, 0.9, 1 and 2 points per unit.
int calcular_nota(double cpu, double mem, double disco, int n_inicio);

namespace detalhe {
// Empties the facts cache and forgets the previous network sample, as when
// the module is first set up; for tests that switch the platform.
void esquecer_estado_sistema();
}  // namespace detalhe

}  // namespace backend
