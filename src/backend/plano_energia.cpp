#include "backend/plano_energia.hpp"

#include <string_view>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/varredura.hpp"

namespace backend {

namespace {
// Whether a GUID's text (8-4-4-4-12 hexadecimal digits, either case) stands at `i`.
bool guid_em(std::string_view s, std::size_t i) {
    if (s.size() - i < 36) return false;
    for (std::size_t k = 0; k < 36; ++k) {
        const bool hifen = k == 8 || k == 13 || k == 18 || k == 23;
        if (hifen ? s[i + k] != '-' : !hexadecimal(s[i + k])) return false;
    }
    return true;
}
}  // namespace

Json _achar_guid(const std::string& texto) {
    for (std::size_t i = 0; i + 36 <= texto.size(); ++i)
        if (guid_em(texto, i)) return texto.substr(i, 36);
    return nullptr;
}

bool _guid_valido(const std::string& texto) { return texto.size() == 36 && guid_em(texto, 0); }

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
