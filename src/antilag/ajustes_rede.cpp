#include "antilag/ajustes_rede.hpp"

#include <stdexcept>

#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "backend/registro_valores.hpp"
#include "backend/shell.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/registro.hpp"

namespace antilag {

namespace {

constexpr auto HKLM = plataforma::Raiz::maquina;
constexpr std::uint32_t SEM_LIMITE = 0xFFFFFFFF;

bool vazio(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty());
}

bool numero_igual(const Json& v, std::uint64_t n) { return (v.is_number_unsigned() || v.is_number_integer()) && v == n; }

// Element `i` of a kept list, null when the record is not the list it should be.
Json item(const Json& lista, std::size_t i) { return lista.is_array() && i < lista.size() ? lista[i] : Json(nullptr); }

// The settings' undo record, made an empty object when missing or not an object.
Json& registro_de(Json& cfg) {
    Json& r = cfg["rede_ajustes"];
    if (!r.is_object()) r = Json::object();
    return r;
}

// A write of a new setting, always a DWORD.
bool gravar(const std::string& caminho, const std::string& nome, const Json& valor) {
    return backend::_gravar_dword(HKLM, caminho, nome, valor);
}

// A kept value put back with the type it was found with (a text as a string
// value, and so on). A record that names no value of any kind cannot be put
// back: it counts as nothing kept.
bool devolver(const std::string& caminho, const std::string& nome, const Json& guardado, const Json& sem_registro) {
    try {
        return backend::_gravar_valor(HKLM, caminho, nome, guardado.is_null() ? sem_registro : guardado);
    } catch (const std::invalid_argument&) {
        return backend::_gravar_dword(HKLM, caminho, nome, sem_registro);
    }
}

// What each tweak is about to change, as the registry holds it now.
Json valores_atuais(const std::string& nome, const std::vector<std::string>& interfaces) {
    if (nome == "nagle") {
        Json mapa = Json::object();
        for (const auto& i : interfaces)
            mapa[i] = {backend::_ler_valor(HKLM, i, "TcpAckFrequency"), backend::_ler_valor(HKLM, i, "TcpNoDelay")};
        return mapa;
    }
    if (nome == "limite")
        return {backend::_ler_valor(HKLM, REG_PERFIL, "NetworkThrottlingIndex"),
                backend::_ler_valor(HKLM, REG_PERFIL, "SystemResponsiveness")};
    return {backend::_ler_valor(HKLM, REG_P2P, "DODownloadMode")};
}

bool ligar(const std::string& nome) {
    const auto interfaces = nome == "nagle" ? _interfaces_ativas() : std::vector<std::string>{};
    // The record goes to the disk before the registry changes, so a crash in
    // between never leaves a change without its way back.
    backend::atualizar_config([&](Json& cfg) {
        Json& registro = registro_de(cfg);
        if (!registro.contains(nome)) registro[nome] = valores_atuais(nome, interfaces);
    });
    bool ok = true;
    if (nome == "nagle") {
        for (const auto& i : interfaces) {
            ok = gravar(i, "TcpAckFrequency", 1) && ok;
            ok = gravar(i, "TcpNoDelay", 1) && ok;
        }
    } else if (nome == "limite") {
        ok = gravar(REG_PERFIL, "NetworkThrottlingIndex", SEM_LIMITE) && ok;
        ok = gravar(REG_PERFIL, "SystemResponsiveness", 10) && ok;
    } else {
        ok = gravar(REG_P2P, "DODownloadMode", 0);
    }
    return ok;
}

bool desligar(const std::string& nome) {
    Json cfg = backend::ler_config();
    const Json guardado = registro_de(cfg).value(nome, Json(nullptr));
    bool ok = true;
    if (nome == "nagle") {
        // Interfaces active now; one that was not there at the switch-on gets the system's defaults.
        for (const auto& i : _interfaces_ativas()) {
            const Json par = guardado.is_object() ? guardado.value(i, Json(nullptr)) : Json(nullptr);
            ok = devolver(i, "TcpAckFrequency", item(par, 0), nullptr) && ok;
            ok = devolver(i, "TcpNoDelay", item(par, 1), nullptr) && ok;
        }
    } else if (nome == "limite") {
        // Windows' own values where nothing was kept: this key is never left without them.
        ok = devolver(REG_PERFIL, "NetworkThrottlingIndex", item(guardado, 0), 10) && ok;
        ok = devolver(REG_PERFIL, "SystemResponsiveness", item(guardado, 1), 20) && ok;
    } else {
        ok = devolver(REG_P2P, "DODownloadMode", item(guardado, 0), nullptr);
    }
    // The record goes only once everything is back; otherwise a later try still has it.
    if (ok) backend::atualizar_config([&](Json& c) { registro_de(c).erase(nome); });
    return ok;
}

}  // namespace

std::vector<std::string> _interfaces_ativas() {
    std::vector<std::string> ativas;
    auto* registro = plataforma::atual().registro;
    if (!registro) return ativas;
    const auto subchaves = registro->subchaves(HKLM, REG_IFACES);
    if (!subchaves) return ativas;
    for (const auto& nome : *subchaves) {
        const std::string caminho = std::string(REG_IFACES) + "\\" + nome;
        Json endereco = backend::_ler_dword(HKLM, caminho, "DhcpIPAddress");
        if (vazio(endereco)) endereco = backend::_ler_dword(HKLM, caminho, "IPAddress");
        if (vazio(endereco) || endereco == "0.0.0.0" || endereco == Json::array({"0.0.0.0"}) ||
            endereco == Json::array({""}))
            continue;
        ativas.push_back(caminho);
    }
    return ativas;
}

Json ajustes_status() {
    Json cfg = backend::ler_config();
    const Json registro = registro_de(cfg);
    Json r = {{"admin", backend::is_admin()}, {"nagle", false}, {"limite", false}, {"p2p", false}};
    if (!backend::WINDOWS()) return r;

    const auto interfaces = _interfaces_ativas();
    bool nagle = !interfaces.empty();
    for (const auto& i : interfaces) {
        if (!numero_igual(backend::_ler_dword(HKLM, i, "TcpNoDelay"), 1) ||
            !numero_igual(backend::_ler_dword(HKLM, i, "TcpAckFrequency"), 1)) {
            nagle = false;
            break;
        }
    }
    r["nagle"] = nagle;
    r["limite"] = numero_igual(backend::_ler_dword(HKLM, REG_PERFIL, "NetworkThrottlingIndex"), SEM_LIMITE);
    r["p2p"] = numero_igual(backend::_ler_dword(HKLM, REG_P2P, "DODownloadMode"), 0);
    Json salvos = Json::array();
    for (auto it = registro.begin(); it != registro.end(); ++it) salvos.push_back(it.key());
    r["salvos"] = std::move(salvos);
    return r;
}

Json ajuste(const std::string& nome, bool ligar_) {
    if (!backend::is_admin()) return {{"ok", false}, {"erro", "admin"}};
    if (nome != "nagle" && nome != "limite" && nome != "p2p") return {{"ok", false}, {"erro", "Ajuste desconhecido"}};
    const bool ok = ligar_ ? ligar(nome) : desligar(nome);
    return {{"ok", ok}, {"reiniciar", nome == "nagle"}};
}

}  // namespace antilag
