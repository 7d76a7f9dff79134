#include "backend/modulo.hpp"

#include <mutex>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {
// Worked out on first use, or again by `preparar`; a lock and not a once-flag,
// so that asking for a path first and setting up later are both safe.
struct Estado {
    std::mutex mutex;
    bool pronto = false;
    std::filesystem::path pasta_dados;
    std::filesystem::path arq_config;
};

Estado& estado() {
    // Never destroyed: threads still running at the end may ask for a path.
    static Estado* e = new Estado;
    return *e;
}

void calcular(Estado& e) {
    auto& ambiente = *plataforma::atual().ambiente;
    // The roaming application-data folder where there is one, else the home folder.
    const auto appdata = ambiente.variavel("APPDATA");
    const std::filesystem::path base = appdata ? plataforma::caminho(*appdata) : ambiente.pasta_pessoal();
    e.pasta_dados = base / "Korvana";
    e.arq_config = e.pasta_dados / "config.json";
    e.pronto = true;
}

std::filesystem::path ler_estado(std::filesystem::path Estado::*campo) {
    Estado& e = estado();
    std::lock_guard trava(e.mutex);
    if (!e.pronto) calcular(e);
    return e.*campo;
}
}  // namespace

bool WINDOWS() { return plataforma::atual().windows; }

std::filesystem::path PASTA_DADOS() { return ler_estado(&Estado::pasta_dados); }

std::filesystem::path ARQ_CONFIG() { return ler_estado(&Estado::arq_config); }

const std::set<std::string> PROTEGIDOS = {
    "audiodg.exe",       "conhost.exe",
    "csrss.exe",         "ctfmon.exe",
    "dllhost.exe",       "dwm.exe",
    "explorer.exe",      "fontdrvhost.exe",
    "lsaiso.exe",        "lsass.exe",
    "memory compression", "msedgewebview2.exe",
    "msmpeng.exe",       "nissrv.exe",
    "registry",          "runtimebroker.exe",
    "searchhost.exe",    "securityhealthservice.exe",
    "services.exe",      "shellexperiencehost.exe",
    "sihost.exe",        "smartscreen.exe",
    "smss.exe",          "spoolsv.exe",
    "startmenuexperiencehost.exe", "svchost.exe",
    "system",            "system idle process",
    "taskmgr.exe",       "textinputhost.exe",
    "wininit.exe",       "winlogon.exe",
    "wudfhost.exe",
};

const std::vector<std::string> FECHAR_NO_JOGO_PADRAO = {
    "OneDrive.exe", "Teams.exe", "ms-teams.exe", "PhoneExperienceHost.exe", "Widgets.exe", "Copilot.exe", "YourPhone.exe",
};

void preparar() {
    Estado& e = estado();
    std::lock_guard trava(e.mutex);
    calcular(e);
}

}  // namespace backend
