#pragma once
// The bridge between the interface pages and the program: every public method
// that the pages may call, with JSON arguments and results.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "antilag/monitor_lag.hpp"
#include "backend/teste_internet.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/json.hpp"
#include "turbo/medidor_fps.hpp"

namespace korvana {

// A field that one thread replaces while others read it: readers get the old
// value or the new one whole, never a mix.
template <typename T>
class Campo {
public:
    Campo() = default;
    explicit Campo(T valor) : valor_(std::move(valor)) {}

    T ler() const {
        std::lock_guard trava(mutex_);
        return valor_;
    }
    void gravar(T valor) {
        std::lock_guard trava(mutex_);
        valor_ = std::move(valor);
    }
    // Replaces the value only when it is `esperado`; whether it did.
    bool trocar_se(const T& esperado, T valor) {
        std::lock_guard trava(mutex_);
        if (!(valor_ == esperado)) return false;
        valor_ = std::move(valor);
        return true;
    }
    // Replaces the value and hands back the one it had, in one step.
    T trocar(T valor) {
        std::lock_guard trava(mutex_);
        std::swap(valor_, valor);
        return valor;
    }

private:
    mutable std::mutex mutex_;
    T valor_{};
};

class Api : public plataforma::ObjetoExposto {
public:
    Api() = default;
    ~Api() override;  // stops the overlay's ping
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // The window host's side: the names pages may call, and one call with its
    // arguments as a JSON list. A wrong name or argument list throws with a
    // message for the page; so does whatever the method itself throws.
    std::vector<std::string> metodos() const override;
    std::string chamar(const std::string& metodo, const std::string& argumentos_json) override;

    // The page's first call: {info, versao, admin, n_inicio, windows}, where
    // `n_inicio` is null when the startup items were not read (off Windows,
    // or the read failed).
    Json iniciar();
    Json metricas();
    // Starts the program elevated and closes the main window half a second
    // later. Once a relaunch was accepted, later calls start no other copy.
    bool reabrir_admin();
    Json processos();
    Json encerrar(const std::string& nome);
    Json liberar_ram();
    Json inicializacao();
    Json alternar_inicio(const std::string& nome, const std::string& chave, const std::string& aprov, bool ligar);
    // Opens a Windows Settings screen ("ms-settings:" and a screen name only).
    bool abrir_ms(const Json& uri);
    // Opens a well-formed https link; anything else gives false.
    bool abrir_link(const std::string& url);

    // Overlay window and its readouts.
    // {aberto, presentmon, nvidia, admin, fps, windows}.
    Json overlay_estado();
    // Opens the overlay (one at a time) and starts the FPS meter when it can:
    // {ok: true, fps} after opening, {ok: true} when one was open already.
    Json overlay_abrir();
    bool overlay_fechar();
    // Fits the window to the page's content, all sizes in CSS pixels; false
    // when no overlay is open, the viewport size is zero or null, or the
    // window could not be resized.
    bool overlay_ajustar(double largura_css, double altura_css, std::optional<double> vista_l,
                         std::optional<double> vista_a);
    // {fps, cpu, ram, gpu, ping}; never waits on the ping, and asks the GPU
    // at most once every 2 seconds.
    Json overlay_dados();
    // Frame-time tool download: baixar_presentmon's result, unchanged.
    Json overlay_baixar_presentmon();

    // Tweak catalogue, one-click boost, preinstalled apps and game profiles.
    Json ajustes_lista(const std::optional<std::string>& categoria);
    Json ajuste_turbo(const std::string& chave, bool ligar);
    Json ajustes_recomendados(const std::optional<std::string>& categoria);
    Json debloat_lista();
    Json debloat_remover(const std::vector<std::string>& pacotes);
    Json boost();
    Json perfil_ler(const Json& jogo);
    Json perfil_salvar(const std::string& jogo_id, const Json& perfil);
    // Latency, speed and network.
    bool teste_iniciar();
    Json teste_status();
    Json rede_info();
    // The default targets (the router row only when a gateway is known), then
    // the user's own from the settings.
    Json lag_alvos();
    // Adds a target of the user's; a host that is not a plain address or
    // name stores nothing and gives false.
    bool lag_add_alvo(const Json& nome, const std::string& host);
    bool lag_iniciar(const std::string& host, const std::string& nome);
    bool lag_parar();
    Json lag_status();
    Json regioes_medir();
    Json aparelhos();

    // Game library and game mode.
    Json jogos();
    // The file picked in the open-file dialog added as a game; null when none.
    Json adicionar_jogo();
    // The program picked in the open-file dialog; null when none.
    Json escolher_exe();
    bool remover_jogo(const std::string& jogo_id);
    Json abrir_jogo(const Json& jogo);
    Json modo_jogo_config();
    bool modo_jogo_salvar(const Json& opcoes, const std::vector<std::string>& fechar, const Json& jogo_com_modo);
    Json modo_jogo(const Json& ligar);

    // Network configuration: DNS benchmark and switching, network tweaks,
    // programs on the internet, priority, network repair.
    Json dns_testar();
    Json dns_usar(const Json& p, const Json& s);  // each a dotted IPv4 address, "" or null
    Json dns_automatico();
    Json ajustes_status();
    Json ajuste(const std::string& nome, bool ligar);
    Json apps_na_internet();
    Json processos_prioridade();
    Json prioridade_alta(const std::string& nome);
    bool reparar_rede();

    // System care: cleanup, disks and SMART, maintenance, program updates.
    Json analisar_limpeza();
    Json limpar(bool temp, bool lixeira, bool dns);
    Json discos();
    Json smart(const Json& numero);
    bool instalar_smartmontools();
    bool limpar_dns();
    Json drivers_com_problema();
    Json programas_desatualizados();
    bool atualizar_programa(const Json& pid);
    bool reparar_windows();
    bool abrir_nvidia();
    bool abrir_ferramenta(const Json& chave);
    Json ponto_restauracao();
    Json reiniciar_explorer();
    bool agendar_desligamento(const Json& minutos);
    bool cancelar_desligamento();
    // Cover art: custom covers, the cover search and download, the SteamGridDB key.
    // The picture picked in the open-file dialog as the game's cover; false when none.
    Json trocar_capa(const std::string& jogo_id);
    bool remover_capa(const std::string& jogo_id);
    Json buscar_capas(const Json& termo);
    Json baixar_capa(const std::string& jogo_id, const std::string& url, const std::string& reserva);
    Json salvar_chave_sgdb(const Json& chave);
    // PC check-up and post-install programs.
    Json checkup();
    Json pos_lista();
    // `ids`: the page's list; only catalogue ids in it are installed.
    bool pos_instalar(const Json& ids);

    // Region covers: one picture per game of the region latency table, by
    // its id: the library's cover, else the one supplied beside the program,
    // else the game's Steam library image; a game with none has no key.
    Json regioes_capas();

    // Not callable from pages: start-up wiring and window events.
    void _definir_janela(plataforma::IdJanela janela);
    void _janela_fechou();                                // the main window's closed handler
    void _overlay_fechou(plataforma::IdJanela janela);    // the overlay window's closed handler

    // The overlay's ping: one echo to `host` waiting `espera_ms`, the round
    // trip in ms or nullopt. Tests point it at a target of their own.
    using Pingador = std::function<std::optional<double>(const std::string& host, int espera_ms)>;
    void _definir_ping(std::string alvo, Pingador pingar);
    double _cpu_overlay();
    struct PingOverlay;

private:
    Campo<std::optional<plataforma::IdJanela>> _janela;
    backend::TesteInternet _teste;
    antilag::MonitorLag _monitor;
    turbo::MedidorFPS _fps;
    Campo<std::optional<plataforma::IdJanela>> _overlay;
    std::mutex _abertura;  // one overlay opening at a time
    // The last GPU reading and when (steady seconds) it was asked for; a poll
    // that finds it stale claims the next reading, so no other poll waits.
    std::mutex _gpu_trava;
    std::optional<double> _gpu_quando;
    Json _gpu_cache;
    // Shared with the ping thread, which may outlive this object.
    std::shared_ptr<PingOverlay> _ping = novo_ping();
    // Enabled startup items as last counted, for the health score.
    static constexpr int NAO_CONTADO = -1;
    std::atomic<int> _n_inicio{NAO_CONTADO};
    Campo<std::pair<int, int>> _ov_tam{{240, 190}};           // width, height
    Campo<std::optional<std::pair<double, double>>> _cpu_ant;  // busy, total CPU seconds

    static std::shared_ptr<PingOverlay> novo_ping();

    // Serialises relaunch requests, so that one accepted relaunch is the last.
    // The open-file dialog over the main window: the chosen path, or none.
    std::optional<std::string> _escolher(const std::vector<std::string>& filtros);

    std::mutex _relancamento;
    bool _relancado = false;
};

}  // namespace korvana
