/*
 * Keeps window calls in lists behind one mutex, and the getters return copies taken under it.
 * `criar` gives out ids, `ao_fechar` stores handlers under an id, and `destruir` hands them to a
 * new thread. `esperar_eventos` joins those threads.
 */
#include "plataforma/fake/janelas_fake.hpp"

namespace plataforma::fake {

// Destroying a joinable std::thread calls std::terminate, so the threads are joined before the
// members go.
HospedeJanelasFake::~HospedeJanelasFake() { esperar_eventos(); }

bool HospedeJanelasFake::disponivel(std::string& falta) {
    std::lock_guard trava(mutex_);
    falta = ausente;
    return ausente.empty();
}

IdJanela HospedeJanelasFake::criar(const OpcoesJanela& opcoes) {
    std::lock_guard trava(mutex_);
    criadas_.push_back(opcoes);
    // The count after the push: the first window gets 1, the second 2. The list never shrinks, so
    // no id repeats.
    const IdJanela id = criadas_.size();
    fechadas_[id] = false;
    return id;
}

void HospedeJanelasFake::ao_fechar(IdJanela janela, std::function<void()> acao) {
    std::lock_guard trava(mutex_);
    ao_fechar_[janela].push_back(std::move(acao));
}

void HospedeJanelasFake::destruir(IdJanela janela) {
    std::lock_guard trava(mutex_);
    destruidas_.push_back(janela);
    auto aberta = fechadas_.find(janela);
    if (aberta == fechadas_.end() || aberta->second) return;
    aberta->second = true;
    // Handlers are copied under the lock but run without it, so one may call `criar` or
    // `destruir`. One added after this point does not run.
    eventos_.emplace_back([acoes = ao_fechar_[janela]] {
        for (const auto& acao : acoes) {
            try {
                acao();
            } catch (...) {
                // The real host reports a failing handler and goes on.
            }
        }
    });
}

void HospedeJanelasFake::rodar(const std::string&, bool) {}

void HospedeJanelasFake::redimensionar(IdJanela janela, int largura, int altura) {
    std::lock_guard trava(mutex_);
    tamanhos_.push_back({janela, largura, altura});
}

std::optional<std::string> HospedeJanelasFake::escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros) {
    std::lock_guard trava(mutex_);
    dialogos_.push_back({dono, filtros});
    return escolha;
}

std::vector<HospedeJanelasFake::Tamanho> HospedeJanelasFake::tamanhos() const {
    std::lock_guard trava(mutex_);
    return tamanhos_;
}

std::vector<HospedeJanelasFake::Dialogo> HospedeJanelasFake::dialogos() const {
    std::lock_guard trava(mutex_);
    return dialogos_;
}

std::vector<OpcoesJanela> HospedeJanelasFake::criadas() const {
    std::lock_guard trava(mutex_);
    return criadas_;
}

std::vector<IdJanela> HospedeJanelasFake::destruidas() const {
    std::lock_guard trava(mutex_);
    return destruidas_;
}

void HospedeJanelasFake::esperar_eventos() {
    std::vector<std::thread> eventos;
    {
        std::lock_guard trava(mutex_);
        // Taken out so that joining happens unlocked; a handler waiting for `mutex_` could
        // otherwise never finish.
        eventos.swap(eventos_);
    }
    for (auto& t : eventos) t.join();
}

}  // namespace plataforma::fake
