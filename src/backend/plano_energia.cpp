#include "backend/plano_energia.hpp"

#include <regex>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"

namespace backend {

namespace {
const std::regex& padrao_guid() {
    static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
                               std::regex::icase | std::regex::optimize);
    return re;
}
}  // namespace

Json _achar_guid(const std::string& texto) {
    std::smatch m;
    if (std::regex_search(texto, m, padrao_guid())) return m.str(0);
    return nullptr;
}

bool _guid_valido(const std::string& texto) { return std::regex_match(texto, padrao_guid()); }

Json _plano_ativo() { return _achar_guid(rodar({"powercfg", "/getactivescheme"}).second); }

Json _ativar_plano_desempenho() {
    if (rodar({"powercfg", "/setactive", PLANO_ALTO}).first == 0) return PLANO_ALTO;
    // High performance is missing here (some editions and laptops lack it): a
    // copy of Ultimate Performance takes its place, under a GUID of its own.
    const Json copia = _achar_guid(rodar({"powercfg", "-duplicatescheme", PLANO_MAXIMO}).second);
    if (copia.is_string() && rodar({"powercfg", "/setactive", copia.get<std::string>()}).first == 0) return copia;
    return nullptr;
}

}  // namespace backend
