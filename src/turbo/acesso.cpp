/*
 * Reads and writes registry values as JSON and applies a few system settings. _gravar turns a JSON
 * value into text or another registry form, or leaves DWORDs and deletions to the backend. _usb
 * sets a power option through powercfg, and _usb_ligado reads it back by picking the hexadecimal
 * indices out of the printed text. _aplicar_ao_vivo passes stored mouse or keyboard values to the
 * running session, so it has to follow the write.
 */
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
using plataforma::ValorRegistro;

// The integer form of data, as a DWORD holds it.
std::uint32_t dword_de(const Json& valor) {
    long long n = 0;
    if (valor.is_boolean()) {
        n = valor.get<bool>();
    } else if (valor.is_number_integer()) {
        n = valor.get<long long>();
    } else if (valor.is_string()) {
        const std::string s = backend::aparar(valor.get_ref<const std::string&>());
        // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
        const char* inicio = s.data() + (s.starts_with('+') ? 1 : 0);
        const auto [fim, erro] = std::from_chars(inicio, s.data() + s.size(), n);
        if (s.empty() || erro != std::errc() || fim != s.data() + s.size())
            throw std::invalid_argument("Valor que não é um número inteiro: \"" + s + "\".");
    } else {
        throw std::invalid_argument("Valor que não é um número inteiro: " + valor.dump() + ".");
    }
    // Both signed and unsigned readings of a DWORD are accepted: -1 is stored as 4294967295, while
    // 4294967296 throws.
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

Json _ler(Raiz raiz, const std::string& caminho, const std::string& nome) { return backend::_ler_valor(raiz, caminho, nome); }

bool _gravar(Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor, const std::string& tipo) {
    std::optional<ValorRegistro> novo;
    // Null means deletion, so it skips both conversions and reaches the DWORD helper as an empty
    // Json.
    if (!valor.is_null()) novo = backend::_valor_da_forma(valor);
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

// Any name other than HKCU selects the machine root.
Raiz _raiz(const std::string& nome) { return nome == "HKCU" ? Raiz::usuario_atual : Raiz::maquina; }

std::string _texto(const Json& dados) {
    // dump would put quotes round a string, so strings are returned as they are; the number 5
    // becomes "5".
    if (dados.is_string()) return dados.get<std::string>();
    return dados.dump();
}

std::vector<std::string> _indices_energia(std::string_view saida) {
    std::vector<std::string> indices;
    // Finds values by their shape, a colon followed by 0x and eight hexadecimal digits, because
    // powercfg translates its labels.
    for (std::size_t i = saida.find(':'); i != std::string_view::npos; i = saida.find(':', i + 1)) {
        const std::size_t p = backend::pular_brancos(saida, i + 1);
        // Ten characters are the prefix and its eight digits, so the substring below stays within
        // the text.
        if (!backend::tem(saida, p, "0x") || saida.size() - p < 10) continue;
        const std::string_view digitos = saida.substr(p + 2, 8);
        if (!std::all_of(digitos.begin(), digitos.end(), backend::hexadecimal)) continue;
        indices.emplace_back(digitos);
        // Moves to the last digit, so the next search starts right after the number.
        i = p + 9;
    }
    return indices;
}

bool _usb_ligado() {
    const auto [codigo, saida] = backend::rodar({"powercfg", "/q", "SCHEME_CURRENT", USB_SUB, USB_SET}, 15);
    (void)codigo;
    const auto indices = _indices_energia(saida);
    // Both indices are needed; with fewer, the answer is false. An index of 0 means on, matching
    // what _usb writes.
    if (indices.size() < 2) return false;
    // The last index is for battery power; the one before it for mains.
    return std::stoul(indices[indices.size() - 2], nullptr, 16) == 0;
}

bool _usb(bool ligar) {
    const std::string indice = ligar ? "0" : "1";
    backend::rodar({"powercfg", "/setacvalueindex", "SCHEME_CURRENT", USB_SUB, USB_SET, indice});
    backend::rodar({"powercfg", "/setdcvalueindex", "SCHEME_CURRENT", USB_SUB, USB_SET, indice});
    // The values written above take effect when the scheme is activated again. The result reflects
    // this last command only.
    return backend::rodar({"powercfg", "/setactive", "SCHEME_CURRENT"}).first == 0;
}

void _aplicar_ao_vivo(const std::string& chave) {
    if (!backend::WINDOWS()) return;
    auto& shell = *plataforma::atual().shell;
    constexpr unsigned SPI_SETMOUSE = 4, SPI_SETKEYBOARDSPEED = 11, SPI_SETKEYBOARDDELAY = 23;
    if (chave == "mouse_precisao") {
        std::vector<int> mouse;
        // The order is fixed: SPI_SETMOUSE expects the two thresholds and then the speed. A
        // missing value counts as 0.
        for (const char* nome : {"MouseThreshold1", "MouseThreshold2", "MouseSpeed"})
            mouse.push_back(inteiro_ou(_ler(Raiz::usuario_atual, "Control Panel\\Mouse", nome), 0));
        shell.parametros_sistema(SPI_SETMOUSE, 0, mouse);
    } else if (chave == "teclado_rapido") {
        const char* TECLADO = "Control Panel\\Keyboard";
        // Missing, empty or DWORD 0 gives 1, while the text "0" stays 0.
        const int atraso = inteiro_ou(_ler(Raiz::usuario_atual, TECLADO, "KeyboardDelay"), 1, true);
        shell.parametros_sistema(SPI_SETKEYBOARDDELAY, static_cast<unsigned>(atraso), {});
        const int velocidade = inteiro_ou(_ler(Raiz::usuario_atual, TECLADO, "KeyboardSpeed"), 31, true);
        shell.parametros_sistema(SPI_SETKEYBOARDSPEED, static_cast<unsigned>(velocidade), {});
    }
}

}  // namespace turbo
