#include "backend/manutencao.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/comando.hpp"
#include "backend/inteiro.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

namespace backend {

const std::vector<std::pair<std::string, std::string>> FERRAMENTAS_WINDOWS = {
    {"devmgmt", "devmgmt.msc"},
    {"dfrgui", "dfrgui.exe"},
    {"resmon", "resmon.exe"},
    {"cleanmgr", "cleanmgr.exe"},
    {"msinfo", "msinfo32.exe"},
    {"rede", "ncpa.cpl"},
    {"som", "mmsys.cpl"},
    {"energia", "powercfg.cpl"},
    {"update", "ms-settings:windowsupdate"},
    {"opcionais", "ms-settings:windowsupdate-optionalupdates"},
    {"armazenamento", "ms-settings:storagesense"},
    {"inicio", "ms-settings:startupapps"},
    {"jogos", "ms-settings:gaming-gamemode"},
    {"graficos", "ms-settings:display-advancedgraphics"},
    {"programas", "ms-settings:appsfeatures"},
    {"seguranca", "windowsdefender:"},
};

namespace {

constexpr const char* SCRIPT_DRIVERS =
    "Get-CimInstance Win32_PnPEntity | Where-Object { $_.ConfigManagerErrorCode -ne 0 } | "
    "Select-Object @{n='nome';e={$_.Name}}, @{n='codigo';e={$_.ConfigManagerErrorCode}}";

constexpr const char* SCRIPT_PONTO = "Checkpoint-Computer -Description 'Korvana' -RestorePointType MODIFY_SETTINGS";
constexpr double TEMPO_PONTO = 300;

// The longest delay that shutdown accepts: ten years, in seconds.
constexpr long long MAX_SEGUNDOS = 315360000;

const char* const NVIDIA[] = {
    "C:\\Program Files\\NVIDIA Corporation\\NVIDIA App\\CEF\\NVIDIA App.exe",
    "C:\\Program Files\\NVIDIA Corporation\\NVIDIA app\\CEF\\NVIDIA App.exe",
    "C:\\Program Files\\NVIDIA Corporation\\NVIDIA GeForce Experience\\NVIDIA GeForce Experience.exe",
};

}  // namespace

Json drivers_com_problema() {
    // A query that could not run must not read as "no device in trouble".
    if (!WINDOWS()) return {{"ok", false}, {"erro", "A verificação de drivers só funciona no Windows."}};
    auto lista = powershell_consulta(SCRIPT_DRIVERS);
    if (!lista) return {{"ok", false}, {"erro", "O Windows não respondeu à consulta de dispositivos."}};
    return std::move(*lista);
}

Json criar_ponto_restauracao() {
    if (!WINDOWS()) return {{"ok", false}, {"erro", "Só no Windows"}};
    if (!is_admin()) return {{"ok", false}, {"erro", "admin"}};
    const auto [codigo, saida] = powershell(SCRIPT_PONTO, TEMPO_PONTO);
    // Windows refuses a second point within 24 hours (1440 minutes) with a
    // warning and exit code 0, so the text is read whatever the code says.
    if (saida.find("1440") != std::string::npos || minusculas_unicode(saida).find("frequ") != std::string::npos)
        return {{"ok", false}, {"erro", "O Windows só permite um ponto a cada 24 horas."}};
    if (codigo == 0) return {{"ok", true}};
    return {{"ok", false}, {"erro", "Ative a Proteção do Sistema no disco C: e tente de novo."}};
}

Json reiniciar_explorer() {
    if (!WINDOWS()) return false;
    const auto& p = plataforma::atual();
    // An elevated program would otherwise hand its rights to the new desktop.
    // The user's program to start it under is found while Explorer still
    // runs (never Explorer itself, about to end): with none, the desktop
    // stays as it is.
    const auto inicio = p.shell->preparar_sem_elevacao({"explorer.exe"});
    switch (inicio->impedimento()) {
        case plataforma::Impedimento::nenhum: break;
        case plataforma::Impedimento::outra_conta:
            return {{"ok", false},
                    {"erro", "O Korvana foi aberto como administrador com outra conta, e o Explorer voltaria nessa "
                             "conta. Ele não foi fechado: para reiniciá-lo, abra o Korvana sem ser como "
                             "administrador."}};
        case plataforma::Impedimento::sem_programa_livre:
            return {{"ok", false},
                    {"erro", "Não achei um programa seu aberto sem ser como administrador de onde abrir o Explorer "
                             "com os seus direitos. Ele não foi fechado: para reiniciá-lo, abra o Korvana sem ser "
                             "como administrador."}};
        case plataforma::Impedimento::sem_desktop:
            return {{"ok", false},
                    {"erro", "O Korvana foi aberto como administrador e não consegui ver com que direitos a área de "
                             "trabalho roda, e o Explorer poderia voltar como administrador ou em outra conta. Ele "
                             "não foi fechado: para reiniciá-lo, abra o Korvana sem ser como administrador."}};
    }
    // Elevated, taskkill would end the desktop of every signed-in user, and
    // only this one's comes back.
    const std::string sessao = std::to_string(p.ambiente->sessao());
    rodar({"taskkill", "/f", "/fi", "SESSION eq " + sessao, "/im", "explorer.exe"});  // none running is fine
    p.relogio->dormir(std::chrono::seconds(1));
    try {
        inicio->iniciar({"explorer.exe"});
    } catch (const plataforma::ErroSistema& e) {
        return {{"ok", false},
                {"erro", "Não consegui abrir o Explorer de novo (" + std::string(e.what()) +
                             "). Para ter a área de trabalho de volta, aperte Ctrl+Shift+Esc, clique em \"Executar "
                             "nova tarefa\", digite explorer e aperte Enter."}};
    }
    return true;
}

bool agendar_desligamento(const Json& minutos) {
    if (!WINDOWS()) return false;
    // Read the value before touching the pending schedule, so a bad value
    // leaves it as it was.
    const bool vazio = minutos.is_null() || (minutos.is_string() && minutos.get_ref<const std::string&>().empty());
    long long n = 0;
    if (!vazio) {
        const auto lido = inteiro_json(minutos);
        if (!lido) throw std::invalid_argument("Minutos inválidos: " + minutos.dump() + ".");
        n = *lido;
    }
    // A delay that shutdown would refuse fails before the pending one is cancelled.
    if (n > MAX_SEGUNDOS / 60) return false;
    rodar({"shutdown", "/a"});  // a new schedule replaces the old one
    if (n <= 0) return true;
    return rodar({"shutdown", "/s", "/t", std::to_string(n * 60)}).first == 0;
}

bool cancelar_desligamento() {
    if (!WINDOWS()) return false;
    return rodar({"shutdown", "/a"}).first == 0;
}

bool abrir_ferramenta(const std::string& chave) {
    for (const auto& [k, alvo] : FERRAMENTAS_WINDOWS) {
        if (k != chave) continue;
        try {
            return abrir(alvo);
        } catch (const plataforma::ErroSistema&) {
            return false;  // the tool is missing or nothing handles its link
        }
    }
    return false;
}

bool abrir_nvidia() {
    for (const char* p : NVIDIA) {
        std::error_code ec;
        if (std::filesystem::exists(plataforma::caminho(p), ec)) return abrir(p);
    }
    return false;
}

}  // namespace backend
