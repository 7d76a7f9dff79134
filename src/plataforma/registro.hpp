#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plataforma {

enum class Raiz { usuario_atual, maquina };  // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE

enum class TipoRegistro : std::uint32_t {
    nenhum = 0,
    texto = 1,            // REG_SZ
    texto_expansivel = 2, // REG_EXPAND_SZ
    binario = 3,          // REG_BINARY
    dword = 4,            // REG_DWORD
    multi_texto = 7,      // REG_MULTI_SZ
    qword = 11,           // REG_QWORD
};

// A registry value with its type. Strings are UTF-8; binary data is raw bytes.
struct ValorRegistro {
    TipoRegistro tipo = TipoRegistro::nenhum;
    std::variant<std::string, std::uint64_t, std::vector<std::uint8_t>, std::vector<std::string>> dados;

    static ValorRegistro texto(std::string s) { return {TipoRegistro::texto, std::move(s)}; }
    static ValorRegistro dword(std::uint32_t v) { return {TipoRegistro::dword, std::uint64_t{v}}; }
    static ValorRegistro qword(std::uint64_t v) { return {TipoRegistro::qword, v}; }
    static ValorRegistro binario(std::vector<std::uint8_t> b) { return {TipoRegistro::binario, std::move(b)}; }

    bool operator==(const ValorRegistro&) const = default;
};

// The Windows registry in its 64-bit view. Reads answer nullopt where a key or
// value is missing or cannot be opened; writes throw ErroSistema.
class Registro {
public:
    virtual ~Registro() = default;

    // Every value of a key, in enumeration order; nullopt when the key cannot be opened.
    virtual std::optional<std::vector<std::pair<std::string, ValorRegistro>>>
    valores(Raiz raiz, const std::string& caminho) = 0;

    // The names of a key's subkeys; nullopt when the key cannot be opened.
    virtual std::optional<std::vector<std::string>> subchaves(Raiz raiz, const std::string& caminho) = 0;

    virtual std::optional<ValorRegistro> ler(Raiz raiz, const std::string& caminho,
                                             const std::string& nome) = 0;

    // Creates the key (and any missing parents) when needed, then sets the value.
    virtual void gravar(Raiz raiz, const std::string& caminho, const std::string& nome,
                        const ValorRegistro& valor) = 0;

    virtual void criar_chave(Raiz raiz, const std::string& caminho) = 0;

    // Deletes one value; a value that is not there is not an error.
    virtual void apagar_valor(Raiz raiz, const std::string& caminho, const std::string& nome) = 0;
};

}  // namespace plataforma
