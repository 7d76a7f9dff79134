// Bridge methods for latency, speed and network.
#include "antilag/aparelhos.hpp"
#include "antilag/regioes.hpp"
#include "antilag/sondas.hpp"
#include "backend/config.hpp"
#include "backend/rede_info.hpp"
#include "main/api.hpp"

namespace korvana {

bool Api::teste_iniciar() { return _teste.iniciar(); }

Json Api::teste_status() { return _teste.status(); }

Json Api::rede_info() { return backend::rede_info(); }

Json Api::lag_alvos() {
    const Json rota = antilag::gateway_e_interface();
    const Json gw = rota.value("gateway", Json(""));
    Json alvos = Json::array();
    for (std::size_t i = 0; i < antilag::ALVOS_PADRAO.size(); ++i) {
        const auto& a = antilag::ALVOS_PADRAO[i];
        // Entry 0 of ALVOS_PADRAO takes its address from the gateway just found, never from its
        // own `host`. A gateway that is not text becomes empty here, and the next line then leaves
        // that target out of the list.
        const std::string host = i == 0 ? (gw.is_string() ? gw.get<std::string>() : "") : a.host;
        if (!host.empty()) alvos.push_back({{"id", a.id}, {"nome", a.nome}, {"host", host}});
    }
    const Json cfg = backend::ler_config();
    for (const auto& a : backend::lista_config(cfg, "alvos_ping")) alvos.push_back(a);
    return alvos;
}

bool Api::lag_add_alvo(const Json& nome, const std::string& host) {
    // Only what a ping tool takes as a host: never options or other text.
    if (!host.empty() && !antilag::host_valido(host)) return false;
    // A target without a name is shown by its host: null or "" with host "pc-sala" gives id
    // "u-pc-sala" and nome "pc-sala".
    const Json mostrado = nome.is_null() || nome == "" ? Json(host) : nome;
    return backend::atualizar_config([&](Json& cfg) {
        Json& lista = cfg["alvos_ping"];
        // `cfg[...]` creates a null entry when the key is absent, so a first target and a damaged
        // setting both start from an empty list; push_back on text or a number would throw.
        if (!lista.is_array()) lista = Json::array();
        lista.push_back({{"id", "u-" + host}, {"nome", mostrado}, {"host", host}});
        return true;
    });
}

bool Api::lag_iniciar(const std::string& host, const std::string& nome) { return _monitor.iniciar(host, nome); }

bool Api::lag_parar() { return _monitor.parar(); }

Json Api::lag_status() { return _monitor.status(); }

Json Api::regioes_medir() { return antilag::medir_regioes(); }

Json Api::aparelhos() { return antilag::aparelhos_na_rede(); }

}  // namespace korvana
