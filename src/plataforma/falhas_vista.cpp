#include "plataforma/falhas_vista.hpp"

namespace plataforma {

bool Repeticoes::contar(Instante quando) {
    while (!vezes_.empty() && quando - vezes_.front() > std::chrono::minutes(1)) vezes_.pop_front();
    if (vezes_.size() >= limite_) return false;
    vezes_.push_back(quando);
    return true;
}

int FalhasDaPagina::nova_vista() {
    travada_desde_.reset();
    ultimo_aviso_.reset();
    recarregou_travada_ = false;
    return ++vista_;
}

AcaoFalha FalhasDaPagina::relatar(int vista, FalhaVista falha, Instante quando) {
    if (vista != vista_) return AcaoFalha::nada;  // from a view already replaced
    switch (falha) {
        case FalhaVista::pagina_saiu:
            // The page is blank: loaded again, in a new process, unless that
            // keeps happening.
            travada_desde_.reset();
            ultimo_aviso_.reset();
            recarregou_travada_ = false;
            return saidas_.contar(quando) ? AcaoFalha::recarregar : AcaoFalha::fechar_janela;
        case FalhaVista::pagina_sem_resposta:
            if (!ultimo_aviso_ || quando - *ultimo_aviso_ > FIM_DA_TRAVADA) {
                travada_desde_ = quando;
                recarregou_travada_ = false;
            }
            ultimo_aviso_ = quando;
            // Reloading a page that is only slow loses what it showed; one
            // that stays stuck this long is loaded again, and then waited for.
            if (!recarregou_travada_ && quando - *travada_desde_ >= TRAVADA_LONGA) {
                recarregou_travada_ = true;
                return AcaoFalha::recarregar;
            }
            return AcaoFalha::nada;
        case FalhaVista::navegador_saiu:
            return AcaoFalha::refazer_navegador;
        case FalhaVista::outra:
            break;
    }
    return AcaoFalha::nada;
}

}  // namespace plataforma
