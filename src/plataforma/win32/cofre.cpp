// Secrets on Windows: the data protection API, bound to the current user.
#include "plataforma/win32/comum.hpp"  // windows.h first

#include <dpapi.h>

#include "plataforma/cofre.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {

class CofreWin32 : public Cofre {
public:
    // The path is ignored here: the protected bytes go back to the caller, with nothing written to
    // disk.
    std::string proteger(std::string_view segredo, const std::filesystem::path&) override {
        DATA_BLOB entrada{static_cast<DWORD>(segredo.size()),
                          reinterpret_cast<BYTE*>(const_cast<char*>(segredo.data()))};
        DATA_BLOB saida{};
        // Forbidding UI makes the call fail where it would otherwise prompt, and that failure is
        // thrown.
        if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
            win32::falhar(GetLastError());
        // Copied by length, since the protected data is binary and may hold zero bytes.
        std::string r(reinterpret_cast<const char*>(saida.pbData), saida.cbData);
        SecureZeroMemory(saida.pbData, saida.cbData);
        LocalFree(saida.pbData);
        return r;
    }

    std::optional<std::string> desproteger(std::string_view protegido, const std::filesystem::path&) override {
        DATA_BLOB entrada{static_cast<DWORD>(protegido.size()),
                          reinterpret_cast<BYTE*>(const_cast<char*>(protegido.data()))};
        DATA_BLOB saida{};
        // Unlike proteger, a failure does not throw: data that was altered or protected by another
        // user gives nullopt.
        if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
            return std::nullopt;
        std::string r(reinterpret_cast<const char*>(saida.pbData), saida.cbData);
        // This buffer holds the plain secret and LocalFree does not clear it, so the wipe comes
        // first. The returned string is still plain text.
        SecureZeroMemory(saida.pbData, saida.cbData);
        LocalFree(saida.pbData);
        return r;
    }
};

}  // namespace

Cofre& nativo::cofre() {
    static CofreWin32 c;
    return c;
}

}  // namespace plataforma
