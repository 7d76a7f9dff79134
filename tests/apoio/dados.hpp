#pragma once
// The fixture files of a test module, in its folder `dados` (the module's
// test program knows the folder as KORVANA_DADOS).
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "plataforma/json.hpp"
#include "plataforma/texto.hpp"

namespace apoio {

inline std::string ler_dado(const std::string& nome) {
    std::ifstream arquivo(plataforma::caminho(std::string(KORVANA_DADOS) + "/" + nome), std::ios::binary);
    if (!arquivo) throw std::runtime_error("dado de teste ausente: " + nome);
    std::stringstream s;
    s << arquivo.rdbuf();
    return s.str();
}

inline Json ler_json(const std::string& nome) { return Json::parse(ler_dado(nome)); }

}  // namespace apoio
