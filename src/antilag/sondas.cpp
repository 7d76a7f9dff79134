/*
 * Turns the output of system command-line tools into plain values. ping_uma_vez checks the host
 * with host_valido, builds the ping command for the current system and hands its text to
 * ler_tempo_ping; gateway_e_interface asks PowerShell for the default route and checks the shape
 * of the answer before using it.
 */
#include "antilag/sondas.hpp"

#include <algorithm>
#include <charconv>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/varredura.hpp"

namespace antilag {

// A leading "-" is refused because ping would take it as an option. With no ":" in the accepted
// set, IPv6 literals fail too.
bool host_valido(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

std::optional<double> ler_tempo_ping(const std::string& saida) {
    using backend::pular_brancos;
    const std::string_view s = saida;
    // The first "tempo" or "time" (any case), then "=" or "<", a number with
    // "." or "," and "ms", blanks allowed between them.
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t p;
        if (backend::tem_sem_caixa(s, i, "tempo"))
            p = i + 5;
        else if (backend::tem_sem_caixa(s, i, "time"))
            p = i + 4;
        else
            continue;
        p = pular_brancos(s, p);
        // Skips words that carry no value, such as the "time 0ms" of a Linux summary line, and
        // goes on searching.
        if (p == s.size() || (s[p] != '=' && s[p] != '<')) continue;
        const bool menor = s[p] == '<';
        const std::size_t inicio = p = pular_brancos(s, p + 1);
        while (p < s.size() && (backend::digito(s[p]) || s[p] == '.' || s[p] == ',')) ++p;
        if (p == inicio) continue;
        std::string numero(s.substr(inicio, p - inicio));
        if (!backend::tem_sem_caixa(s, pular_brancos(s, p), "ms")) continue;

        std::replace(numero.begin(), numero.end(), ',', '.');
        double valor = 0;
        const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
        // A number that does not parse whole, such as "1.2.3", ends the search instead of moving
        // on.
        if (ec != std::errc{} || fim != numero.data() + numero.size()) return std::nullopt;
        if (menor) return 0.5;
        return valor;
    }
    return std::nullopt;
}

std::optional<double> ping_uma_vez(const std::string& host, int timeout_ms) {
    if (!host_valido(host)) return std::nullopt;
    std::vector<std::string> cmd;
    // -w takes milliseconds and -W whole seconds: 1500 becomes 1, while 500 would become 0 and is
    // raised to 1.
    if (backend::WINDOWS())
        cmd = {"ping", "-n", "1", "-w", std::to_string(timeout_ms), host};
    else
        cmd = {"ping", "-c", "1", "-W", std::to_string(std::max(1, timeout_ms / 1000)), host};
    // The exit code is ignored; a reply counts only if its time can be read.
    const auto [codigo, saida] = backend::rodar(cmd, timeout_ms / 1000.0 + 3);
    (void)codigo;
    return ler_tempo_ping(saida);
}

Json gateway_e_interface() {
    Json vazio = {{"gateway", ""}, {"indice", nullptr}, {"nome", ""}};
    if (!backend::WINDOWS()) return vazio;
    const Json lista = backend::powershell_json(
        "Get-NetRoute -DestinationPrefix '0.0.0.0/0' -ErrorAction SilentlyContinue | "
        "Sort-Object { $_.RouteMetric + $_.InterfaceMetric } | Select-Object -First 1 "
        "@{n='gateway';e={$_.NextHop}}, @{n='indice';e={$_.ifIndex}}, @{n='nome';e={$_.InterfaceAlias}}",
        20);
    if (!lista.is_array() || lista.empty() || !lista[0].is_object()) return vazio;
    Json rota = lista[0];
    if (rota.value("gateway", Json()) == "0.0.0.0") rota["gateway"] = "";
    return rota;
}

}  // namespace antilag
