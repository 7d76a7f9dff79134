#include "backend/rede_info.hpp"

#include <regex>
#include <sstream>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/rede.hpp"

namespace backend {

std::pair<std::string, Json> ler_wifi(const std::string& saida) {
    static const std::regex ssid(R"(^\s*SSID\s*:\s*(.+)$)");
    static const std::regex sinal(R"((?:Sinal|Signal)\s*:\s*(\d+)%)");
    std::pair<std::string, Json> r{"", nullptr};
    std::istringstream linhas(saida);
    std::string linha;
    std::smatch m;
    while (std::getline(linhas, linha)) {
        if (std::regex_search(linha, m, ssid)) {
            r.first = aparar(m[1].str());
            break;
        }
    }
    if (std::regex_search(saida, m, sinal)) r.second = std::stoi(m[1].str());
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
