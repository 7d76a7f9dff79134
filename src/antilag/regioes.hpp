#pragma once
// Latency from this PC to the server regions of six online games: timed TCP
// connects to cloud regions, pings to known game servers, all at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace antilag {

struct Datacenter {
    std::string id;
    std::string nome;
    std::string host;
};

struct Regiao {
    std::string nome;
    std::string dc;    // a Datacenter id, or empty
    std::string host;  // a game server's address, or empty
    bool icmp = false;
};

struct JogoRegioes {
    std::string id;
    std::string nome;
    std::vector<std::string> chaves;
    bool pode_escolher = false;
    std::optional<int> steam;
    std::string como;
    std::vector<Regiao> regioes;
};

extern const std::vector<Datacenter> DATACENTERS;
extern const std::vector<JogoRegioes> JOGOS_REGIOES;

// {jogos, quando}. The places may be replaced (tests point them at loopback);
// `porta` is where the cloud regions are connected to.
Json medir_regioes(const std::vector<Datacenter>& datacenters = DATACENTERS,
                   const std::vector<JogoRegioes>& jogos = JOGOS_REGIOES, std::uint16_t porta = 443);

// Median of the non-null values (the upper middle one for an even count),
// one decimal; null when there is none.
Json _mediana(const std::vector<std::optional<double>>& valores);

// {ms, perda} of `vezes` tries: pings when `icmp`, else TCP connects.
Json _medir_alvo(const std::string& host, bool icmp, int vezes = 5, std::uint16_t porta = 443);

}  // namespace antilag
