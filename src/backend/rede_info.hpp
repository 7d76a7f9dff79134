#pragma once
// Facts about this computer's connection: the active adapter, its IPv4
// address and link speed, and the Wi-Fi network's name and signal.
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// {adaptador, ip, wifi, sinal, velocidade_link}. Failures of the adapter
// listings are not caught.
Json rede_info();

// {wifi, sinal} as `netsh wlan show interfaces` shows them (Portuguese or
// English); "" and null when absent.
std::pair<std::string, Json> ler_wifi(const std::string& saida);

}  // namespace backend
