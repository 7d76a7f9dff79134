#pragma once
// A key of this run's own under HKEY_CURRENT_USER\Software\KorvanaTeste in the
// native registry (Windows builds only), removed with its content afterwards.
#include <string>

namespace apoio {

class ChaveTemporaria {
public:
    ChaveTemporaria();
    ~ChaveTemporaria();
    ChaveTemporaria(const ChaveTemporaria&) = delete;
    ChaveTemporaria& operator=(const ChaveTemporaria&) = delete;

    const std::string& caminho() const { return caminho_; }

private:
    std::string caminho_;
};

}  // namespace apoio
