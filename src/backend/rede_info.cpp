#include "backend/rede_info.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <sstream>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "backend/varredura.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/rede.hpp"

namespace backend {

namespace {

// The Wi-Fi name of a line that begins (after blanks) with "SSID", blanks
// and ":"; nullopt for any other line. The name is the rest of the line,
// trimmed; it holds no carriage return.
std::optional<std::string> ssid_da_linha(std::string_view linha) {
    std::size_t p = pular_brancos(linha, 0);
    if (!tem(linha, p, "SSID")) return std::nullopt;
    p = pular_brancos(linha, p + 4);
    if (!tem(linha, p, ":")) return std::nullopt;
    const std::string_view resto = linha.substr(p + 1);
    const std::string_view nome = resto.substr(pular_brancos(resto, 0));
    if (nome.empty()) {
        // Blanks only: an empty name, unless nothing but a line end follows.
        if (resto.empty() || resto.back() == '\r') return std::nullopt;
        return std::string();
    }
    if (nome.find('\r') != std::string_view::npos) return std::nullopt;
    return aparar(nome);
}

// The percentage after the first "Sinal" or "Signal", blanks, ":" and blanks,
// up to "%"; null when there is none or it is no number an int holds.
Json sinal_do_texto(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t p;
        if (tem(s, i, "Sinal"))
            p = i + 5;
        else if (tem(s, i, "Signal"))
            p = i + 6;
        else
            continue;
        p = pular_brancos(s, p);
        if (!tem(s, p, ":")) continue;
        const std::size_t inicio = pular_brancos(s, p + 1), fim = pular_digitos(s, inicio);
        if (fim == inicio || !tem(s, fim, "%")) continue;
        int valor = 0;
        const auto [ate, ec] = std::from_chars(s.data() + inicio, s.data() + fim, valor);
        if (ec != std::errc{} || ate != s.data() + fim) return nullptr;
        return valor;
    }
    return nullptr;
}

}  // namespace

std::pair<std::string, Json> ler_wifi(const std::string& saida) {
    std::pair<std::string, Json> r{"", nullptr};
    std::istringstream linhas(saida);
    std::string linha;
    while (std::getline(linhas, linha)) {
        if (auto nome = ssid_da_linha(linha)) {
            r.first = std::move(*nome);
            break;
        }
    }
    r.second = sinal_do_texto(saida);
    return r;
}

Json rede_info() {
    Json r = {{"adaptador", ""}, {"ip", ""}, {"wifi", ""}, {"sinal", nullptr}, {"velocidade_link", nullptr}};
    auto& rede = *plataforma::atual().rede;
    const auto estados = rede.estado_interfaces();
    const auto enderecos = rede.enderecos_interfaces();
    for (const auto& [nome, lista] : enderecos) {
        const auto estado = estados.find(nome);
        if (estado == estados.end() || !estado->second.ativa) continue;
        const std::string baixo = minusculas_unicode(nome);
        if (baixo.find("loopback") != std::string::npos || baixo.find("vethernet") != std::string::npos) continue;
        for (const auto& e : lista) {
            if (e.familia != plataforma::FamiliaEndereco::ipv4 || e.endereco.starts_with("127.") ||
                e.endereco.starts_with("169.254."))
                continue;
            r["adaptador"] = nome;
            r["ip"] = e.endereco;
            r["velocidade_link"] = estado->second.velocidade_mbps ? Json(estado->second.velocidade_mbps) : Json(nullptr);
            break;
        }
        if (!r["ip"].get<std::string>().empty()) break;
    }
    if (!WINDOWS()) return r;
    const auto [codigo, saida] = rodar({"netsh", "wlan", "show", "interfaces"}, 10);
    (void)codigo;
    auto [wifi, sinal] = ler_wifi(saida);
    r["wifi"] = wifi;
    r["sinal"] = sinal;
    return r;
}

}  // namespace backend
