// The real program, copied into a folder of its own beside a test page that
// takes the place of the interface and reports what it saw to a loopback
// receiver. The windows go to an Xvfb of the test's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "programa/programa.hpp"

namespace {

using namespace std::chrono_literals;

TEST_F(Programa, JanelaPrincipalAtendeAPaginaEFecharTerminaComZero) {
    const std::string display = tela::usar_tela_virtual();
    pagina(R"JS(
        const r = {nomes: Object.keys(api), fechou: typeof api._janela_fechou};
        try { await api.encerrar(); r.encerrar = "resolveu"; } catch (e) { r.encerrar = e.message; }
        r.iniciar = await api.iniciar();
        // Written by hand, past window.api: refused without reaching the program.
        window.webkit.messageHandlers.korvana.postMessage(
            JSON.stringify({id: 424242, metodo: "_janela_fechou", args: []}));
        r.metricas = typeof (await api.metricas());
        location.href = "https://example.com/";
        await esperar(800);
        r.aqui = location.pathname;
        await relatar(r);
    )JS");
    // An image the window can take as its icon (the loader reads it by content).
    std::ofstream(pasta / "prog" / "korvana.ico") << "/* XPM */\nstatic char *i[] = {\"2 2 1 1\", \"a c #7C3AED\", "
                                                     "\"aa\", \"aa\"};\n";
    tela::Processo korvana(programa(), ambiente({"DISPLAY=" + display}));

    // The icon is given to the loop, after the window is shown: wait for it.
    auto janela = tela::procurar_janela(display, "Korvana PRO", ARRANQUE);
    for (int i = 0; i < 600 && janela && !janela->icone; ++i) {
        std::this_thread::sleep_for(50ms);
        janela = tela::procurar_janela(display, "Korvana PRO", 0ms);
    }
    ASSERT_TRUE(janela) << "a janela principal não apareceu";
    EXPECT_EQ(janela->largura, 1280);
    EXPECT_EQ(janela->altura, 820);
    EXPECT_EQ(janela->largura_minima, 1080);
    EXPECT_EQ(janela->altura_minima, 680);
    EXPECT_TRUE(janela->icone);

    const auto corpo = receptor.proximo(ARRANQUE);
    ASSERT_TRUE(corpo) << "a página não relatou";
    const Json r = Json::parse(*corpo);
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_TRUE(r["nomes"].size() > 0);
    for (const auto& nome : r["nomes"]) EXPECT_NE(nome.get<std::string>().front(), '_') << nome;
    EXPECT_EQ(r["fechou"], "undefined");
    // A missing argument fails that call alone; the next ones are answered.
    EXPECT_NE(r["encerrar"], "resolveu");
    EXPECT_NE(r["encerrar"].get<std::string>().find("nome"), std::string::npos) << r["encerrar"];
    EXPECT_EQ(r["iniciar"]["versao"], "PRO 1.1");
    EXPECT_EQ(r["metricas"], "object");
    EXPECT_TRUE(r["aqui"].get<std::string>().ends_with("/prog/ui/index.html")) << r["aqui"];

    tela::pedir_fechamento(display, janela->id);
    EXPECT_EQ(korvana.esperar(30s), std::optional<int>(0));
}

TEST_F(Programa, SemTelaAvisaOQueFaltaETerminaComUmSemTocarEmNada) {
    pagina("await relatar('abriu');");
    tela::Processo korvana(programa(), ambiente({}));

    EXPECT_EQ(korvana.esperar(30s), std::optional<int>(1));
    EXPECT_EQ(korvana.saida(), "Falta o componente tela (DISPLAY): apt-get install libwebkit2gtk-4.1-0\n");
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "casa"));  // no settings, no data folder
    EXPECT_FALSE(receptor.proximo(0ms));
}

// Closing the main window while a library listing waits for a cover (its
// request already sent) and a game's priority watcher runs. Every piece of
// background work must stop when asked: the program says on its error stream
// when one was still running at its limit (5 s after the close), as a cover
// request left to its own 8 s or a watcher left to its 240 s would be.
// AddressSanitizer builds also report any use of what the end destroyed.
TEST_F(Programa, FecharDuranteListagemEVigiaTerminaLogoELimpo) {
    // A cover host that takes the connection and never says a word.
    const int mudo = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(mudo, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(bind(mudo, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(listen(mudo, 16), 0);
    ASSERT_EQ(getsockname(mudo, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    const std::string capa = "https://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/capa.jpg";

    // One game of the user's, started with a profile that watches for its
    // process (which never shows up) and leaves game mode alone.
    const Json jogo = {{"id", "manual-0000abcd"}, {"nome", "Jogo Lento"}, {"loja", "Meus jogos"},
                       {"exe", "/usr/bin/true"}, {"args", Json::array()}, {"abrir", "/usr/bin/true"},
                       {"capa", capa}, {"capa_local", ""}};
    const Json cfg = {{"jogos", Json::array({jogo})},
                      {"capas_cache", {{"Jogo Lento", ""}}},
                      {"perfis", {{"manual-0000abcd", {{"modo_jogo", false}, {"prioridade", true}, {"gpu_alta", false},
                                                       {"sem_otimizacao_tela_cheia", false}, {"exe", "/usr/bin/true"}}}}}};
    std::filesystem::create_directories(pasta / "casa" / "dados" / "Korvana");
    std::ofstream(pasta / "casa" / "dados" / "Korvana" / "config.json") << cfg.dump();

    const std::string display = tela::usar_tela_virtual();
    pagina(R"JS(
        const aberto = await api.abrir_jogo({id: "manual-0000abcd"});
        api.jogos();  // its cover never comes
        await relatar({aberto});
    )JS");
    tela::Processo korvana(programa(), ambiente({"DISPLAY=" + display}));
    const auto janela = tela::procurar_janela(display, "Korvana PRO", ARRANQUE);
    ASSERT_TRUE(janela) << "a janela principal não apareceu";
    const auto corpo = receptor.proximo(ARRANQUE);
    ASSERT_TRUE(corpo) << "a página não relatou";
    const Json r = Json::parse(*corpo);
    ASSERT_EQ(r["aberto"]["ok"], true) << r.dump();

    // The window closes while the cover request is under way.
    pollfd chegou{mudo, POLLIN, 0};
    ASSERT_EQ(poll(&chegou, 1, static_cast<int>(std::chrono::milliseconds(ARRANQUE).count())), 1)
        << "o pedido da capa não chegou";
    const int conexao = accept(mudo, nullptr, nullptr);
    ASSERT_GE(conexao, 0);
    // Its TLS greeting has come: the client has its trusted roots loaded and
    // now waits on the network, where a stop is noticed.
    pollfd saudacao{conexao, POLLIN, 0};
    ASSERT_EQ(poll(&saudacao, 1, static_cast<int>(std::chrono::milliseconds(ARRANQUE).count())), 1)
        << "a saudação TLS não chegou";
    tela::pedir_fechamento(display, janela->id);
    EXPECT_EQ(korvana.esperar(120s), std::optional<int>(0));
    // Work still running when the program looked, at its limit, is the
    // fault. A machine too busy to look in time finds every piece already
    // ended and says only that the stop took long: that tells of the
    // machine, not of the work.
    std::string erros = korvana.erros();
    const std::string so_lento = "Korvana: o trabalho em segundo plano levou mais de 5 s para parar.\n";
    if (const auto p = erros.find(so_lento); p != std::string::npos) erros.erase(p, so_lento.size());
    EXPECT_THAT(erros, testing::Not(testing::HasSubstr("Korvana:")));
    close(conexao);
    close(mudo);
}

}  // namespace
