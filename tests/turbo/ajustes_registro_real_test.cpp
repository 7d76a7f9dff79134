// The whole catalogue applied and undone on the system's own registry (under
// Wine in CI): every value is compared, type and data, before and after.
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/modulo.hpp"
#include "turbo/acesso.hpp"
#include "turbo/ajustes.hpp"

namespace {

using plataforma::Registro;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;
using Foto = std::vector<std::optional<ValorRegistro>>;

// The photo is a flat list in catalogue order, row by row and value by value, with nothing in it
// to say which entry belongs where. Whoever reads it must walk AJUSTES in the same order. An
// absent value takes its place as nullopt, so the positions still line up.
Foto fotografar(Registro& reg) {
    Foto foto;
    for (const auto& [_, a] : turbo::AJUSTES)
        for (const auto& v : a.valores) foto.push_back(reg.ler(turbo::_raiz(v.raiz), v.caminho, v.nome));
    return foto;
}

// Expects a photo from fotografar over the same catalogue, since `k` advances once per value
// without a bounds check. An empty entry means deleting the value: writing anything there would
// leave behind one that did not exist before.
void restaurar(Registro& reg, const Foto& foto) {
    size_t k = 0;
    for (const auto& [_, a] : turbo::AJUSTES)
        for (const auto& v : a.valores) {
            const auto& antes = foto[k++];
            if (antes)
                reg.gravar(turbo::_raiz(v.raiz), v.caminho, v.nome, *antes);
            else
                reg.apagar_valor(turbo::_raiz(v.raiz), v.caminho, v.nome);
        }
}

TEST(AjustesNoRegistroReal, CatalogoInteiroAplicadoEDesfeitoVoltaComoEstava) {
    Registro* reg = plataforma::nativa().registro;
    if (!reg) GTEST_SKIP() << "sem registro neste sistema";

    apoio::ComFakes f;
    f.fakes.shell.admin = true;
    f.fakes.executor.responder_programa("powercfg", [](const auto&) { return plataforma::Execucao{true, false, 0, "", "", ""}; });
    auto p = f.fakes.plataforma();
    // Just the registry is swapped for the real one; the shell and powercfg stay fake, so
    // elevation is pretended.
    p.registro = reg;
    plataforma::instalar(p);
    backend::preparar();

    // Taken before the seeding below, so that the cleanup removes the seeds too; `antes`, taken
    // after it, is what the undo must reproduce.
    const Foto original = fotografar(*reg);
    // A destructor does the cleanup so that it also runs when the test leaves early through an
    // exception.
    struct Devolver {
        Registro& reg;
        const Foto& foto;
        ~Devolver() { restaurar(reg, foto); }
    } devolver{*reg, original};

    // Kinds the catalogue does not write, so that the undo must keep them.
    const auto escrever = [&](const char* chave, size_t n, ValorRegistro v) {
        const auto& alvo = turbo::achar_ajuste(chave)->valores[n];
        reg->gravar(turbo::_raiz(alvo.raiz), alvo.caminho, alvo.nome, std::move(v));
    };
    escrever("menus", 0, ValorRegistro::dword(400));
    escrever("bing", 0, ValorRegistro::texto("1"));
    escrever("teclas_aderentes", 1, {TipoRegistro::texto_expansivel, std::string("%SystemRoot%")});
    escrever("sugestoes", 2, ValorRegistro::binario({1, 0, 0xFF}));
    const Foto antes = fotografar(*reg);

    for (const auto& [chave, a] : turbo::AJUSTES) EXPECT_EQ(turbo::ajuste(chave, true)["ok"], true) << chave;
    // The USB row is exempt because the fake powercfg answers with empty text, which reads as off.
    for (const auto& item : turbo::ajustes_lista()) EXPECT_TRUE(item["ligado"].get<bool>() || item["chave"] == "usb_suspensao") << item["chave"];
    for (const auto& [chave, a] : turbo::AJUSTES) EXPECT_EQ(turbo::ajuste(chave, false)["ok"], true) << chave;

    const Foto depois = fotografar(*reg);
    size_t k = 0;
    for (const auto& [chave, a] : turbo::AJUSTES)
        for (const auto& v : a.valores) {
            EXPECT_EQ(depois[k], antes[k]) << chave << " " << v.nome << (antes[k] ? "" : " (ausente)");
            ++k;
        }
}

}  // namespace
