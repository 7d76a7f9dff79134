// The registry on Windows, always in its 64-bit view. Names and texts cross
// as UTF-8 here and UTF-16 in the registry.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "plataforma/nativos.hpp"
#include "plataforma/registro.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

namespace {

using win32::falhar;
using win32::utf16;

// Owns one opened key and closes it on every way out of a method. Copying is barred because two
// owners would close the same handle twice. The slot given by `endereco` should be filled only
// once per object: a second open would overwrite the first handle without closing it.
class Chave {
public:
    Chave() = default;
    Chave(const Chave&) = delete;
    Chave& operator=(const Chave&) = delete;
    ~Chave() {
        if (h_) RegCloseKey(h_);
    }
    HKEY* endereco() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Everything other than Raiz::maquina falls to the current user, and `descrever` makes the same
// choice so that error texts name the root really used. These predefined handles are never put in
// a Chave, so they are not closed.
HKEY raiz_de(Raiz raiz) { return raiz == Raiz::maquina ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::string descrever(Raiz raiz, const std::string& caminho) {
    return (raiz == Raiz::maquina ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + caminho;
}

// Opens an existing key; the system's error code when it cannot.
LSTATUS abrir(Raiz raiz, const std::string& caminho, REGSAM acesso, Chave& chave) {
    // Without KEY_WOW64_64KEY, a 32-bit process would be redirected to the 32-bit copy of some
    // keys.
    return RegOpenKeyExW(raiz_de(raiz), utf16(caminho).c_str(), 0, acesso | KEY_WOW64_64KEY, chave.endereco());
}

void criar(Raiz raiz, const std::string& caminho, REGSAM acesso, Chave& chave) {
    // Opens the key if it is already there, and otherwise creates it along with the missing keys
    // above it. Unlike `abrir`, it hands a failure to `falhar` instead of returning the code.
    const LSTATUS s = RegCreateKeyExW(raiz_de(raiz), utf16(caminho).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      acesso | KEY_WOW64_64KEY, nullptr, chave.endereco(), nullptr);
    if (s != ERROR_SUCCESS) falhar(static_cast<DWORD>(s), descrever(raiz, caminho));
}

// UTF-16 text from registry bytes, which may lack the terminator or carry several.
std::wstring texto_largo(const std::vector<BYTE>& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 units. memcpy avoids reading the byte buffer
    // through a wchar_t pointer.
    std::wstring texto(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(texto.data(), bytes.data(), texto.size() * sizeof(wchar_t));
    return texto;
}

// Registry integers are read lowest byte first: 10 27 00 00 (hex) gives 0x2710, or 10000. Data
// shorter than `largura` leaves the high bytes at zero, and longer data is ignored past it.
std::uint64_t inteiro(const std::vector<BYTE>& bytes, std::size_t largura) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < largura && i < bytes.size(); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    return v;
}

ValorRegistro valor_de(DWORD tipo, const std::vector<BYTE>& bytes) {
    ValorRegistro v;
    // The type number is kept even where the switch below has no case for it, so a value read here
    // can be written back by `gravar` under the same type with its raw bytes.
    v.tipo = static_cast<TipoRegistro>(tipo);
    switch (tipo) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::wstring t = texto_largo(bytes);
            // Cuts at the first NUL. Where the data had none, the terminator that c_str() adds
            // ends the count, so the text stays whole.
            t.resize(std::wcslen(t.c_str()));
            v.dados = win32::utf8(t);
            break;
        }
        case REG_MULTI_SZ: {
            // The list ends at the first empty string (the closing double NUL) or with the data.
            const std::wstring t = texto_largo(bytes);
            std::vector<std::string> lista;
            for (std::size_t i = 0; i < t.size() && t[i] != L'\0';) {
                std::size_t fim = t.find(L'\0', i);
                // The last string may lack its NUL; it then runs to the end of the data, and `i`
                // moves past the size, which ends the loop.
                if (fim == std::wstring::npos) fim = t.size();
                lista.push_back(win32::utf8(std::wstring_view(t).substr(i, fim - i)));
                i = fim + 1;
            }
            v.dados = std::move(lista);
            break;
        }
        case REG_DWORD: v.dados = inteiro(bytes, 4); break;
        case REG_QWORD: v.dados = inteiro(bytes, 8); break;
        default: v.dados = std::vector<std::uint8_t>(bytes.begin(), bytes.end()); break;
    }
    return v;
}

// The inverse of `valor_de`: the type picks which alternative `dados` must hold, and a mismatch
// throws invalid_argument before anything reaches the registry.
std::vector<BYTE> bytes_de(const ValorRegistro& v) {
    const auto exigir = [&](auto* dados) {
        if (!dados) throw std::invalid_argument("valor de registro com dados que não combinam com o tipo");
        return dados;
    };
    const auto texto = [](std::wstring t) {
        // The terminator is part of the stored size, as the registry expects for texts: "ab" takes
        // 3 units, 6 bytes.
        t.push_back(L'\0');
        std::vector<BYTE> b(t.size() * sizeof(wchar_t));
        std::memcpy(b.data(), t.data(), b.size());
        return b;
    };
    const auto inteiro_le = [](std::uint64_t n, std::size_t largura) {
        std::vector<BYTE> b(largura);
        for (std::size_t i = 0; i < largura; ++i) b[i] = static_cast<BYTE>(n >> (8 * i));
        return b;
    };
    switch (static_cast<DWORD>(v.tipo)) {
        case REG_SZ:
        case REG_EXPAND_SZ: return texto(utf16(*exigir(std::get_if<std::string>(&v.dados))));
        case REG_MULTI_SZ: {
            std::wstring t;
            // Each string carries its own NUL and `texto` adds the closing one: "a" and "b" become
            // a, NUL, b, NUL, NUL, 10 bytes in all. An empty list is a single NUL, which reads
            // back as an empty list.
            for (const auto& s : *exigir(std::get_if<std::vector<std::string>>(&v.dados))) t += utf16(s) + L'\0';
            return texto(std::move(t));
        }
        case REG_DWORD: {
            const std::uint64_t n = *exigir(std::get_if<std::uint64_t>(&v.dados));
            // 4294967295 still fits; one more would lose its high bits in the 4-byte form, so it
            // is refused instead.
            if (n > 0xFFFFFFFFu) throw std::invalid_argument("valor DWORD acima de 32 bits");
            return inteiro_le(n, 4);
        }
        case REG_QWORD: return inteiro_le(*exigir(std::get_if<std::uint64_t>(&v.dados)), 8);
        default: {
            const auto* b = exigir(std::get_if<std::vector<std::uint8_t>>(&v.dados));
            return std::vector<BYTE>(b->begin(), b->end());
        }
    }
}

// Keeps no state between calls: each method opens its own key with just the rights it needs and
// closes it on return. Reads answer nullopt when the key cannot be opened, while writes report
// failures by exception.
class RegistroWin32 : public Registro {
public:
    std::optional<std::vector<std::pair<std::string, ValorRegistro>>> valores(Raiz raiz,
                                                                               const std::string& caminho) override {
        Chave chave;
        if (abrir(raiz, caminho, KEY_QUERY_VALUE, chave) != ERROR_SUCCESS) return std::nullopt;
        DWORD maior_nome = 0, maior_dado = 0;
        if (RegQueryInfoKeyW(chave.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maior_nome,
                             &maior_dado, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<std::pair<std::string, ValorRegistro>> lista;
        // The size reported for the longest name leaves out the terminator, which the enumeration
        // does write. The data buffer gets at least one byte so that its pointer is never null.
        std::wstring nome(maior_nome + 1, L'\0');
        std::vector<BYTE> dados(std::max<DWORD>(maior_dado, 1));
        for (DWORD i = 0;;) {
            // Both sizes are in and out, so they are set again to the full room on each turn; left
            // alone, they would hold the lengths of the previous value.
            DWORD n_nome = static_cast<DWORD>(nome.size()), n_dados = static_cast<DWORD>(dados.size()), tipo = 0;
            const LSTATUS s = RegEnumValueW(chave.get(), i, nome.data(), &n_nome, nullptr, &tipo, dados.data(), &n_dados);
            if (s == ERROR_MORE_DATA) {
                // The value grew since the sizes were asked: grow and read it again.
                nome.resize(std::max<std::size_t>(nome.size() * 2, 256));
                dados.resize(std::max<std::size_t>(dados.size() * 2, n_dados));
                // `i` stays put, so the same value is read again with the larger buffers.
                continue;
            }
            if (s != ERROR_SUCCESS) break;  // normally ERROR_NO_MORE_ITEMS
            // On success the name length excludes the terminator and the data length is in bytes,
            // so only the part filled for this value is taken from the reused buffers.
            lista.emplace_back(win32::utf8(std::wstring_view(nome.data(), n_nome)),
                               valor_de(tipo, std::vector<BYTE>(dados.begin(), dados.begin() + n_dados)));
            ++i;
        }
        return lista;
    }

    std::optional<std::vector<std::string>> subchaves(Raiz raiz, const std::string& caminho) override {
        Chave chave;
        // Listing needs the enumerate right; the query right is for RegQueryInfoKeyW, which gives
        // the longest name.
        if (abrir(raiz, caminho, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, chave) != ERROR_SUCCESS) return std::nullopt;
        DWORD maior = 0;
        if (RegQueryInfoKeyW(chave.get(), nullptr, nullptr, nullptr, nullptr, &maior, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<std::string> nomes;
        // Key names have at most 255 characters, so 256 units hold any of them with the
        // terminator, even one created after the length was asked.
        std::wstring nome(std::max<DWORD>(maior + 1, 256), L'\0');
        for (DWORD i = 0;;) {
            DWORD n = static_cast<DWORD>(nome.size());
            const LSTATUS s = RegEnumKeyExW(chave.get(), i, nome.data(), &n, nullptr, nullptr, nullptr, nullptr);
            if (s == ERROR_MORE_DATA) {
                nome.resize(nome.size() * 2);
                continue;
            }
            if (s != ERROR_SUCCESS) break;
            nomes.push_back(win32::utf8(std::wstring_view(nome.data(), n)));
            ++i;
        }
        return nomes;
    }

    std::optional<ValorRegistro> ler(Raiz raiz, const std::string& caminho, const std::string& nome) override {
        Chave chave;
        if (abrir(raiz, caminho, KEY_QUERY_VALUE, chave) != ERROR_SUCCESS) return std::nullopt;
        const std::wstring nome_largo = utf16(nome);
        std::vector<BYTE> dados(256);
        for (;;) {
            DWORD tipo = 0, n = static_cast<DWORD>(dados.size());
            const LSTATUS s = RegQueryValueExW(chave.get(), nome_largo.c_str(), nullptr, &tipo, dados.data(), &n);
            if (s == ERROR_MORE_DATA) {
                // `n` now holds the size needed: a 1000-byte value takes the buffer from 256 to
                // 1000. Taking at least double ensures progress if the value keeps growing between
                // calls.
                dados.resize(std::max<std::size_t>(n, dados.size() * 2));
                continue;
            }
            if (s != ERROR_SUCCESS) return std::nullopt;
            // Trimmed to what was read, since `valor_de` takes the vector's size as the length of
            // the data.
            dados.resize(n);
            return valor_de(tipo, dados);
        }
    }

    void gravar(Raiz raiz, const std::string& caminho, const std::string& nome, const ValorRegistro& valor) override {
        // Converted before the key is touched, so data that does not match its type throws without
        // leaving a new, empty key behind.
        const std::vector<BYTE> dados = bytes_de(valor);
        Chave chave;
        criar(raiz, caminho, KEY_SET_VALUE, chave);
        const LSTATUS s = RegSetValueExW(chave.get(), utf16(nome).c_str(), 0, static_cast<DWORD>(valor.tipo),
                                         dados.data(), static_cast<DWORD>(dados.size()));
        if (s != ERROR_SUCCESS) falhar(static_cast<DWORD>(s), descrever(raiz, caminho) + "\\" + nome);
    }

    void criar_chave(Raiz raiz, const std::string& caminho) override {
        Chave chave;
        // An existing key is simply opened and its values stay; the handle is closed on return.
        criar(raiz, caminho, KEY_QUERY_VALUE, chave);
    }

    void apagar_valor(Raiz raiz, const std::string& caminho, const std::string& nome) override {
        Chave chave;
        LSTATUS s = abrir(raiz, caminho, KEY_SET_VALUE, chave);
        if (s == ERROR_SUCCESS) s = RegDeleteValueW(chave.get(), utf16(nome).c_str());
        // A missing key or a missing value already is the wanted result, so deleting twice
        // succeeds; other errors, such as access denied, are reported.
        if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            falhar(static_cast<DWORD>(s), descrever(raiz, caminho) + "\\" + nome);
    }
};

}  // namespace

Registro* nativo::registro() {
    // Built on the first call and kept until the program ends; callers get a pointer they must not
    // delete.
    static RegistroWin32 r;
    return &r;
}

}  // namespace plataforma
