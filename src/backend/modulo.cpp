#include "backend/modulo.hpp"

#include <mutex>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {
struct Estado {
    std::filesystem::path pasta_dados;
    std::filesystem::path arq_config;
};

Estado& estado() {
    static Estado e;
    return e;
}

std::once_flag preparado;

void garantir_preparado() { std::call_once(preparado, [] { preparar(); }); }
}  // namespace

bool WINDOWS() { return plataforma::atual().windows; }

const std::filesystem::path& PASTA_DADOS() {
    garantir_preparado();
    return estado().pasta_dados;
}

const std::filesystem::path& ARQ_CONFIG() {
    garantir_preparado();
    return estado().arq_config;
}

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
    auto& ambiente = *plataforma::atual().ambiente;
    // The roaming application-data folder where there is one, else the home folder.
    const auto appdata = ambiente.variavel("APPDATA");
    const std::filesystem::path base = appdata ? plataforma::caminho(*appdata) : ambiente.pasta_pessoal();
    Estado& e = estado();
    e.pasta_dados = base / "Korvana";
    e.arq_config = e.pasta_dados / "config.json";
    std::call_once(preparado, [] {});
}

}  // namespace backend
