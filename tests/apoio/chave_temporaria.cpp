#include "apoio/chave_temporaria.hpp"

#include <atomic>
#include <chrono>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/registro.hpp"

namespace apoio {

namespace {
const std::string PAI = "Software\\KorvanaTeste";

void reg_exe(std::vector<std::string> args) {
    args.insert(args.begin(), "reg");
    plataforma::nativa().executor->executar(args, std::chrono::seconds(60));
}
}  // namespace

ChaveTemporaria::ChaveTemporaria() {
    static std::atomic<unsigned> contador{0};
    caminho_ = PAI + "\\" + std::to_string(plataforma::nativa().ambiente->pid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               std::to_string(contador++);
}

ChaveTemporaria::~ChaveTemporaria() {
    // The registry interface deletes no keys: the system's own tool does,
    // and takes the common parent too once no run is using it.
    auto* reg = plataforma::nativa().registro;
    if (!reg) return;
    reg_exe({"delete", "HKCU\\" + caminho_, "/f"});
    if (reg->subchaves(plataforma::Raiz::usuario_atual, PAI) == std::vector<std::string>{})
        reg_exe({"delete", "HKCU\\" + PAI, "/f"});
}

}  // namespace apoio
