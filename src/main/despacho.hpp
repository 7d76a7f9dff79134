#pragma once
// How a page call becomes a method call: the JSON argument list checked
// against the method's parameters, with defaults for trailing ones left out.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace korvana {

struct Assinatura {
    std::string nome;
    std::vector<std::string> parametros;
    std::vector<Json> padroes;  // defaults of the last parameters, in order
};

// The complete argument list for a call of `a`. Throws std::invalid_argument,
// with a message for the page, when the text is not a JSON list, when an
// argument without a default is missing or when there are too many.
Json argumentos(const Assinatura& a, const std::string& argumentos_json);

// Argument `i` of a complete list, of the kind the method needs; the wrong
// kind throws std::invalid_argument naming the parameter.
std::string texto(const Assinatura& a, const Json& argumentos, std::size_t i);
bool booleano(const Assinatura& a, const Json& argumentos, std::size_t i);
std::optional<std::string> texto_ou_nulo(const Assinatura& a, const Json& argumentos, std::size_t i);
std::vector<std::string> lista_textos(const Assinatura& a, const Json& argumentos, std::size_t i);
const Json& objeto(const Assinatura& a, const Json& argumentos, std::size_t i);

}  // namespace korvana
