// The page side of the bridge as WebView2 runs it, in a JavaScript engine
// with a stand-in for window.chrome.webview: calls go out as the host reads
// them, answers come back as the host posts them, and a frameless window's
// page asks to be dragged.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "plataforma/json.hpp"
#include "plataforma/ponte.hpp"

namespace plataforma::ponte {
namespace {

class PonteWebView2 : public testing::Test {
protected:
    void SetUp() override { contexto_ = jsc_context_new(); }
    void TearDown() override { g_object_unref(contexto_); }

    void carregar(bool arrastar) {
        avaliar(R"JS(
            var window = globalThis;
            var enviadas = [], ouvintes = [], ao_pressionar = null;
            window.chrome = {webview: {
                postMessage: m => enviadas.push(m),
                addEventListener: (tipo, f) => { if (tipo === "message") ouvintes.push(f); },
            }};
            window.addEventListener = (tipo, f, captura) => { if (tipo === "mousedown" && captura) ao_pressionar = f; };
        )JS");
        avaliar(script({"eco", "falhar"}, Transporte::webview2, arrastar));
    }

    std::string avaliar(const std::string& js) {
        JSCValue* v = jsc_context_evaluate(contexto_, js.c_str(), static_cast<gssize>(js.size()));
        JSCException* e = jsc_context_get_exception(contexto_);
        EXPECT_EQ(e, nullptr) << (e ? jsc_exception_get_message(e) : "") << "\n" << js;
        if (e) jsc_context_clear_exception(contexto_);
        gchar* texto = jsc_value_to_string(v);
        std::string resultado = texto ? texto : "";
        g_free(texto);
        g_object_unref(v);
        return resultado;
    }

    // What the host does with an answer: PostWebMessageAsJson, which the page
    // receives already parsed as the event's data.
    void responder(std::int64_t id, bool ok, const std::string& texto) {
        avaliar("ouvintes.forEach(f => f({data: " + resposta(id, ok, texto) + "}))");
    }

    JSCContext* contexto_ = nullptr;
};

TEST_F(PonteWebView2, ChamadasSaemComoTextoERespostasAcertamCadaPromessa) {
    carregar(false);
    EXPECT_EQ(avaliar("Object.keys(api).sort().join()"), "eco,falhar");
    EXPECT_EQ(avaliar("Object.isFrozen(api)"), "true");
    avaliar(R"JS(
        var r = {};
        api.eco(1, "á", {b: [null]}).then(v => r.eco = v);
        api.falhar().then(() => r.falhar = "resolveu", e => r.falhar = [e instanceof Error, e.message]);
        api.eco().then(v => r.segunda = v);
    )JS");

    ASSERT_EQ(avaliar("enviadas.length"), "3");
    EXPECT_EQ(avaliar("enviadas.every(m => typeof m === 'string')"), "true");
    std::vector<Chamada> chamadas;
    for (int i = 0; i < 3; ++i) {
        const auto c = ler_chamada(avaliar("enviadas[" + std::to_string(i) + "]"), {"eco", "falhar"});
        ASSERT_TRUE(c && !c->recusa);
        chamadas.push_back(*c);
    }
    EXPECT_EQ(chamadas[0].metodo, "eco");
    EXPECT_EQ(Json::parse(chamadas[0].argumentos), Json::parse(R"([1,"á",{"b":[null]}])"));
    EXPECT_EQ(chamadas[2].argumentos, "[]");

    // Answered out of order; an unknown number and a stray message change nothing.
    responder(chamadas[2].id, true, R"({"x":2})");
    responder(chamadas[1].id, false, "deu \"errado\"");
    responder(chamadas[0].id + 1000, true, "1");
    avaliar("ouvintes.forEach(f => f({data: 'não é resposta'}))");
    responder(chamadas[0].id, true, R"([1,"á",{"b":[null]}])");
    responder(chamadas[0].id, true, "\"de novo\"");  // already settled
    EXPECT_EQ(Json::parse(avaliar("JSON.stringify(r)")),
              Json::parse(R"({"segunda":{"x":2},"falhar":[true,"deu \"errado\""],"eco":[1,"á",{"b":[null]}]})"));
    EXPECT_EQ(avaliar("ao_pressionar"), "null");  // framed windows are dragged by their frame
}

TEST_F(PonteWebView2, PaginaSemMolduraPedeArrastoForaDosControles) {
    carregar(true);
    avaliar(R"JS(
        var fora = {closest: () => null}, botao = {closest: s => s.includes("button") ? {} : null};
        var evitados = 0;
        const evento = (button, target) => ({button, target, preventDefault: () => evitados++});
        ao_pressionar(evento(0, fora));
        ao_pressionar(evento(0, botao));
        ao_pressionar(evento(2, fora));
    )JS");
    ASSERT_EQ(avaliar("enviadas.length"), "1");
    EXPECT_TRUE(pede_arrasto(avaliar("enviadas[0]")));
    EXPECT_FALSE(ler_chamada(avaliar("enviadas[0]"), {"eco"}));
    EXPECT_EQ(avaliar("evitados"), "1");
}

}  // namespace
}  // namespace plataforma::ponte
