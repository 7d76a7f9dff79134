/*
 * Gathers facts about the PC and measures its load through the platform layer. info_sistema
 * answers from _cache_info once that is filled, while metricas measures anew on each call and
 * derives network speed from the difference to _ultima_rede, so its first call reports a speed of
 * 0. calcular_nota is a pure formula that metricas feeds with its own readings. The cache and the
 * network sample have separate locks, and esquecer_estado_sistema resets both.
 */
#include "backend/sistema.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace backend {

namespace {

// Module state. Each lock guards only its own map and is never held while the
// system is being asked.
std::mutex mutex_info;
// An empty object means the facts have not been gathered yet; info_sistema tests exactly that.
Json _cache_info = Json::object();

// Network counters at the last call of metricas. While t is empty there is nothing to compare
// with, and no speed is computed.
struct AmostraRede {
    std::optional<double> t;
    std::uint64_t env = 0;
    std::uint64_t rec = 0;
};
std::mutex mutex_rede;
AmostraRede _ultima_rede;

// Four CIM queries in one PowerShell start: the processor, every video
// controller, the operating system and the baseboard.
const std::string SCRIPT_INFO =
    "$c=(Get-CimInstance Win32_Processor | Select -First 1).Name;"
    "$g=@(Get-CimInstance Win32_VideoController | ForEach-Object { $_.Name });"
    "$o=Get-CimInstance Win32_OperatingSystem;"
    "$b=Get-CimInstance Win32_BaseBoard;"
    "[pscustomobject]@{cpu=$c;gpu=$g;win=\"$($o.Caption) ($($o.Version))\";mb=\"$($b.Manufacturer) $($b.Product)\"}";

// Whether a value read from PowerShell's JSON counts as given: null, false,
// zero and empty texts, lists and objects do not.
bool dado(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string() || v->is_array() || v->is_object()) return !v->empty();
    return true;
}

// Points into d, so the result must not outlive it; null when the key is missing.
const Json* valor_wmi(const Json& d, const char* chave) {
    auto it = d.find(chave);
    return it == d.end() ? nullptr : &*it;
}

std::string texto_wmi(const Json& d, const char* chave) {
    const Json* v = valor_wmi(d, chave);
    if (!dado(v)) return {};
    return v->is_string() ? v->get<std::string>() : v->dump();
}

// Cuts every occurrence, searching on from the place of the last cut: "Microsoft Windows 11 Pro"
// becomes "Windows 11 Pro".
std::string sem_microsoft(std::string s) {
    constexpr std::string_view marca = "Microsoft ";
    for (size_t p = s.find(marca); p != std::string::npos; p = s.find(marca, p)) s.erase(p, marca.size());
    return s;
}

}  // namespace

Json info_sistema() {
    {
        // The lock is released before the slow queries. Two first callers at once may therefore
        // both gather the facts, and the later one merges its own over the other's.
        std::lock_guard trava(mutex_info);
        if (!_cache_info.empty()) return _cache_info;
    }
    auto& sis = *plataforma::atual().sistema;
    const plataforma::Memoria mem = sis.memoria();
    Json info = Json::object();
    info["pc"] = sis.nome_host();
    info["cpu"] = "";
    info["gpu"] = Json::array();
    info["windows"] = "";
    info["placa_mae"] = "";
    info["nucleos"] = sis.nucleos_fisicos().value_or(0);
    info["threads"] = sis.nucleos_logicos().value_or(0);
    info["ram_total"] = mem.total;
    info["admin"] = is_admin();

    if (WINDOWS()) {
        const Json lista = powershell_json(SCRIPT_INFO);
        if (!lista.empty() && lista[0].is_object()) {
            const Json& d = lista[0];
            info["cpu"] = aparar(texto_wmi(d, "cpu"));
            // A single controller may arrive as a bare text, so it is wrapped to keep gpu a list.
            if (const Json* g = valor_wmi(d, "gpu"); dado(g))
                info["gpu"] = g->is_array() ? *g : Json::array({*g});
            info["windows"] = sem_microsoft(texto_wmi(d, "win"));
            info["placa_mae"] = aparar(texto_wmi(d, "mb"));
        }
    } else {
        std::string cpu = sis.processador();
        if (cpu.empty()) cpu = sis.tipo_maquina();
        info["cpu"] = cpu;
        info["windows"] = sis.descricao_so();
    }

    std::lock_guard trava(mutex_info);
    _cache_info.update(info);
    return info;
}

// Only the part above each threshold costs points. Readings of 50, 70 and 90 with 8 startup items
// give 100 - 12 - 18 - 10 - 6 = 54. Heavy load can push the sum below 0, hence the clamp.
int calcular_nota(double cpu, double mem, double disco, int n_inicio) {
    double nota = 100;
    nota -= 0.6 * std::max(0.0, cpu - 30);
    nota -= 0.9 * std::max(0.0, mem - 50);
    nota -= 1.0 * std::max(0.0, disco - 80);
    nota -= 2 * std::max(0, n_inicio - 5);
    return static_cast<int>(std::clamp(plataforma::arredondar(nota), 0.0, 100.0));
}

Json metricas(int n_inicio) {
    const auto& p = plataforma::atual();
    auto& sis = *p.sistema;
    const double cpu = sis.carga_cpu();
    const plataforma::Memoria mem = sis.memoria();

    const std::string raiz =
        WINDOWS() ? p.ambiente->variavel("SystemDrive").value_or("C:") + "\\" : std::string("/");
    Json disco = {{"pct", 0}, {"livre", 0}, {"total", 0}};
    try {
        const plataforma::UsoDisco d = sis.uso_disco(raiz);
        disco = {{"pct", d.percentual}, {"livre", d.livre}, {"total", d.total}};
    } catch (const plataforma::ErroSistema&) {
        // A drive that cannot be read leaves the zeros; the sample goes on.
    }

    const plataforma::ContadoresRede rede = sis.contadores_rede();
    const double agora = p.relogio->agora();
    double baixa = 0.0, sobe = 0.0;
    {
        std::lock_guard trava(mutex_rede);
        if (_ultima_rede.t) {
            // At least 0.1 s, so that two calls in the same instant or a clock set back cannot
            // lead to a division by zero or by a negative time.
            const double dt = std::max(0.1, agora - *_ultima_rede.t);
            // Converted before subtracting: the counters are unsigned, and one that restarted
            // would wrap to a huge number. As doubles the difference is negative, and the result
            // shows 0.
            baixa = (static_cast<double>(rede.recebidos) - static_cast<double>(_ultima_rede.rec)) / dt;
            sobe = (static_cast<double>(rede.enviados) - static_cast<double>(_ultima_rede.env)) / dt;
        }
        _ultima_rede = {agora, rede.enviados, rede.recebidos};
    }

    Json bateria = nullptr;
    try {
        // Without a battery the null stays; an unknown power state counts as not plugged in.
        if (const auto b = sis.bateria())
            bateria = {{"pct", static_cast<int>(plataforma::arredondar(b->percentual))},
                       {"tomada", b->na_tomada.value_or(false)}};
    } catch (...) {
        // Whatever goes wrong with the battery, the sample shows none.
    }

    const std::size_t n_processos = sis.pids().size();
    const double boot = sis.hora_boot();

    const bool modo_jogo = modo_jogo_ativo(ler_config());

    // Read now because disco is moved into the result before the score is computed.
    const double pct_disco = disco.at("pct").get<double>();
    Json r = Json::object();
    r["cpu"] = plataforma::arredondar1(cpu);
    r["ram"] = plataforma::arredondar1(mem.percentual);
    r["ram_usada"] = mem.usada;
    r["ram_total"] = mem.total;
    r["disco"] = std::move(disco);
    r["rede_baixa"] = std::max(0.0, baixa);
    r["rede_sobe"] = std::max(0.0, sobe);
    r["processos"] = n_processos;
    r["ligado_seg"] = static_cast<std::int64_t>(agora - boot);
    r["nota"] = calcular_nota(cpu, mem.percentual, pct_disco, n_inicio);
    r["bateria"] = std::move(bateria);
    r["modo_jogo"] = modo_jogo;
    return r;
}

namespace detalhe {
// The locks are taken one after the other, never together.
void esquecer_estado_sistema() {
    {
        std::lock_guard trava(mutex_info);
        _cache_info = Json::object();
    }
    std::lock_guard trava(mutex_rede);
    _ultima_rede = {};
}
}  // namespace detalhe

}  // namespace backend
