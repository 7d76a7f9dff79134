#include "turbo/acesso.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/registro_valores.hpp"
#include "backend/varredura.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

namespace turbo {

namespace {

using plataforma::Raiz;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;

constexpr const char* HEX = "0123456789abcdef";

// Data of a kind the tweaks never set, kept whole so that an undo can put it back.
Json dados_crus(const ValorRegistro& v) {
    Json dados = std::visit(
        [](const auto& d) -> Json {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                std::string s;
                for (auto b : d) s += {HEX[b >> 4], HEX[b & 15]};
                return s;
            } else {
                return d;
            }
        },
        v.dados);
    return {{"tipo", static_cast<std::uint32_t>(v.tipo)}, {"dados", std::move(dados)}};
}

std::optional<ValorRegistro> de_dados_crus(const Json& j) {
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
        default:
            if (!d.is_string()) return std::nullopt;
            return ValorRegistro{tipo, d.get<std::string>()};
    }
}

// The integer form of data, as a DWORD holds it.
std::uint32_t dword_de(const Json& valor) {
    long long n = 0;
    if (valor.is_boolean()) {
        n = valor.get<bool>();
    } else if (valor.is_number_integer()) {
        n = valor.get<long long>();
    } else if (valor.is_string()) {
        const std::string s = backend::aparar(valor.get_ref<const std::string&>());
        const char* inicio = s.data() + (s.starts_with('+') ? 1 : 0);
        const auto [fim, erro] = std::from_chars(inicio, s.data() + s.size(), n);
        if (s.empty() || erro != std::errc() || fim != s.data() + s.size())
            throw std::invalid_argument("Valor que não é um número inteiro: \"" + s + "\".");
    } else {
        throw std::invalid_argument("Valor que não é um número inteiro: " + valor.dump() + ".");
    }
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("Número fora do alcance de um DWORD: " + std::to_string(n) + ".");
    return static_cast<std::uint32_t>(n);
}

// A mouse or keyboard figure: missing and empty count as `vazio`, and a DWORD 0
// too when `zero_vazio` (a stored text "0" is a real 0).
int inteiro_ou(const Json& valor, int vazio, bool zero_vazio = false) {
    if (valor.is_null() || (valor.is_string() && valor.get_ref<const std::string&>().empty())) return vazio;
    if (zero_vazio && valor.is_number() && valor.get<long long>() == 0) return vazio;
    return static_cast<int>(dword_de(valor));
}

}  // namespace

Json _ler(Raiz raiz, const std::string& caminho, const std::string& nome) {
    auto* registro = plataforma::atual().registro;
    if (!registro) return nullptr;
    std::optional<ValorRegistro> v;
    try {
        v = registro->ler(raiz, caminho, nome);
    } catch (const plataforma::ErroSistema&) {
        return nullptr;
    }
    if (!v) return nullptr;
    if (v->tipo == TipoRegistro::dword) return std::get<std::uint64_t>(v->dados);
    if (v->tipo == TipoRegistro::texto) return std::get<std::string>(v->dados);
    return dados_crus(*v);
}

bool _gravar(Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor, const std::string& tipo) {
    std::optional<ValorRegistro> novo;
    if (!valor.is_null()) novo = de_dados_crus(valor);
    if (!novo && tipo == "sz" && !valor.is_null()) novo = ValorRegistro::texto(_texto(valor));
    // DWORDs and deletions are the game-mode helper's job, with the same rules.
    if (!novo) return backend::_gravar_dword(raiz, caminho, nome, valor.is_null() ? Json() : Json(dword_de(valor)));

    auto* registro = plataforma::atual().registro;
    if (!registro) return false;
    try {
        registro->gravar(raiz, caminho, nome, *novo);  // creates the key when missing
        return true;
    } catch (const plataforma::ErroSistema&) {
        return false;
    }
}

Raiz _raiz(const std::string& nome) { return nome == "HKCU" ? Raiz::usuario_atual : Raiz::maquina; }

std::string _texto(const Json& dados) {
    if (dados.is_string()) return dados.get<std::string>();
    return dados.dump();
}

std::vector<std::string> _indices_energia(std::string_view saida) {
    std::vector<std::string> indices;
    for (std::size_t i = saida.find(':'); i != std::string_view::npos; i = saida.find(':', i + 1)) {
        const std::size_t p = backend::pular_brancos(saida, i + 1);
        if (!backend::tem(saida, p, "0x") || saida.size() - p < 10) continue;
        const std::string_view digitos = saida.substr(p + 2, 8);
        if (!std::all_of(digitos.begin(), digitos.end(), backend::hexadecimal)) continue;
        indices.emplace_back(digitos);
        i = p + 9;
    }
    return indices;
}

bool _usb_ligado() {
    const auto [codigo, saida] = backend::rodar({"powercfg", "/q", "SCHEME_CURRENT", USB_SUB, USB_SET}, 15);
    (void)codigo;
    const auto indices = _indices_energia(saida);
    if (indices.size() < 2) return false;
    // The last index is for battery power; the one before it for mains.
    return std::stoul(indices[indices.size() - 2], nullptr, 16) == 0;
}

bool _usb(bool ligar) {
    const std::string indice = ligar ? "0" : "1";
    backend::rodar({"powercfg", "/setacvalueindex", "SCHEME_CURRENT", USB_SUB, USB_SET, indice});
    backend::rodar({"powercfg", "/setdcvalueindex", "SCHEME_CURRENT", USB_SUB, USB_SET, indice});
    return backend::rodar({"powercfg", "/setactive", "SCHEME_CURRENT"}).first == 0;
}

void _aplicar_ao_vivo(const std::string& chave) {
    if (!backend::WINDOWS()) return;
    auto& shell = *plataforma::atual().shell;
    constexpr unsigned SPI_SETMOUSE = 4, SPI_SETKEYBOARDSPEED = 11, SPI_SETKEYBOARDDELAY = 23;
    if (chave == "mouse_precisao") {
        std::vector<int> mouse;
        for (const char* nome : {"MouseThreshold1", "MouseThreshold2", "MouseSpeed"})
            mouse.push_back(inteiro_ou(_ler(Raiz::usuario_atual, "Control Panel\\Mouse", nome), 0));
        shell.parametros_sistema(SPI_SETMOUSE, 0, mouse);
    } else if (chave == "teclado_rapido") {
        const char* TECLADO = "Control Panel\\Keyboard";
        const int atraso = inteiro_ou(_ler(Raiz::usuario_atual, TECLADO, "KeyboardDelay"), 1, true);
        shell.parametros_sistema(SPI_SETKEYBOARDDELAY, static_cast<unsigned>(atraso), {});
        const int velocidade = inteiro_ou(_ler(Raiz::usuario_atual, TECLADO, "KeyboardSpeed"), 31, true);
        shell.parametros_sistema(SPI_SETKEYBOARDSPEED, static_cast<unsigned>(velocidade), {});
    }
}

}  // namespace turbo
