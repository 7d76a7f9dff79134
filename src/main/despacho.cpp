#include "main/despacho.hpp"

#include <stdexcept>

namespace korvana {

namespace {
std::string plural(std::size_t n) { return std::to_string(n) + (n == 1 ? " argumento" : " argumentos"); }

[[noreturn]] void tipo_errado(const Assinatura& a, std::size_t i, const char* esperado) {
    throw std::invalid_argument("O argumento '" + a.parametros.at(i) + "' de " + a.nome + " precisa ser " + esperado +
                                ".");
}
}  // namespace

Json argumentos(const Assinatura& a, const std::string& argumentos_json) {
    Json lista = Json::parse(argumentos_json, nullptr, false);
    if (lista.is_discarded() || !lista.is_array())
        throw std::invalid_argument("Os argumentos de " + a.nome + " não vieram como uma lista JSON.");

    const std::size_t total = a.parametros.size();
    const std::size_t obrigatorios = total - a.padroes.size();
    if (lista.size() > total) {
        if (total == 0)
            throw std::invalid_argument(a.nome + " não recebe argumentos, mas recebeu " + plural(lista.size()) + ".");
        throw std::invalid_argument(a.nome + " recebe no máximo " + plural(total) + ", mas recebeu " +
                                    std::to_string(lista.size()) + ".");
    }
    if (lista.size() < obrigatorios)
        throw std::invalid_argument("Falta o argumento '" + a.parametros[lista.size()] + "' de " + a.nome + ".");
    for (std::size_t i = lista.size(); i < total; ++i) lista.push_back(a.padroes[i - obrigatorios]);
    return lista;
}

std::string texto(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (!v.is_string()) tipo_errado(a, i, "um texto");
    return v.get<std::string>();
}

bool booleano(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (!v.is_boolean()) tipo_errado(a, i, "verdadeiro ou falso");
    return v.get<bool>();
}

double numero(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (!v.is_number()) tipo_errado(a, i, "um número");
    return v.get<double>();
}

std::optional<double> numero_ou_nulo(const Assinatura& a, const Json& argumentos, std::size_t i) {
    if (argumentos.at(i).is_null()) return std::nullopt;
    const Json& v = argumentos.at(i);
    if (!v.is_number()) tipo_errado(a, i, "um número ou nulo");
    return v.get<double>();
}

}  // namespace korvana
