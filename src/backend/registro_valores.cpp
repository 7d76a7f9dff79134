#include "backend/registro_valores.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>

#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

Json para_json(const plataforma::ValorRegistro& v) {
    return std::visit(
        [](const auto& dados) -> Json {
            using T = std::decay_t<decltype(dados)>;
            if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
                return Json::binary(dados);
            else
                return Json(dados);
        },
        v.dados);
}

std::uint32_t para_dword(const Json& valor) {
    constexpr double MAXIMO = 4294967295.0;
    if (valor.is_boolean()) return valor.get<bool>() ? 1 : 0;
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<std::uint64_t>();
        if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
    } else if (valor.is_number_integer()) {
        const auto n = valor.get<std::int64_t>();
        if (n >= 0 && n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(n);
    } else if (valor.is_number_float()) {
        const double n = std::trunc(valor.get<double>());
        if (n >= 0 && n <= MAXIMO) return static_cast<std::uint32_t>(n);
    } else {
        throw std::invalid_argument("valor DWORD inválido: " + valor.dump());
    }
    throw std::invalid_argument("valor DWORD fora do intervalo: " + valor.dump());
}

}  // namespace

Json _ler_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome) {
    auto* reg = plataforma::atual().registro;
    if (!reg) return nullptr;
    try {
        const auto v = reg->ler(raiz, caminho, nome);
        if (!v) return nullptr;
        return para_json(*v);
    } catch (const plataforma::ErroSistema&) {
        return nullptr;
    }
}

bool _gravar_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor) {
    // Checked before anything is touched, so a bad value changes nothing.
    const bool apagar = valor.is_null();
    const std::uint32_t dword = apagar ? 0 : para_dword(valor);
    auto* reg = plataforma::atual().registro;
    if (!reg) return false;
    try {
        if (!apagar) {
            reg->gravar(raiz, caminho, nome, plataforma::ValorRegistro::dword(dword));
            return true;
        }
        reg->criar_chave(raiz, caminho);
    } catch (const plataforma::ErroSistema&) {
        return false;
    }
    try {
        reg->apagar_valor(raiz, caminho, nome);
    } catch (const plataforma::ErroSistema&) {
        // Nothing there to delete, or not ours to delete: either way it is not set.
    }
    return true;
}

}  // namespace backend
