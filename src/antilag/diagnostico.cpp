/*
 * Turns ping statistics into one verdict through a chain of checks in which the first match
 * returns, so their order decides the answer: too few samples, no reply, the router, then the
 * target's loss, jitter and average. Thresholds are strict, so a value equal to its limit passes
 * on to the next check.
 */
#include "antilag/diagnostico.hpp"

#include <cmath>
#include <string>

namespace antilag {

namespace {

// A missing or non-numeric key reads as 0: a missing count means too few samples, and a missing
// loss or jitter raises no complaint.
double numero(const Json& stats, const char* chave) {
    const auto it = stats.find(chave);
    return it != stats.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Tells an absent average from a real 0, which numero cannot do.
bool nulo(const Json& stats, const char* chave) {
    const auto it = stats.find(chave);
    return it == stats.end() || it->is_null();
}

Json veredito(const char* nivel, std::string texto) { return {{"nivel", nivel}, {"texto", std::move(texto)}}; }

}  // namespace

Json diagnosticar(const Json& s, const Json& r, bool tem_roteador) {
    if (numero(s, "n") < 5)
        return veredito("info", "Coletando dados... deixe rodar uns 20 segundos, de preferência com o jogo aberto.");
    if (nulo(s, "media"))
        return veredito("ruim",
                        "Esse servidor não respondeu ao ping. Alguns servidores de jogo bloqueiam ping: teste o "
                        "Cloudflare para ver a qualidade da internet.");
    // Comes before the target's own checks, because a bad link to the router spoils the target's
    // figures as well. Fewer than five router samples prove nothing and are passed over.
    if (tem_roteador && numero(r, "n") >= 5 &&
        (numero(r, "media") > 15 || numero(r, "perda") > 1 || numero(r, "jitter") > 8))
        return veredito("ruim",
                        "O problema está entre o PC e o roteador (Wi-Fi fraco ou interferência). Use cabo de rede, "
                        "aproxime o PC do roteador ou use a rede 5 GHz.");
    if (const double perda = numero(s, "perda"); perda > 2) {
        // One decimal with a point whatever the process's locale.
        const long long decimos = std::llround(perda * 10);
        const std::string valor = std::to_string(decimos / 10) + "." + std::to_string(decimos % 10);
        return veredito("ruim", std::string("Perda de pacotes de ") + valor +
                                    "%: causa teleporte e travadas. Como o roteador está bem, o problema é na operadora "
                                    "ou na rota até o servidor. Reinicie o modem; se continuar, reclame com a operadora "
                                    "ou use um app de rotas como o ExitLag.");
    }
    if (numero(s, "jitter") > 15)
        return veredito("medio",
                        "O ping está oscilando bastante. Feche downloads e streams em outros aparelhos da casa e veja "
                        "a lista de apps usando a internet.");
    if (numero(s, "media") > 80)
        return veredito("medio",
                        "Ping alto, mas estável: a distância ou a rota até o servidor é longa. Escolha o servidor mais "
                        "próximo no jogo; apps de rota podem ajudar aqui.");
    return veredito("bom", "Conexão boa para jogar: ping baixo, estável e sem perda de pacotes.");
}

}  // namespace antilag
