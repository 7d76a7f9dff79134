#include "backend/teste_internet.hpp"

namespace backend {

TesteInternet::TesteInternet() : _estado({{"fase", "parado"}}) {}

Json TesteInternet::status() const {
    std::lock_guard trava(_trava);
    return _estado;
}

}  // namespace backend
