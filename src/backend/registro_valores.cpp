/*
 * Carries single values between the registry and JSON, in both directions. Reading goes through
 * ler_registro, which turns an absent registry or a system error into an empty optional; the two
 * readers differ only in the JSON they make of the result. Writing converts the JSON completely
 * first, so unusable data throw before the registry is touched. What _ler_valor returns can be
 * handed to _gravar_valor, so forma_inteira and _valor_da_forma have to stay mirror images.
 */
#include "backend/registro_valores.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

// Bytes become JSON binary; the plain Json constructor would build an array of numbers from a byte
// vector.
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

// Booleans and numbers whose whole part fits in 32 bits pass. Other kinds throw as invalid, while
// numbers out of range fall through their branch to the last throw.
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
        // The fraction is cut before the range test, so 7.9 gives 7 and -0.5 gives 0. NaN fails
        // the comparisons and ends in the throw below.
        const double n = std::trunc(valor.get<double>());
        if (n >= 0 && n <= MAXIMO) return static_cast<std::uint32_t>(n);
    } else {
        throw std::invalid_argument("valor DWORD inválido: " + valor.dump());
    }
    throw std::invalid_argument("valor DWORD fora do intervalo: " + valor.dump());
}

constexpr const char* HEX = "0123456789abcdef";

Json forma_inteira(const plataforma::ValorRegistro& v) {
    Json dados = std::visit(
        [](const auto& d) -> Json {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                std::string s;
                // High half first, two digits for each byte (0x1F gives "1f", 0x05 gives "05"), so
                // that _valor_da_forma can read the text back in pairs.
                for (auto b : d) s += {HEX[b >> 4], HEX[b & 15]};
                return s;
            } else {
                return d;
            }
        },
        v.dados);
    return {{"tipo", static_cast<std::uint32_t>(v.tipo)}, {"dados", std::move(dados)}};
}

std::optional<plataforma::ValorRegistro> ler_registro(plataforma::Raiz raiz, const std::string& caminho,
                                                      const std::string& nome) {
    auto* reg = plataforma::atual().registro;
    if (!reg) return std::nullopt;
    try {
        return reg->ler(raiz, caminho, nome);
    } catch (const plataforma::ErroSistema&) {
        return std::nullopt;
    }
}

// Data as a value of their own type, for the forms an older undo record may
// hold besides the whole one: a list of texts, or bytes as the settings file
// writes them ({"bytes": [...], "subtype": ...}).
std::optional<plataforma::ValorRegistro> valor_de(const Json& v) {
    using plataforma::TipoRegistro;
    using plataforma::ValorRegistro;
    // Signed but non-negative integers count too, since JSON may hold the same number either way.
    // 4294967295 is still a DWORD and 4294967296 becomes a QWORD; a negative number matches no
    // branch and gives none.
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
        const auto n = v.get<std::uint64_t>();
        return n <= 0xFFFFFFFFull ? ValorRegistro::dword(static_cast<std::uint32_t>(n)) : ValorRegistro::qword(n);
    }
    if (v.is_string()) return ValorRegistro::texto(v.get<std::string>());
    if (v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& p) { return p.is_string(); }))
        return ValorRegistro{TipoRegistro::multi_texto, v.get<std::vector<std::string>>()};
    if (v.is_binary()) return ValorRegistro::binario(v.get_binary());
    if (v.is_object() && v.contains("bytes") && v["bytes"].is_array()) {
        std::vector<std::uint8_t> bytes;
        for (const auto& b : v["bytes"]) {
            if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
        }
        return ValorRegistro::binario(std::move(bytes));
    }
    return _valor_da_forma(v);
}

}  // namespace

Json _ler_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome) {
    const auto v = ler_registro(raiz, caminho, nome);
    return v ? para_json(*v) : Json(nullptr);
}

Json _ler_valor(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome) {
    const auto v = ler_registro(raiz, caminho, nome);
    if (!v) return nullptr;
    // The variant holds a DWORD's number as 64 bits, hence the type asked for. A QWORD is left to
    // forma_inteira, because a small one kept as a bare integer would come back from valor_de as a
    // DWORD.
    if (v->tipo == plataforma::TipoRegistro::dword) return std::get<std::uint64_t>(v->dados);
    if (v->tipo == plataforma::TipoRegistro::texto) return std::get<std::string>(v->dados);
    return forma_inteira(*v);
}

// Undoes forma_inteira: the type number decides what shape the data must have, and data of another
// shape give none.
std::optional<plataforma::ValorRegistro> _valor_da_forma(const Json& j) {
    using plataforma::TipoRegistro;
    using plataforma::ValorRegistro;
    if (!j.is_object() || !j.contains("tipo") || !j.contains("dados") || !j["tipo"].is_number_unsigned()) return std::nullopt;
    const auto tipo = static_cast<TipoRegistro>(j["tipo"].get<std::uint32_t>());
    const Json& d = j["dados"];
    switch (tipo) {
        case TipoRegistro::binario: {
            if (!d.is_string()) return std::nullopt;
            const auto& hex = d.get_ref<const std::string&>();
            if (hex.size() % 2) return std::nullopt;
            std::vector<std::uint8_t> bytes;
            for (size_t k = 0; k < hex.size(); k += 2) {
                unsigned b = 0;
                // Both characters must be consumed: "1f" gives 31, while "1g" stops after one
                // digit and rejects the whole form.
                if (std::from_chars(hex.data() + k, hex.data() + k + 2, b, 16).ptr != hex.data() + k + 2) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(b));
            }
            return ValorRegistro{tipo, std::move(bytes)};
        }
        case TipoRegistro::multi_texto:
            if (!d.is_array()) return std::nullopt;
            for (const auto& parte : d)
                if (!parte.is_string()) return std::nullopt;
            return ValorRegistro{tipo, d.get<std::vector<std::string>>()};
        case TipoRegistro::qword:
        case TipoRegistro::dword:
            if (!d.is_number_unsigned()) return std::nullopt;
            return ValorRegistro{tipo, d.get<std::uint64_t>()};
        // Other type numbers are kept as they are and must carry text, so a string kind other than
        // the plain one goes back under its own type.
        default:
            if (!d.is_string()) return std::nullopt;
            return ValorRegistro{tipo, d.get<std::string>()};
    }
}

bool _gravar_valor(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor) {
    // Null asks for a deletion, which _gravar_dword does by name, whatever type the value has.
    if (valor.is_null()) return _gravar_dword(raiz, caminho, nome, valor);
    const auto v = valor_de(valor);
    if (!v) throw std::invalid_argument("valor de registro ilegível: " + valor.dump());
    auto* reg = plataforma::atual().registro;
    if (!reg) return false;
    try {
        reg->gravar(raiz, caminho, nome, *v);  // creates the key when missing
        return true;
    } catch (const plataforma::ErroSistema&) {
        return false;
    }
}

bool _gravar_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor) {
    // Checked before anything is touched, so a bad value changes nothing.
    const bool apagar = valor.is_null();
    // Converted before the registry is looked up, so a bad value throws even where there is no
    // registry.
    const std::uint32_t dword = apagar ? 0 : para_dword(valor);
    auto* reg = plataforma::atual().registro;
    if (!reg) return false;
    try {
        if (!apagar) {
            reg->gravar(raiz, caminho, nome, plataforma::ValorRegistro::dword(dword));
            return true;
        }
        // The key has its own try: a refusal here returns false, whereas a failed deletion below
        // still counts as done.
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
