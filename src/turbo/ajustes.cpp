/*
 * Turns sets of registry values on and off from a fixed table, and keeps what stood there before
 * so that the change can be undone. The listing compares each row's data with the live registry;
 * no flag remembers whether a tweak is on. Turning one on first records the present values in the
 * settings under "turbo_antes", then writes the row; turning it off writes that record back and
 * drops it once the writes have succeeded. USB suspend has no registry values in the table and
 * goes through the power scheme helpers. The bulk call picks rows from the listing and sends them
 * through the single-tweak call.
 */
#include "turbo/ajustes.hpp"

#include <algorithm>
#include <mutex>

#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "turbo/acesso.hpp"

namespace turbo {

namespace {

ValorAjuste dw(const char* raiz, const char* caminho, const char* nome, int valor) {
    return {raiz, caminho, nome, valor, "dword"};
}
// The data stay text: MenuShowDelay gets the string "0" and not the number 0, because _gravar
// picks the value's kind from the type set here.
ValorAjuste sz(const char* raiz, const char* caminho, const char* nome, const char* valor) {
    return {raiz, caminho, nome, valor, "sz"};
}

// Applies and undoes one at a time, so that an undo never runs between an
// apply's record and its writes.
std::mutex& serie() {
    // One lock serves all tweaks, not one per key; being local to the function, it is built on
    // first use.
    static std::mutex m;
    return m;
}

// A missing or unreadable value comes back as null and never counts as on. The comparison is made
// on the text forms, so a stored string "0" matches a row that asks for the integer 0, whatever
// kind the registry holds.
bool no_alvo(const ValorAjuste& v) {
    const Json atual = _ler(_raiz(v.raiz), v.caminho, v.nome);
    return !atual.is_null() && _texto(atual) == _texto(v.valor);
}

// The USB test has to come before the loop: that row has no values, and all_of over an empty list
// is true, so it would always show as on. For the other rows a single differing value makes the
// whole tweak read as off.
bool ligado(const std::string& chave, const Ajuste& a) {
    if (!backend::WINDOWS()) return false;
    if (chave == "usb_suspensao") return _usb_ligado();
    return std::all_of(a.valores.begin(), a.valores.end(), no_alvo);
}

// No category and an empty text both let every row through; a category that no row carries gives
// an empty listing.
bool da_categoria(const Ajuste& a, const std::optional<std::string>& categoria) {
    return !categoria || categoria->empty() || a.categoria == *categoria;
}

// Creates the record table when it is missing and replaces it when it is not an object, so callers
// can look up and erase keys without checking. The reference points into `cfg` and is valid only
// as long as that is.
Json& antes_de(Json& cfg) {
    Json& antes = cfg["turbo_antes"];
    if (!antes.is_object()) antes = Json::object();
    return antes;
}

// The old values must be recorded before the first write, since a later read would return the
// tweak's own data. Keeping an existing record matters for the same reason: with MenuShowDelay at
// "400", a first apply records "400", and a second one would otherwise replace that with "0".
bool aplicar(const std::string& chave, const Ajuste& a) {
    backend::atualizar_config([&](Json& cfg) {
        Json& antes = antes_de(cfg);
        if (antes.contains(chave)) return;  // the first apply's record stays
        Json registro = Json::array();
        // Values go in by position, without their names, and a missing one is stored as null so
        // that the positions still match the row.
        for (const auto& v : a.valores) registro.push_back(_ler(_raiz(v.raiz), v.caminho, v.nome));
        antes[chave] = std::move(registro);
    });
    bool ok = true;
    // The write stands before `&& ok` so that one failure does not short-circuit the writes after
    // it.
    for (const auto& v : a.valores) ok = _gravar(_raiz(v.raiz), v.caminho, v.nome, v.valor, v.tipo) && ok;
    return ok;
}

// With a record, each value returns to what was read, and a null entry makes _gravar delete the
// value. A record that read ["400"] for MenuShowDelay writes the string "400" back; one that read
// [null] removes the value.
bool desfazer(const std::string& chave, const Ajuste& a) {
    Json cfg = backend::ler_config();
    const Json registro = antes_de(cfg).value(chave, Json());
    bool ok = true;
    if (registro.is_array()) {
        // The record comes from the settings and may be longer or shorter than the row; only the
        // positions that both have are restored.
        const size_t n = std::min(registro.size(), a.valores.size());
        for (size_t k = 0; k < n; ++k) {
            const auto& v = a.valores[k];
            // Data go back with the type they were read with: a text as a
            // string value, an integer as a DWORD, whatever the row writes.
            const std::string tipo = registro[k].is_string() ? "sz" : "dword";
            ok = _gravar(_raiz(v.raiz), v.caminho, v.nome, registro[k], tipo) && ok;
        }
    } else {
        // Nothing recorded: the values that hold the tweak's data are deleted,
        // leaving Windows to its own default; others were set by someone else.
        for (const auto& v : a.valores)
            if (no_alvo(v)) ok = _gravar(_raiz(v.raiz), v.caminho, v.nome, nullptr, v.tipo) && ok;
    }
    // The erase is made on the configuration handed to this callback, not on the copy read above,
    // which is never written back. When nothing was recorded, erasing the key does nothing.
    backend::atualizar_config([&](Json& novo) {
        Json& antes = antes_de(novo);
        // A failed restore keeps its record, so that the undo can be tried again.
        if (ok) antes.erase(chave);
    });
    return ok;
}

}  // namespace

// Fields are given by position; the two flags after the category are `admin` and `reiniciar`, and
// the last one is `recomendado`. Rows that write under HKLM carry `admin`. Keys and the order of
// values are also the format of the stored records: renaming a key cuts it off from its record,
// and reordering a row's values makes an undo write old data to the wrong names.
const std::vector<std::pair<std::string, Ajuste>> AJUSTES = {
    {"hags",
     {"Agendamento de GPU por hardware",
      "A placa de vídeo organiza a própria fila: menos atraso em placas modernas.", "desempenho", true, true,
      {dw("HKLM", "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 2)}, true}},
    {"menus",
     {"Menus e janelas mais rápidos", "Tira a espera ao abrir menus do Windows.", "desempenho", false, false,
      {sz("HKCU", "Control Panel\\Desktop", "MenuShowDelay", "0")}, true}},
    {"game_mode",
     {"Modo de Jogo do Windows sempre ligado", "Prioriza o jogo e segura atualizações durante a partida.",
      "desempenho", false, false,
      {dw("HKCU", "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", 1),
       dw("HKCU", "Software\\Microsoft\\GameBar", "AllowAutoGameMode", 1)},
      true}},
    {"dvr",
     {"Desligar gravação do Xbox em segundo plano", "A gravação automática da Game Bar rouba FPS.", "desempenho",
      false, false,
      {dw("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", 0),
       dw("HKCU", "System\\GameConfigStore", "GameDVR_Enabled", 0)},
      true}},
    {"prioridade_jogos",
     {"Mais prioridade para jogos no sistema", "O Windows reserva menos processador para tarefas de fundo.",
      "desempenho", true, false,
      {dw("HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
          "SystemResponsiveness", 10)},
      true}},
    {"anuncios",
     {"Desligar ID de anúncios", "Os apps param de usar um identificador para mostrar propaganda.", "privacidade",
      false, false, {dw("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", 0)},
      true}},
    {"sugestoes",
     {"Sem sugestões e apps instalados sozinhos", "Para de aparecer propaganda no Iniciar e apps baixados sem pedir.",
      "privacidade", false, false,
      {dw("HKCU", CDM, "SubscribedContent-338388Enabled", 0), dw("HKCU", CDM, "SubscribedContent-338389Enabled", 0),
       dw("HKCU", CDM, "SubscribedContent-353694Enabled", 0), dw("HKCU", CDM, "SubscribedContent-353696Enabled", 0),
       dw("HKCU", CDM, "SystemPaneSuggestionsEnabled", 0), dw("HKCU", CDM, "SilentInstalledAppsEnabled", 0)},
      true}},
    {"bing",
     {"Pesquisa do Windows sem Bing", "A busca do menu Iniciar procura só no seu PC: mais rápida.", "privacidade",
      false, true,
      {dw("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled", 0),
       dw("HKCU", "Software\\Policies\\Microsoft\\Windows\\Explorer", "DisableSearchBoxSuggestions", 1)},
      true}},
    {"dicas",
     {"Sem telas de \"termine de configurar\"", "Para os lembretes do Windows pedindo conta Microsoft e assinaturas.",
      "privacidade", false, false,
      {dw("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\UserProfileEngagement", "ScoobeSystemSettingEnabled",
          0)},
      true}},
    {"copilot",
     {"Desligar o Copilot", "Tira o Copilot da barra de tarefas.", "privacidade", false, true,
      {dw("HKCU", "Software\\Policies\\Microsoft\\Windows\\WindowsCopilot", "TurnOffWindowsCopilot", 1)}, false}},
    {"widgets",
     {"Desligar Widgets e notícias", "Remove o painel de notícias, que fica rodando em segundo plano.", "privacidade",
      true, true, {dw("HKLM", "SOFTWARE\\Policies\\Microsoft\\Dsh", "AllowNewsAndInterests", 0)}, true}},
    {"telemetria",
     {"Telemetria no mínimo", "Envia o mínimo de dados de uso para a Microsoft.", "privacidade", true, false,
      {dw("HKLM", "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", 0)}, true}},
    {"mouse_precisao",
     {"Mouse sem aceleração",
      "Desliga \"Aumentar precisão do ponteiro\": a mira responde igual em qualquer velocidade.", "perifericos",
      false, false,
      {sz("HKCU", "Control Panel\\Mouse", "MouseSpeed", "0"), sz("HKCU", "Control Panel\\Mouse", "MouseThreshold1", "0"),
       sz("HKCU", "Control Panel\\Mouse", "MouseThreshold2", "0")},
      true}},
    {"teclado_rapido",
     {"Teclado mais rápido", "Menor atraso e repetição mais rápida ao segurar uma tecla.", "perifericos", false,
      false,
      {sz("HKCU", "Control Panel\\Keyboard", "KeyboardDelay", "0"),
       sz("HKCU", "Control Panel\\Keyboard", "KeyboardSpeed", "31")},
      true}},
    {"teclas_aderentes",
     {"Sem aviso de Teclas de Aderência", "Apertar Shift 5 vezes no jogo não abre mais a janela do Windows.",
      "perifericos", false, false,
      {sz("HKCU", "Control Panel\\Accessibility\\StickyKeys", "Flags", "506"),
       sz("HKCU", "Control Panel\\Accessibility\\ToggleKeys", "Flags", "58"),
       sz("HKCU", "Control Panel\\Accessibility\\Keyboard Response", "Flags", "122")},
      true}},
    {"usb_suspensao",
     {"USB sempre ligado", "Impede o Windows de desligar portas USB: evita mouse e headset travando.", "perifericos",
      false, false, {}, true}},
};

// The pointer leads into the constant table, so it stays valid while the program runs and must not
// be deleted.
const Ajuste* achar_ajuste(const std::string& chave) {
    const auto it = std::find_if(AJUSTES.begin(), AJUSTES.end(), [&](const auto& p) { return p.first == chave; });
    return it == AJUSTES.end() ? nullptr : &it->second;
}

Json ajustes_lista(const std::optional<std::string>& categoria) {
    const bool admin = backend::is_admin();
    Json itens = Json::array();
    for (const auto& [chave, a] : AJUSTES) {
        if (!da_categoria(a, categoria)) continue;
        Json item = Json::object();
        item["chave"] = chave;
        item["titulo"] = a.titulo;
        item["descricao"] = a.descricao;
        item["categoria"] = a.categoria;
        item["admin"] = a.admin;
        item["reiniciar"] = a.reiniciar;
        item["ligado"] = ligado(chave, a);
        item["recomendado"] = a.recomendado;
        // Without administrator rights a row is still listed, and this flag tells the caller that
        // changing it would be refused.
        item["pode"] = admin || !a.admin;
        itens.push_back(std::move(item));
    }
    return itens;
}

Json ajuste(const std::string& chave, bool ligar) {
    const Ajuste* a = achar_ajuste(chave);
    if (!a) return {{"ok", false}, {"erro", "Ajuste desconhecido"}};
    // The checks run from the key to the rights to the system, so a row that needs rights answers
    // "admin" even off Windows.
    if (a->admin && !backend::is_admin()) return {{"ok", false}, {"erro", "admin"}};
    if (!backend::WINDOWS()) return {{"ok", false}, {"erro", "Só no Windows"}};
    // Selective suspend has no record: undo always turns it back on.
    if (chave == "usb_suspensao") return {{"ok", _usb(ligar)}, {"reiniciar", false}};

    bool ok;
    {
        // The lock covers both the record and the registry writes, and is released before the live
        // update below.
        std::lock_guard trava(serie());
        ok = ligar ? aplicar(chave, *a) : desfazer(chave, *a);
    }
    // This reads the values back from the registry, so it has to follow the writes. It runs for an
    // undo as well, and also when some writes failed, so that Windows gets what is really stored.
    _aplicar_ao_vivo(chave);
    return {{"ok", ok}, {"reiniciar", a->reiniciar}};
}

Json aplicar_recomendados(const std::optional<std::string>& categoria) {
    Json feitos = Json::array(), pulados = Json::array();
    // The listing is complete before the first change, so the states tested here are those from
    // the start of the call.
    for (const auto& item : ajustes_lista(categoria)) {
        if (!item["recomendado"].get<bool>() || item["ligado"].get<bool>()) continue;
        if (!item["pode"].get<bool>()) {
            pulados.push_back(item["titulo"]);
            continue;
        }
        // A tweak that was tried and failed appears in neither list; `pulados` holds only those
        // that lack administrator rights.
        if (ajuste(item["chave"].get<std::string>(), true)["ok"].get<bool>()) feitos.push_back(item["titulo"]);
    }
    return {{"feitos", std::move(feitos)}, {"pulados", std::move(pulados)}};
}

}  // namespace turbo
