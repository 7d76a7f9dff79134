// The overlay window: opening and closing it, fitting it to its page, and the
// readouts its page polls.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "antilag/sondas.hpp"
#include "backend/fundo.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "main/api.hpp"
#include "main/programa.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/texto.hpp"
#include "turbo/gpu.hpp"
#include "turbo/presentmon.hpp"

namespace korvana {

// What the ping thread shares with the bridge object. Each opening starts a
// thread of a new generation; a thread ends once the overlay has closed or a
// newer one serves it, so at most one keeps pinging.
struct Api::PingOverlay {
    std::mutex mutex;
    std::condition_variable cv;
    bool aberto = false;
    std::uint64_t geracao = 0;
    std::optional<double> ultimo;  // ms; none when the latest ping got no answer
    std::string alvo = "1.1.1.1";  // a public anycast resolver that answers echo requests
    Pingador pingar;

    void fechar() {
        std::lock_guard trava(mutex);
        aberto = false;
        cv.notify_all();
    }
};

namespace {

constexpr int LARGURA_INICIAL = 240;
constexpr int ALTURA_INICIAL = 190;
// Far beyond any screen, and well inside what a window size can hold.
constexpr double LADO_MAXIMO = 16384;

void pingar_enquanto_aberto(const std::shared_ptr<Api::PingOverlay>& estado, std::uint64_t geracao) {
    for (;;) {
        std::string alvo;
        Api::Pingador pingar;
        {
            std::lock_guard trava(estado->mutex);
            if (!estado->aberto || estado->geracao != geracao) return;
            alvo = estado->alvo;
            pingar = estado->pingar;
        }
        std::optional<double> ms;
        try {
            if (pingar) ms = pingar(alvo, 1000);
        } catch (...) {
            // A ping that failed is a ping without answer.
        }
        std::unique_lock trava(estado->mutex);
        if (estado->geracao != geracao) return;
        estado->ultimo = ms;
        estado->cv.wait_for(trava, std::chrono::seconds(2),
                            [&] { return !estado->aberto || estado->geracao != geracao; });
    }
}

}  // namespace

std::shared_ptr<Api::PingOverlay> Api::novo_ping() {
    auto estado = std::make_shared<PingOverlay>();
    estado->pingar = [](const std::string& host, int espera_ms) { return antilag::ping_uma_vez(host, espera_ms); };
    return estado;
}

Api::~Api() { _ping->fechar(); }

void Api::_definir_ping(std::string alvo, Pingador pingar) {
    std::lock_guard trava(_ping->mutex);
    _ping->alvo = std::move(alvo);
    _ping->pingar = std::move(pingar);
}

Json Api::overlay_estado() {
    return {{"aberto", _overlay.ler().has_value()},
            {"presentmon", !turbo::presentmon_caminho().empty()},
            {"nvidia", turbo::nvidia_smi().has_value()},
            {"admin", backend::is_admin()},
            {"fps", _fps.rodando()},
            // The overlay's page has no start-up call of its own to learn it.
            {"windows", backend::WINDOWS()}};
}

Json Api::overlay_abrir() {
    std::lock_guard abertura(_abertura);
    if (_overlay.ler()) return {{"ok", true}};

    bool fps = false, iniciado_agora = false;
    if (!turbo::presentmon_caminho().empty() && backend::is_admin()) {
        const bool antes = _fps.rodando();
        fps = _fps.iniciar().value("ok", false);
        iniciado_agora = fps && !antes;
    }
    _ov_tam.gravar({LARGURA_INICIAL, ALTURA_INICIAL});

    plataforma::OpcoesJanela o;
    o.titulo = "Korvana Overlay";
    o.pagina = plataforma::utf8(PASTA() / "ui" / "overlay.html");
    o.exposto = this;
    o.largura = LARGURA_INICIAL;
    o.altura = ALTURA_INICIAL;
    o.x = 24;
    o.y = 24;
    o.moldura = false;
    o.sempre_no_topo = true;
    o.redimensionavel = false;
    o.tomar_foco = false;  // the game keeps the keyboard
    o.na_barra_tarefas = false;
    o.cor_fundo = "#0A0816";
    auto& janelas = *plataforma::atual().janelas;
    plataforma::IdJanela janela;
    try {
        try {
            janela = janelas.criar(o);
        } catch (const std::invalid_argument&) {
            // A host that cannot show a window without taking the focus.
            o.tomar_foco = true;
            janela = janelas.criar(o);
        }
    } catch (...) {
        // No overlay, so no tool running for it.
        if (iniciado_agora) _fps.parar();
        throw;
    }
    _overlay.gravar(janela);
    janelas.ao_fechar(janela, [this, janela] { _overlay_fechou(janela); });

    std::uint64_t geracao;
    {
        std::lock_guard trava(_ping->mutex);
        _ping->aberto = true;
        geracao = ++_ping->geracao;
        _ping->cv.notify_all();  // an older thread waiting ends now
    }
    // Without a thread the overlay shows no ping; it works otherwise.
    backend::lancar_em_fundo([ping = _ping, geracao] { pingar_enquanto_aberto(ping, geracao); });
    return {{"ok", true}, {"fps", fps}};
}

bool Api::overlay_fechar() {
    const auto janela = _overlay.trocar(std::nullopt);
    if (!janela) return true;
    _ping->fechar();
    _fps.parar();
    plataforma::atual().janelas->destruir(*janela);
    return true;
}

void Api::_overlay_fechou(plataforma::IdJanela janela) {
    // Only for the overlay still recorded: a later one may be open already
    // when the closing of an earlier one is reported.
    if (!_overlay.trocar_se(janela, std::nullopt)) return;
    _ping->fechar();
    _fps.parar();
}

bool Api::overlay_ajustar(double largura_css, double altura_css, std::optional<double> vista_l,
                          std::optional<double> vista_a) {
    const auto janela = _overlay.ler();
    if (!janela || !vista_l || *vista_l == 0 || !vista_a || *vista_a == 0) return false;
    const auto [largura, altura] = _ov_tam.ler();
    // The window size last set over the viewport the page sees: the display's real scale.
    const double fx = largura / *vista_l, fy = altura / *vista_a;
    const auto lado = [](double css, double escala, double minimo) {
        return static_cast<int>(std::clamp(plataforma::arredondar(css * escala), minimo, LADO_MAXIMO));
    };
    const int nova_l = lado(largura_css, fx, 120), nova_a = lado(altura_css, fy, 80);
    if (std::abs(nova_l - largura) <= 2 && std::abs(nova_a - altura) <= 2) return true;
    try {
        plataforma::atual().janelas->redimensionar(*janela, nova_l, nova_a);
    } catch (const std::exception&) {
        return false;
    }
    _ov_tam.gravar({nova_l, nova_a});
    return true;
}

double Api::_cpu_overlay() {
    const auto t = plataforma::atual().sistema->tempos_cpu();
    const double ocupado = t.total - t.ocioso;
    const auto anterior = _cpu_ant.trocar(std::pair{ocupado, t.total});
    if (!anterior || t.total <= anterior->second) return 0.0;
    return std::clamp((ocupado - anterior->first) / (t.total - anterior->second) * 100.0, 0.0, 100.0);
}

Json Api::overlay_dados() {
    const auto& p = plataforma::atual();
    const double agora = p.relogio->monotono();
    bool renovar = false;
    {
        std::lock_guard trava(_gpu_trava);
        if (!_gpu_quando || agora - *_gpu_quando > 2.0) {
            _gpu_quando = agora;
            renovar = true;
        }
    }
    if (renovar) {
        Json leitura = turbo::gpu_info();
        std::lock_guard trava(_gpu_trava);
        _gpu_cache = std::move(leitura);
    }
    const double ram = p.sistema->memoria().percentual;
    Json fps = _fps.rodando() ? _fps.dados() : Json(nullptr);
    const double cpu = _cpu_overlay();
    Json gpu, ping;
    {
        std::lock_guard trava(_gpu_trava);
        gpu = _gpu_cache;
    }
    {
        std::lock_guard trava(_ping->mutex);
        ping = _ping->ultimo ? Json(*_ping->ultimo) : Json(nullptr);
    }
    return {{"fps", std::move(fps)}, {"cpu", cpu}, {"ram", ram}, {"gpu", std::move(gpu)}, {"ping", std::move(ping)}};
}

Json Api::overlay_baixar_presentmon() { return turbo::baixar_presentmon(); }

}  // namespace korvana
