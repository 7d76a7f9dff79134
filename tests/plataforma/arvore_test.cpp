// Removing a folder tree: everything of its own goes, read-only or not,
// nothing that a link leads to, even when a program swaps a link in for a
// folder while the walk is inside it, and nothing deeper than the walk goes.
#include "plataforma/arvore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/pasta_aberta.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace plataforma {
namespace {

namespace fs = std::filesystem;

// Runs `f` held to the files' permissions as any user is: on Linux on a
// thread of its own without the capabilities that let root past them (they
// belong to each thread).
void sem_privilegio(const std::function<void()>& f) {
#ifdef __linux__
    std::thread([&] {
        __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct dados[_LINUX_CAPABILITY_U32S_3]{};
        ASSERT_EQ(syscall(SYS_capget, &cabecalho, dados), 0);
        for (const int c : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) dados[0].effective &= ~(1u << c);
        ASSERT_EQ(syscall(SYS_capset, &cabecalho, dados), 0);
        f();
    }).join();
#else
    f();
#endif
}

void somente_leitura(const fs::path& caminho) {
    fs::permissions(caminho, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST(Arvore, ApagaTudoQueEDela) {
    apoio::PastaTemporaria raiz;
    apoio::escrever(raiz / "a" / "b" / "c" / "f.txt", "x");
    apoio::escrever(raiz / "a" / "g.txt", "x");
    fs::create_directories(raiz / "a" / "vazia");
    EXPECT_TRUE(apagar_arvore(raiz / "a"));
    EXPECT_FALSE(fs::exists(raiz / "a"));
    EXPECT_TRUE(fs::exists(raiz.caminho()));

    // Nothing there, or not a folder: nothing to do.
    EXPECT_FALSE(apagar_arvore(raiz / "a"));
    apoio::escrever(raiz / "solto.txt", "x");
    EXPECT_FALSE(apagar_arvore(raiz / "solto.txt"));
    EXPECT_TRUE(fs::exists(raiz / "solto.txt"));
}

// Read-only files and folders would otherwise stay for every later sweep to
// try again (on Windows the flag keeps each from going; on Linux a folder's
// mode keeps its entries, and one that cannot be searched keeps even its
// folders from being opened).
TEST(Arvore, SomenteLeituraSaiTambem) {
    struct Caso {
        const char* nome;
        std::vector<std::string> arquivos;                      // made read-only, below "a"
        std::vector<std::pair<std::string, unsigned>> pastas;  // and each folder's mode, deepest first
    };
    const std::vector<Caso> casos{
        {"arquivos e pastas só de leitura",
         {"f.txt", "sub/g.txt", "sub/fundo/h.txt"},
         {{"sub/fundo", 0555}, {"sub", 0555}, {".", 0555}}},
        {"pasta que se lê mas não se busca, só com uma pasta", {"ro/d/f.txt"}, {{"ro", 0444}}},
        {"pasta que se lê e grava mas não se busca", {"rw/f.txt"}, {{"rw", 0666}}},
    };
    for (const Caso& caso : casos) {
        apoio::PastaTemporaria raiz;
        const fs::path a = raiz / "a";
        for (const auto& nome : caso.arquivos) {
            const fs::path arquivo = a / plataforma::caminho(nome);
            apoio::escrever(arquivo, "x");
            somente_leitura(arquivo);
            ASSERT_EQ(fs::status(arquivo).permissions() & fs::perms::owner_write, fs::perms::none) << arquivo;
        }
        for (const auto& [nome, modo] : caso.pastas)
            fs::permissions(a / plataforma::caminho(nome), static_cast<fs::perms>(modo));

        bool inteira = false;
        sem_privilegio([&] { inteira = apagar_arvore(a); });
        EXPECT_TRUE(inteira) << caso.nome;
        EXPECT_FALSE(fs::exists(a)) << caso.nome;
        EXPECT_TRUE(fs::exists(raiz.caminho())) << caso.nome;
        std::error_code erro;  // what stayed is made removable again
        for (const auto& pasta : caso.pastas)
            fs::permissions(a / plataforma::caminho(pasta.first), fs::perms::owner_all, fs::perm_options::add, erro);
    }
}

#ifdef __linux__

// As a number, which a failure prints (the enumeration it shows as bytes).
unsigned permissoes(const fs::path& caminho) { return static_cast<unsigned>(fs::status(caminho).permissions()); }

// The folder a sweep picks from is no part of what goes: where its own
// permission keeps a picked folder in it, that folder is emptied and stays,
// and the base is left as it was.
TEST(Arvore, VarreduraNaoMudaAPastaBase) {
    apoio::PastaTemporaria raiz;
    const fs::path base = raiz / "perfis";
    apoio::escrever(base / "4242-0123456789abcdef" / "sub" / "f.txt", "x");
    apoio::escrever(base / "4243-0123456789abcdef" / "g.txt", "x");
    somente_leitura(base);
    const unsigned antes = permissoes(base);

    int removidas = -1;
    sem_privilegio([&] { removidas = apagar_pastas(base, [](const std::string&) { return true; }); });
    EXPECT_EQ(removidas, 0);
    EXPECT_EQ(permissoes(base), antes);
    for (const char* nome : {"4242-0123456789abcdef", "4243-0123456789abcdef"}) {
        EXPECT_TRUE(fs::exists(base / nome) && fs::is_empty(base / nome)) << nome;
    }
    fs::permissions(base, fs::perms::owner_write, fs::perm_options::add);
}

// A folder of the tree that keeps its entries by its mode (read-only, or
// not searchable) has its permission changed to let them go; where one of
// them still stays (here a folder that cannot be entered, so not emptied),
// the folder stays too, with its permission as it was, whichever of its
// entries was tried first.
TEST(Arvore, PastaDaArvoreQueFicaVoltaComoEstava) {
    struct Caso {
        const char* nome;
        unsigned modo;
        std::vector<std::string> arquivos;  // beside the folder that stays
    };
    for (const Caso& caso : {Caso{"só de leitura", 0555, {"x.txt", "y.txt"}},
                             Caso{"que não se busca, só com a pasta que fica", 0444, {}}}) {
        apoio::PastaTemporaria raiz;
        const fs::path a = raiz / "a", ro = a / "ro", fechada = ro / "fechada";
        for (const auto& nome : caso.arquivos) apoio::escrever(ro / nome, "x");
        apoio::escrever(fechada / "f.txt", "x");
        fs::permissions(fechada, fs::perms::none);
        fs::permissions(ro, static_cast<fs::perms>(caso.modo));
        const unsigned antes = permissoes(ro);

        bool inteira = true;
        sem_privilegio([&] { inteira = apagar_arvore(a); });
        EXPECT_FALSE(inteira) << caso.nome;
        EXPECT_EQ(permissoes(ro), antes) << caso.nome;
        for (const auto& nome : caso.arquivos) EXPECT_FALSE(fs::exists(ro / nome)) << caso.nome << " " << nome;
        EXPECT_TRUE(fs::exists(fechada / "f.txt")) << caso.nome;
        fs::permissions(fechada, fs::perms::owner_all);
        fs::permissions(ro, fs::perms::owner_all, fs::perm_options::add);
    }
}

#endif

#ifdef _WIN32

// A hard link planted in the tree is a name of a file that lives elsewhere
// as well, and attributes are the file's, not the name's. Only the name may
// go (where the system deletes past the read-only flag); elsewhere the flag
// stays on, and so does the name, told as not removed. Not read-only, the
// name goes as any other file does.
TEST(Arvore, LigacaoFisicaNaoMudaOArquivoDeFora) {
    for (const bool so_leitura : {true, false}) {
        apoio::PastaTemporaria raiz, fora;
        const fs::path arquivo = fora / "precioso.txt", a = raiz / "a", ligacao = a / "ligacao.txt";
        apoio::escrever(arquivo, "precioso");
        apoio::escrever(a / "f.txt", "x");
        ASSERT_TRUE(!so_leitura || SetFileAttributesW(arquivo.c_str(), FILE_ATTRIBUTE_READONLY));
        if (!CreateHardLinkW(ligacao.c_str(), arquivo.c_str(), nullptr)) {
            GTEST_SKIP() << "este sistema não cria ligações físicas aqui";
        }
        const DWORD antes = GetFileAttributesW(arquivo.c_str());
        ASSERT_EQ((antes & FILE_ATTRIBUTE_READONLY) != 0, so_leitura);

        const bool inteira = apagar_arvore(a);
        EXPECT_EQ(GetFileAttributesW(arquivo.c_str()), antes) << so_leitura;
        EXPECT_EQ(nativa().ambiente->ler_arquivo(arquivo), "precioso") << so_leitura;
        EXPECT_FALSE(fs::exists(a / "f.txt")) << so_leitura;
        EXPECT_EQ(inteira, !fs::exists(ligacao)) << so_leitura;
        EXPECT_EQ(inteira, !fs::exists(a)) << so_leitura;
        EXPECT_TRUE(inteira || so_leitura);
        SetFileAttributesW(arquivo.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// An entry whose own ACL grants only reading it (neither deleting it nor
// writing its attributes), or nothing at all, goes all the same through the
// folder's right to delete what is in it: the walk asks for no more than the
// delete needs. (A folder is listed too, which its own ACL must let it.)
TEST(Arvore, EntradaQueSoSeLeSaiPeloDireitoDaPasta) {
    struct Caso {
        const wchar_t* sddl;
        bool pasta;
    };
    for (const auto& [sddl, pasta] : {Caso{L"D:P(A;;FR;;;WD)", false}, Caso{L"D:P(A;;FR;;;WD)", true},
                                      Caso{L"D:P", false}}) {
        apoio::PastaTemporaria raiz;
        const fs::path a = raiz / "a", entrada = a / "entrada";
        apoio::escrever(a / "f.txt", "x");
        if (pasta)
            fs::create_directories(entrada);
        else
            apoio::escrever(entrada, "x");
        PSECURITY_DESCRIPTOR descritor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descritor, nullptr));
        BOOL presente = FALSE, padrao = FALSE;
        PACL acl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(descritor, &presente, &acl, &padrao));
        const DWORD posto = SetNamedSecurityInfoW(const_cast<wchar_t*>(entrada.c_str()), SE_FILE_OBJECT,
                                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                  nullptr, nullptr, acl, nullptr);
        LocalFree(descritor);
        ASSERT_EQ(posto, static_cast<DWORD>(ERROR_SUCCESS));
        const HANDLE h = CreateFileW(entrada.c_str(), FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            GTEST_SKIP() << "este sistema não aplica o ACL de cada arquivo";
        }

        EXPECT_TRUE(apagar_arvore(a)) << sddl << " " << pasta;
        EXPECT_FALSE(fs::exists(a)) << sddl << " " << pasta;
    }
}

#endif

// A chain of `niveis` folders below `topo`, which counts as level 0, with a
// file in the deepest; that file's path.
fs::path cadeia(const fs::path& topo, int niveis) {
    fs::path pasta = topo;
    for (int i = 0; i < niveis; ++i) pasta /= "d";
    apoio::escrever(pasta / "f.txt", "x");
    return pasta / "f.txt";
}

// A tree deeper than the walk goes (any program of the user can make one
// where profiles are swept) stays, and is told as not removed; no folder
// past the limit is entered. One level less goes whole.
TEST(Arvore, MaisFundaQueOLimiteFicaEContaComoNaoRemovida) {
    for (const int niveis : {PROFUNDIDADE_MAXIMA, PROFUNDIDADE_MAXIMA + 1})
        for (const bool varredura : {false, true}) {
            apoio::PastaTemporaria raiz;
            const fs::path fundo = cadeia(raiz / "p", niveis);
            int abertas = 0;
            const auto contar = [&](const fs::path&) { ++abertas; };
            const bool inteira = varredura ? apagar_pastas(raiz.caminho(), [](const std::string&) { return true; },
                                                           contar) == 1
                                           : apagar_arvore(raiz / "p", contar);
            const bool cabe = niveis <= PROFUNDIDADE_MAXIMA;
            EXPECT_EQ(inteira, cabe) << niveis << " " << varredura;
            EXPECT_EQ(fs::exists(fundo), !cabe) << niveis << " " << varredura;
            EXPECT_EQ(fs::exists(raiz / "p"), !cabe) << niveis << " " << varredura;
            EXPECT_EQ(abertas, PROFUNDIDADE_MAXIMA + 1) << niveis << " " << varredura;
        }
}

// A link, to a folder or a file, read-only or not, in the tree or in the
// folder a sweep picks from, never leads the walk to what it points at: that
// stays as it was. A link in the tree goes itself, where it can be opened as
// itself; under Wine a Unix link opens only as what it leads to, whatever is
// asked, so there it stays, and the folder with it, told as not removed.
TEST(Arvore, LigacaoSaiComoLigacao) {
    struct Caso {
        const char* nome;
        bool pasta, so_leitura;
    };
    for (const Caso& caso : {Caso{"pasta", true, false}, Caso{"arquivo", false, false},
                             Caso{"arquivo só de leitura", false, true}}) {
        apoio::PastaTemporaria raiz, fora;
        const fs::path alvo = caso.pasta ? fora.caminho() : fora / "precioso.txt";
        const fs::path precioso = fora / "precioso.txt", a = raiz / "a";
        apoio::escrever(precioso, "precioso");
        apoio::escrever(a / "f.txt", "x");
        if (caso.so_leitura) somente_leitura(precioso);
        const auto ligar = caso.pasta ? apoio::ligar_pasta : apoio::ligar_arquivo;
        if (!ligar(alvo, a / "ligacao") || !ligar(alvo, raiz / "ligada"))
            GTEST_SKIP() << "este sistema não cria ligações aqui";
        const fs::perms antes = fs::status(precioso).permissions();

        EXPECT_FALSE(apagar_arvore(raiz / "ligada")) << caso.nome;  // itself a link: left alone
        EXPECT_EQ(apagar_pastas(raiz.caminho(), [](const std::string& nome) { return nome == "ligada"; }), 0)
            << caso.nome;
        const bool inteira = apagar_arvore(a);
        EXPECT_EQ(inteira, !apoio::sob_wine()) << caso.nome;
        EXPECT_EQ(fs::exists(a), apoio::sob_wine()) << caso.nome;
        EXPECT_FALSE(fs::exists(a / "f.txt")) << caso.nome;
        EXPECT_EQ(apoio::ler(precioso), "precioso") << caso.nome;
        EXPECT_EQ(fs::status(precioso).permissions(), antes) << caso.nome;
        std::error_code erro;
        fs::permissions(precioso, fs::perms::owner_write, fs::perm_options::add, erro);
    }
}

// Between the walk's check of a folder and its work inside, a program of
// the user moves the folder away and puts a link to elsewhere in its place.
// The walk works through the folder it holds: whatever the link leads to
// stays. (Where a folder held open cannot be moved at all, the swap itself
// fails, and the tree goes as usual.)
TEST(Arvore, LigacaoTrocadaPelaPastaDuranteAVarreduraNaoLevaANada) {
    for (const bool varredura : {false, true}) {
        apoio::PastaTemporaria raiz, alvo;
        apoio::escrever(alvo / "precioso.txt", "x");
        apoio::escrever(alvo / "sub" / "precioso.txt", "x");
        const fs::path a = raiz / "4242-0123456789abcdef";
        apoio::escrever(a / "sub" / "x.txt", "x");
        apoio::escrever(a / "sub" / "dentro" / "y.txt", "x");
        apoio::escrever(a / "z.txt", "x");
        bool trocou = false, moveu = false;
        auto trocar = [&](const fs::path& pasta) {
            if (pasta.filename() != "sub" || trocou) return;
            trocou = true;
            std::error_code erro;
            fs::rename(pasta, a / "sub-movida", erro);
            moveu = !erro;
            if (moveu) {
                ASSERT_TRUE(apoio::ligar_pasta(alvo.caminho(), pasta));
            }
        };
        const bool inteira = varredura ? apagar_pastas(raiz.caminho(), [](const std::string&) { return true; },
                                                       trocar) == 1
                                       : apagar_arvore(a, trocar);
        EXPECT_TRUE(trocou) << varredura;
        EXPECT_TRUE(fs::exists(alvo / "precioso.txt")) << varredura;
        EXPECT_TRUE(fs::exists(alvo / "sub" / "precioso.txt")) << varredura;
        if (moveu) {
            // The folder held, moved, was emptied; the link stays, as it was.
            EXPECT_FALSE(inteira) << varredura;
            EXPECT_FALSE(fs::exists(a / "sub-movida" / "x.txt")) << varredura;
            EXPECT_FALSE(fs::exists(a / "sub-movida" / "dentro")) << varredura;
            EXPECT_TRUE(fs::exists(a / "sub" / "precioso.txt")) << varredura;
        } else {
            EXPECT_TRUE(inteira) << varredura;
            EXPECT_FALSE(fs::exists(a)) << varredura;
        }
    }
}

// An entry asked for by a name that the folder's last reading did not hold
// (made since, or, where names are compared without case, written in another
// case) is judged as any other: a folder of its own opens, a file goes, and a
// link made since leads nowhere.
TEST(Arvore, EntradaQueALeituraDaPastaNaoTinha) {
    apoio::PastaTemporaria raiz, fora;
    apoio::escrever(raiz / "antiga" / "f.txt", "x");
    apoio::escrever(fora / "precioso.txt", "precioso");
    const auto pasta = abrir_pasta(raiz.caminho());
    ASSERT_NE(pasta, nullptr);
    ASSERT_EQ(pasta->nomes(), std::optional(std::vector<std::string>{"antiga"}));
    apoio::escrever(raiz / "nova" / "f.txt", "x");
    apoio::escrever(raiz / "nova.txt", "x");
    const bool ligou = apoio::ligar_pasta(fora.caminho(), raiz / "ligacao");

    EXPECT_NE(pasta->abrir("antiga"), nullptr);
    EXPECT_NE(pasta->abrir("nova"), nullptr);
#ifdef _WIN32
    EXPECT_NE(pasta->abrir("ANTIGA"), nullptr);
#endif
    EXPECT_EQ(pasta->abrir("nova.txt"), nullptr);
    EXPECT_EQ(pasta->abrir("nenhuma"), nullptr);
    EXPECT_TRUE(pasta->remover("nova.txt"));
    EXPECT_FALSE(fs::exists(raiz / "nova.txt"));
    if (ligou) {
        EXPECT_EQ(pasta->abrir("ligacao"), nullptr);
        EXPECT_EQ(pasta->remover("ligacao"), !apoio::sob_wine());
        EXPECT_EQ(apoio::ler(fora / "precioso.txt"), "precioso");
    }
}

TEST(Arvore, VarreduraSoDasPastasEscolhidas) {
    apoio::PastaTemporaria raiz;
    apoio::escrever(raiz / "velha" / "f.txt", "x");
    apoio::escrever(raiz / "nova" / "f.txt", "x");
    apoio::escrever(raiz / "velha.txt", "x");
    std::vector<std::string> perguntadas;
    EXPECT_EQ(apagar_pastas(raiz.caminho(),
                            [&](const std::string& nome) {
                                perguntadas.push_back(nome);
                                return nome.rfind("velha", 0) == 0;
                            }),
              1);
    EXPECT_FALSE(fs::exists(raiz / "velha"));
    EXPECT_TRUE(fs::exists(raiz / "nova" / "f.txt"));
    EXPECT_TRUE(fs::exists(raiz / "velha.txt"));  // picked, but not a folder
    std::sort(perguntadas.begin(), perguntadas.end());
    EXPECT_EQ(perguntadas, (std::vector<std::string>{"nova", "velha", "velha.txt"}));
    EXPECT_EQ(apagar_pastas(raiz / "nao-existe", [](const std::string&) { return true; }), 0);
}

}  // namespace
}  // namespace plataforma
