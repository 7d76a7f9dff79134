#pragma once
// The internet speed test: ping, download and upload against a speed-test
// service over HTTPS, run on a background thread and read by polling.
#include <memory>
#include <string>

#include "plataforma/json.hpp"

namespace backend {

class TesteInternet {
public:
    static constexpr const char* SERVICO = "https://speed.cloudflare.com";
    static constexpr const char* AGENTE = "Korvana/2.0";

    // Idle: {fase: "parado"}. Starts no thread and opens no connection.
    // `base` is the service's scheme and host; `ca_pem`, when given, the only
    // certificates trusted for it (tests).
    explicit TesteInternet(std::string base = SERVICO, std::string ca_pem = {});
    ~TesteInternet();
    TesteInternet(const TesteInternet&) = delete;
    TesteInternet& operator=(const TesteInternet&) = delete;

    // Starts a test unless one runs (false then, nothing changed). A runner
    // that cannot start leaves the state in "erro" and gives false.
    bool iniciar();
    // A copy of the state, taken under the test's lock.
    Json status() const;

    // The transfer phases' lengths in seconds (8 and 7 unless changed).
    void duracoes(double download, double upload);

    struct Interno;

private:
    std::shared_ptr<Interno> _interno;  // shared with the test's threads
};

}  // namespace backend
