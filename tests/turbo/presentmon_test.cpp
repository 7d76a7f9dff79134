// Fetching the frame-time tool: the release query, the choice of the x64
// build, the streamed download, the signature check and the rename.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/servidor_http.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"
#include "turbo/presentmon.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PedidoRecebido;
using apoio::RespostaTeste;
using apoio::ServidorHttp;

// The fixture answers this path on its own server, so it must equal the path that
// baixar_presentmon asks for.
constexpr const char* LANCAMENTO = "/repos/GameTechDev/PresentMon/releases/latest";

// Only the type in parentheses changes between failures, so comparing the whole message also
// identifies the step that failed.
std::string erro(const std::string& tipo) { return "Não consegui baixar o PresentMon (" + tipo + ")."; }

// Bytes that are not the same in every block, so a block written twice or
// out of order shows.
std::string programa(std::size_t tamanho) {
    std::string s(tamanho, '\0');
    // The first term repeats every 256 bytes, so alone it would make all 64 KiB blocks equal. The
    // second adds the block number: bytes 0, 65536 and 131072 are 0, 1 and 2.
    for (std::size_t i = 0; i < tamanho; ++i) s[i] = static_cast<char>((i * 131 + i / 65536) & 0xFF);
    return s;
}

// The fakes with the real HTTP client, and the release service on a loopback
// server whose downloads live under /d/.
class BaixarPresentMon : public testing::Test {
protected:
    BaixarPresentMon() {
        auto p = f.fakes.plataforma();
        // Only the HTTP client is swapped for the real one; the signature check stays fake, so a
        // test can decide who signed a file.
        p.http = plataforma::nativa().http;
        plataforma::instalar(p);
        turbo::definir_fonte_presentmon({servidor.base(), servidor.ca_pem()});
    }
    // The source outlives the fixture, so it is reset here; otherwise a later test could ask a
    // server that is already gone.
    ~BaixarPresentMon() override { turbo::definir_fonte_presentmon({}); }

    // A release whose assets are these names, each downloadable under /d/.
    void lancamento(const std::vector<std::string>& nomes, const Json& tag = "v2.3.0") {
        Json assets = Json::array();
        // Listing an asset does not serve it. Without a call to publicar the download answers 404,
        // which one of the failure cases uses.
        for (const auto& n : nomes) assets.push_back({{"name", n}, {"browser_download_url", servidor.base() + "/d/" + n}});
        Json r = {{"assets", assets}};
        // A null tag leaves the key out of the release instead of storing null.
        if (!tag.is_null()) r["tag_name"] = tag;
        responder_lancamento(r.dump());
    }
    void responder_lancamento(std::string corpo, int status = 200) {
        // The lambda copies its captures because the server calls it after this function has
        // returned.
        servidor.rota(LANCAMENTO, [=](const PedidoRecebido&) { return RespostaTeste{status, {}, corpo, {}}; });
    }
    void publicar(const std::string& nome, std::string corpo) {
        servidor.rota("/d/" + nome, [corpo](const PedidoRecebido&) { return RespostaTeste{200, {}, corpo, {}}; });
    }
    // The temporary file of a download is what the signature check sees.
    void assinar(const std::string& nome, const std::string& editor = turbo::EDITOR_PRESENTMON) {
        f.fakes.shell.assinados[plataforma::utf8(turbo::PASTA_BIN() / (nome + ".tmp"))] = editor;
    }
    // PASTA_BIN: name -> content.
    static std::map<std::string, std::string> pasta() {
        std::map<std::string, std::string> r;
        // The error code keeps a folder that does not exist from throwing: it reads as empty, as
        // it must in tests where nothing was ever saved. Leftover .tmp files are listed too, so
        // comparing this map also checks the cleanup.
        std::error_code ec;
        for (fs::directory_iterator it(turbo::PASTA_BIN(), ec), fim; !ec && it != fim; it.increment(ec)) {
            std::ifstream in(it->path(), std::ios::binary);
            r[plataforma::utf8(it->path().filename())] = {std::istreambuf_iterator<char>(in), {}};
        }
        return r;
    }
    static void criar(const std::string& nome, const std::string& conteudo) {
        fs::create_directories(turbo::PASTA_BIN());
        std::ofstream(turbo::PASTA_BIN() / nome, std::ios::binary) << conteudo;
    }
    int downloads() const {
        int n = 0;
        for (const auto& p : servidor.recebidos()) n += p.caminho.starts_with("/d/");
        return n;
    }

    apoio::ComFakes f;
    ServidorHttp servidor{apoio::MODO_PADRAO};
};

TEST_F(BaixarPresentMon, GravaAVersaoX64NoLugarDaMesmaVersaoEDeixaAsOutras) {
    // 300,000 bytes make four full blocks and a last one of 37,856, so the partial block is
    // covered too.
    const std::string novo = programa(300'000);  // several 64 KiB blocks
    criar("PresentMon-1.9.0-x64.exe", "antigo");
    criar("PresentMon-2.3.0-x64.exe", "mesma versao, copia velha");
    // A longer or shorter leftover must not mix with the new download; the file has to start again
    // from empty.
    criar("PresentMon-2.3.0-x64.exe.tmp", "sobra de uma tentativa cortada");
    // Version 2.4.0 comes after 2.3.0 and is not taken: the first name that fits wins, not the
    // highest version.
    lancamento({"PresentMon-2.3.0-x64.msi", "PresentMon-2.3.0-x86.exe", "PresentMon-2.3.0-x64.exe",
                "PresentMon-2.4.0-x64.exe"});
    publicar("PresentMon-2.3.0-x64.exe", novo);
    assinar("PresentMon-2.3.0-x64.exe");

    EXPECT_EQ(turbo::baixar_presentmon(), (Json{{"ok", true}, {"versao", "v2.3.0"}}));
    // The whole folder is compared: the old version stays, the same version is replaced and no
    // .tmp remains.
    EXPECT_EQ(pasta(), (std::map<std::string, std::string>{{"PresentMon-1.9.0-x64.exe", "antigo"},
                                                           {"PresentMon-2.3.0-x64.exe", novo}}));
    // Checked before it took the tool's name.
    EXPECT_EQ(f.fakes.shell.verificados(),
              std::vector<std::string>{plataforma::utf8(turbo::PASTA_BIN() / "PresentMon-2.3.0-x64.exe.tmp")});

    const auto pedidos = servidor.recebidos();
    // One query and one download, nothing more. ASSERT stops the test before the indexing below
    // can go out of range.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].caminho, LANCAMENTO);
    EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "Korvana");
    EXPECT_EQ(pedidos[0].cabecalho("Accept"), "application/vnd.github+json");
    EXPECT_EQ(pedidos[1].caminho, "/d/PresentMon-2.3.0-x64.exe");
    EXPECT_EQ(pedidos[1].cabecalho("User-Agent"), "Korvana");
}

TEST_F(BaixarPresentMon, SemTagAVersaoEVazia) {
    lancamento({"PresentMon-2.3.0-x64.exe"}, nullptr);
    publicar("PresentMon-2.3.0-x64.exe", "MZ");
    assinar("PresentMon-2.3.0-x64.exe");
    EXPECT_EQ(turbo::baixar_presentmon(), (Json{{"ok", true}, {"versao", ""}}));
    EXPECT_EQ(pasta().count("PresentMon-2.3.0-x64.exe"), 1u);
}

TEST_F(BaixarPresentMon, LancamentoSemBuildX64NaoBaixaNada) {
    // The last group has a version with path separators, a suffix after .exe and an empty version.
    // None may pass, since the asset's name becomes a file name in PASTA_BIN.
    const std::vector<std::vector<std::string>> casos = {
        {},
        {"PresentMon-2.3.0-x64.msi", "PresentMon-2.3.0-x86.exe", "PresentMonSetup.exe", "Source code.zip"},
        {"presentmon-2.3.0-x64.exe", "PresentMon-2.3.0-X64.EXE"},                // the name's case is exact
        {"PresentMon-../../x-x64.exe", "PresentMon-2.3.0-x64.exe.sig", "PresentMon--x64.exe"},
    };
    for (const auto& nomes : casos) {
        lancamento(nomes);
        EXPECT_EQ(turbo::baixar_presentmon(), (Json{{"ok", false}, {"erro", erro("SemVersaoX64")}}));
    }
    responder_lancamento(R"({"tag_name": "v1"})");  // no assets at all
    EXPECT_EQ(turbo::baixar_presentmon()["erro"], erro("SemVersaoX64"));
    // The choice is made from the names alone, before any download is requested.
    EXPECT_EQ(downloads(), 0);
    EXPECT_TRUE(pasta().empty());
}

TEST_F(BaixarPresentMon, FalhasDaConsultaEDoDownloadDeixamAPastaComoEstava) {
    criar("PresentMon-1.9.0-x64.exe", "antigo");
    // Taken before the failures, so each case is compared with the same starting folder.
    const auto antes = pasta();
    struct Caso {
        std::function<void()> preparar;
        const char* tipo;
    };
    // In the second body, C3 opens a two-byte UTF-8 sequence that 28 cannot finish. The fourth is
    // valid JSON after 5 MiB of spaces, so only its size can be the reason to refuse it.
    // StatusHttp appears twice because the query and the download can both fail that way.
    const std::vector<Caso> casos = {
        {[&] { responder_lancamento(R"({"message": "API rate limit exceeded"})", 403); }, "StatusHttp"},
        {[&] { responder_lancamento("{\"tag_name\": \"v\xC3\x28\"}"); }, "UTF8Invalido"},
        {[&] { responder_lancamento("{\"assets\": ["); }, "JSONInvalido"},
        {[&] { responder_lancamento(std::string(5u << 20, ' ') + "{}"); }, "RespostaGrande"},
        // Listed, but the download answers 404.
        {[&] { lancamento({"PresentMon-2.0.0-x64.exe"}); }, "StatusHttp"},
        // Downloaded, but not signed by the publisher.
        {[&] {
             lancamento({"PresentMon-2.3.0-x64.exe"});
             publicar("PresentMon-2.3.0-x64.exe", "MZ de outra pessoa");
             // The file is signed, but by another publisher, so having a signature is not enough:
             // the name must match too.
             assinar("PresentMon-2.3.0-x64.exe", "Outra Empresa");
         },
         "AssinaturaInvalida"},
        // The download address is not a URL.
        {[&] { responder_lancamento(R"({"assets": [{"name": "PresentMon-2.3.0-x64.exe", "browser_download_url": 7}]})"); },
         "URLInvalida"},
    };
    for (const auto& c : casos) {
        c.preparar();
        EXPECT_EQ(turbo::baixar_presentmon(), (Json{{"ok", false}, {"erro", erro(c.tipo)}})) << c.tipo;
        // This also proves that a file rejected after its download was removed.
        EXPECT_EQ(pasta(), antes) << c.tipo;
    }
}

// The system's own check, as the FPS meter asks it before each start: an
// unsigned file is refused (and where there is no Authenticode, every file).
TEST_F(BaixarPresentMon, ComAVerificacaoDoSistemaUmArquivoSemAssinaturaERecusado) {
    auto p = f.fakes.plataforma();
    p.http = plataforma::nativa().http;
    // Replaces the fake check as well, so nothing registered through assinar would count here.
    p.shell = plataforma::nativa().shell;
    plataforma::instalar(p);
    lancamento({"PresentMon-2.3.0-x64.exe"});
    publicar("PresentMon-2.3.0-x64.exe", "MZ sem assinatura");
    EXPECT_EQ(turbo::baixar_presentmon()["erro"], erro("AssinaturaInvalida"));
    EXPECT_TRUE(pasta().empty());
}

TEST_F(BaixarPresentMon, ProgramaMaiorQueOLimiteERecusadoEApagado) {
    lancamento({"PresentMon-2.3.0-x64.exe"});
    // The size given is 67,108,865 bytes, one more than 64 MiB, set as a number so that the test
    // need not build the body.
    servidor.rota("/d/PresentMon-2.3.0-x64.exe",
                  [](const PedidoRecebido&) { return RespostaTeste{200, {}, "", (64u << 20) + 1}; });
    // Signed by the right publisher, so the size is the only reason left to refuse it.
    assinar("PresentMon-2.3.0-x64.exe");
    EXPECT_EQ(turbo::baixar_presentmon()["erro"], erro("RespostaGrande"));
    EXPECT_TRUE(pasta().empty());
    // The limit acts during the download, so the signature check is never reached.
    EXPECT_TRUE(f.fakes.shell.verificados().empty());
}

TEST_F(BaixarPresentMon, NuncaSegueParaHttp) {
    ServidorHttp simples(ServidorHttp::Modo::http);
    simples.rota("/d/PresentMon-2.3.0-x64.exe", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "MZ", {}}; });
    lancamento({"PresentMon-2.3.0-x64.exe"});
    servidor.redirecionar("/d/PresentMon-2.3.0-x64.exe", simples.base() + "/d/PresentMon-2.3.0-x64.exe");
    assinar("PresentMon-2.3.0-x64.exe");
    EXPECT_EQ(turbo::baixar_presentmon()["erro"], erro("Redirecionamento"));
    // The redirect is refused before the plain server is contacted, not after its answer arrives.
    EXPECT_EQ(simples.pedidos(), 0);
    EXPECT_TRUE(pasta().empty());

    if (servidor.ca_pem().empty()) return;  // the service itself on plain http (Windows tests) may list http
    responder_lancamento(Json{{"assets", {{{"name", "PresentMon-2.3.0-x64.exe"},
                                           {"browser_download_url", simples.base() + "/d/PresentMon-2.3.0-x64.exe"}}}}}
                             .dump());
    // Here the release itself lists the http address. It fails as a bad URL rather than as a
    // redirect, again with no request sent.
    EXPECT_EQ(turbo::baixar_presentmon()["erro"], erro("URLInvalida"));
    EXPECT_EQ(simples.pedidos(), 0);
}

// These bodies are valid JSON of the wrong shape, and they throw instead of returning an error
// object. In the last one the address is missing; an address of the wrong type, such as 7, is
// reported as URLInvalida instead.
TEST_F(BaixarPresentMon, FormatoInesperadoFalhaAChamada) {
    for (const char* corpo : {R"([1, 2])", R"({"assets": {}})", R"({"assets": ["PresentMon-2.3.0-x64.exe"]})",
                              R"({"assets": [{"name": 3}]})", R"({"assets": [{"name": "PresentMon-2.3.0-x64.exe"}]})"}) {
        responder_lancamento(corpo);
        EXPECT_THROW(turbo::baixar_presentmon(), std::runtime_error) << corpo;
    }
    EXPECT_EQ(downloads(), 0);
}

TEST_F(BaixarPresentMon, DoisDownloadsAoMesmoTempoNaoSeAtropelam) {
    const std::string novo = programa(256 * 1024);
    lancamento({"PresentMon-2.3.0-x64.exe"});
    publicar("PresentMon-2.3.0-x64.exe", novo);
    assinar("PresentMon-2.3.0-x64.exe");
    servidor.limitar_descida(2e6);  // slow enough for the two to overlap
    // Each thread writes its own element, and both are read only after the joins, so the results
    // need no lock.
    Json r[2];
    std::thread a([&] { r[0] = turbo::baixar_presentmon(); });
    std::thread b([&] { r[1] = turbo::baixar_presentmon(); });
    a.join();
    b.join();
    EXPECT_EQ(r[0], (Json{{"ok", true}, {"versao", "v2.3.0"}}));
    // The second caller gets the same success as the first, not an error for a download already
    // under way.
    EXPECT_EQ(r[1], r[0]);
    // Both downloads use the same .tmp name, so interleaved writes would show as wrong content
    // here, and an unfinished one as an extra file.
    EXPECT_EQ(pasta(), (std::map<std::string, std::string>{{"PresentMon-2.3.0-x64.exe", novo}}));
}

}  // namespace
