// The COM handler template of the Windows host: reference counting,
// QueryInterface and Invoke, on an interface of the test's own.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "plataforma/win32/com.hpp"

namespace plataforma::win32 {
namespace {

struct ITesteManipulador : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(int numero, const wchar_t* texto) = 0;
};
const IID IID_ITesteManipulador = {0x5a1c0e2b, 0x7d43, 0x4f0e, {0x9b, 0x21, 0x3c, 0x8e, 0x11, 0x6a, 0xd4, 0x07}};
const IID IID_Estrangeira = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

TEST(ManipuladorCom, ContaReferenciasEAtendeQueryInterfaceSoDosSeusIids) {
    auto vivo = std::make_shared<int>(0);
    std::weak_ptr<int> observado = vivo;
    {
        auto unico = manipulador<ITesteManipulador>(IID_ITesteManipulador, [vivo](int, const wchar_t*) { return S_OK; });
        vivo.reset();
        EXPECT_FALSE(observado.expired());
    }
    // Its one reference went with `unico`, and the object with it.
    EXPECT_TRUE(observado.expired());

    auto dono = manipulador<ITesteManipulador>(IID_ITesteManipulador,
                                               [v = std::make_shared<int>(1)](int, const wchar_t*) { return S_OK; });
    ITesteManipulador* m = dono.get();
    EXPECT_EQ(m->AddRef(), 2u);

    void* proprio = nullptr;
    EXPECT_EQ(m->QueryInterface(IID_ITesteManipulador, &proprio), S_OK);
    EXPECT_EQ(proprio, static_cast<void*>(m));
    IUnknown* desconhecido = nullptr;
    EXPECT_EQ(m->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&desconhecido)), S_OK);
    EXPECT_EQ(static_cast<void*>(desconhecido), static_cast<void*>(m));
    EXPECT_EQ(m->AddRef(), 5u);  // two more from the answered queries
    EXPECT_EQ(m->Release(), 4u);

    void* estrangeiro = &proprio;
    EXPECT_EQ(m->QueryInterface(IID_Estrangeira, &estrangeiro), E_NOINTERFACE);
    EXPECT_EQ(estrangeiro, nullptr);
    EXPECT_EQ(m->QueryInterface(IID_ITesteManipulador, nullptr), E_POINTER);
    EXPECT_EQ(m->AddRef(), 5u);  // refused queries took nothing

    Com<IUnknown> como = dono.como<IUnknown>(IID_IUnknown);
    ASSERT_TRUE(como);
    EXPECT_FALSE((dono.como<IUnknown>(IID_Estrangeira)));
    EXPECT_EQ(m->Release(), 5u);  // the one `como` holds is still there
    como = {};
    for (ULONG esperado : {3u, 2u, 1u}) EXPECT_EQ(m->Release(), esperado);
}

TEST(ManipuladorCom, InvokeRepassaArgumentosEResultadoSemDeixarExcecaoEscapar) {
    int numero = 0;
    std::wstring texto;
    auto m = manipulador<ITesteManipulador>(IID_ITesteManipulador, [&](int n, const wchar_t* t) {
        numero = n;
        texto = t;
        return n < 0 ? E_INVALIDARG : S_FALSE;
    });
    EXPECT_EQ(m->Invoke(42, L"olá"), S_FALSE);
    EXPECT_EQ(numero, 42);
    EXPECT_EQ(texto, L"olá");
    EXPECT_EQ(m->Invoke(-1, L""), E_INVALIDARG);

    auto falha = manipulador<ITesteManipulador>(IID_ITesteManipulador, [](int, const wchar_t*) -> HRESULT {
        throw std::runtime_error("não sai daqui");
    });
    EXPECT_EQ(falha->Invoke(1, L"x"), E_FAIL);
}

}  // namespace
}  // namespace plataforma::win32

#endif
