/*
 * Turns the JSON text of a page call into checked C++ values. `argumentos` comes first: it parses
 * the text and completes the list, so that entry i belongs to parameter i. The readers after it
 * each take one entry and use the same index to name the parameter in an error, so the list and
 * the signature must stay aligned. Nothing is kept between calls.
 */
#include "main/despacho.hpp"

#include <stdexcept>

namespace korvana {

namespace {
std::string plural(std::size_t n) { return std::to_string(n) + (n == 1 ? " argumento" : " argumentos"); }

// The readers carry on to `get` with no return after this call, so it must never come back. `at`
// throws std::out_of_range if `i` is past the signature.
[[noreturn]] void tipo_errado(const Assinatura& a, std::size_t i, const char* esperado) {
    throw std::invalid_argument("O argumento '" + a.parametros.at(i) + "' de " + a.nome + " precisa ser " + esperado +
                                ".");
}
}  // namespace

Json argumentos(const Assinatura& a, const std::string& argumentos_json) {
    Json lista = plataforma::ler_json_externo(argumentos_json);
    if (lista.is_discarded() || !lista.is_array())
        throw std::invalid_argument("Os argumentos de " + a.nome + " não vieram como uma lista JSON.");

    const std::size_t total = a.parametros.size();
    // Needs no more defaults than parameters, or the unsigned subtraction wraps to a huge count.
    // Three parameters with one default leave two required.
    const std::size_t obrigatorios = total - a.padroes.size();
    if (lista.size() > total) {
        if (total == 0)
            throw std::invalid_argument(a.nome + " não recebe argumentos, mas recebeu " + plural(lista.size()) + ".");
        throw std::invalid_argument(a.nome + " recebe no máximo " + plural(total) + ", mas recebeu " +
                                    std::to_string(lista.size()) + ".");
    }
    // Arguments are matched by position, so the count received is also the index of the first one
    // missing.
    if (lista.size() < obrigatorios)
        throw std::invalid_argument("Falta o argumento '" + a.parametros[lista.size()] + "' de " + a.nome + ".");
    // With three parameters, one default and two arguments, i is 2 and takes padroes[0].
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
    // Integers pass as well as fractions, and both come out as double.
    if (!v.is_number()) tipo_errado(a, i, "um número");
    return v.get<double>();
}

std::optional<double> numero_ou_nulo(const Assinatura& a, const Json& argumentos, std::size_t i) {
    if (argumentos.at(i).is_null()) return std::nullopt;
    const Json& v = argumentos.at(i);
    if (!v.is_number()) tipo_errado(a, i, "um número ou nulo");
    return v.get<double>();
}

std::optional<std::string> texto_ou_nulo(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) tipo_errado(a, i, "um texto ou null");
    return v.get<std::string>();
}

std::vector<std::string> lista_textos(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (!v.is_array()) tipo_errado(a, i, "uma lista de textos");
    std::vector<std::string> textos;
    for (const auto& item : v) {
        // One wrong item rejects the whole list, and the error names the parameter, not the item.
        // An empty list is accepted.
        if (!item.is_string()) tipo_errado(a, i, "uma lista de textos");
        textos.push_back(item.get<std::string>());
    }
    return textos;
}

const Json& objeto(const Assinatura& a, const Json& argumentos, std::size_t i) {
    const Json& v = argumentos.at(i);
    if (!v.is_object()) tipo_errado(a, i, "um objeto");
    // A reference into `argumentos`, not a copy: the list must outlive its use.
    return v;
}

}  // namespace korvana
