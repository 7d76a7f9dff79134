#!/usr/bin/env python3
"""nomes_unidades.py on pairs of small sources compiled as one unit."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import nomes_unidades  # noqa: E402

# Each: what the pair shows, the first source, the second, a text that the
# report must hold.
APONTADOS = [
    ("alias de um namespace interno esconde o de fora",
     "namespace apoio { namespace { using Soquete = int; } }",
     "using Soquete = int;\nnamespace apoio { void fechar(Soquete s) {} }",
     "Soquete: apoio::Soquete em a.cpp, ::Soquete em b.cpp"),
    ("função com atributo soma-se a uma using-declaration",
     "namespace p { namespace { using w::falhar; } }",
     "namespace p {\nnamespace {\n[[noreturn]] void falhar(const std::string& url) { throw url; }\n}\n}",
     "falhar: p::falhar em a.cpp, p::falhar em b.cpp"),
    ("alignas",
     "namespace { alignas(64) char area[64]; }",
     "namespace { struct alignas(16) area { int x; }; }",
     "area: ::area em a.cpp, ::area em b.cpp"),
    ("o de dentro esconde o de fora do corpo de um membro definido de fora",
     "namespace p::ponte { namespace { int medir(int x) { return x; } } }",
     "namespace p {\nnamespace { int medir(long x) { return 0; } }\nint ponte::Janela::altura() { return medir(1L); }\n}",
     "medir: p::ponte::medir em a.cpp, p::medir em b.cpp"),
    ("const sem static num namespace com nome",
     "namespace x { const int LIMITE = 1; }",
     "namespace x { const std::string LIMITE = \"a\"; }",
     "LIMITE: x::LIMITE em a.cpp, x::LIMITE em b.cpp"),
    ("constexpr e constexpr static",
     "namespace x { constexpr int TAMANHO = 4; }",
     "namespace x { constexpr static int TAMANHO{8}; }",
     "TAMANHO: x::TAMANHO em a.cpp, x::TAMANHO em b.cpp"),
    ("enumeradores de um enum sem escopo",
     "namespace { enum Cor : int { vermelho, azul = (1 << 2) | f(3, 4), [[deprecated]] verde }; }",
     "namespace { int verde(int x) { return x; } }",
     "verde: ::verde em a.cpp, ::verde em b.cpp"),
    ("modelo com argumentos padrão",
     "namespace { template <typename T = int, bool = (sizeof(T) > 1), int N = 3>\nT maior(T a) { return a; } }",
     "namespace { int maior(int a, int b) { return a > b ? a : b; } }",
     "maior: ::maior em a.cpp, ::maior em b.cpp"),
    ("ajudantes com ligação externa no mesmo namespace",
     "namespace backend { std::string ajuda(const std::string& s) { return s; } }",
     "namespace backend { namespace { size_t ajuda(std::string_view s, size_t i) { return i; } } }",
     "ajuda: backend::ajuda em a.cpp, backend::ajuda em b.cpp"),
    ("#define ainda definida no fim",
     "#ifdef _WIN32\n#define INVALIDO INVALID_SOCKET\n#else\n#define INVALIDO \\\n  (-1)\n#endif\nint x = INVALIDO;",
     "int y = 0;",
     "a.cpp: #define INVALIDO segue definida no fim do arquivo"),
    ("using namespace no escopo do arquivo",
     "#include \"antilag/sondas.hpp\"\n\nusing namespace antilag;\n\nTEST(Sondas, Ping) {}",
     "TEST(Outra, Coisa) {}",
     "a.cpp: using namespace antilag alcança os arquivos seguintes"),
    ("using namespace dentro de um namespace",
     "namespace x { namespace { using namespace std::chrono; } }",
     "",
     "a.cpp: using namespace std::chrono alcança os arquivos seguintes"),
    ("chaves que os ramos de um #if deixam desiguais",
     "#ifdef _WIN32\nvoid f() {\n#else\nvoid f(int) {\n#endif\n}\nnamespace { int g; }",
     "namespace { int g; }",
     "a.cpp: não consegui ler as declarações (chaves abertas no fim)"),
]

# Each: what the pair shows, the first source, the second.
INOFENSIVOS = [
    ("a mesma using-declaration nos dois",
     "using plataforma::Execucao;", "namespace { using plataforma::Execucao; }"),
    ("using-declaration da própria função do outro",
     "namespace p::w { void falhar(int codigo) {} }", "namespace p { namespace { using w::falhar; } }"),
    ("o mesmo alias no mesmo namespace",
     "namespace a { using Json = nlohmann::ordered_json; }", "namespace a { using Json = nlohmann::ordered_json; }"),
    ("declarações do que se define em outro lugar",
     "namespace b { int f(int); extern int contador; class X; template <> struct hash<X>; }",
     "namespace b { int f(int x) { return x; } int contador = 0; class X {}; }"),
    ("membros e funções de outros namespaces",
     "namespace n { int A::f() { return 1; } std::string m::g(int) { return {}; } }",
     "namespace n { int B::f() { return 2; } struct A::Interno { int g; }; }"),
    ("mesmo nome num namespace interno, sem código do outro arquivo ali",
     "namespace p { namespace { std::string minusculas(std::string s) { return s; } } }",
     "namespace p::ponte { namespace { std::string minusculas(std::string t) { return t; } } }"),
    ("registros de testes, macros desfeitas e sufixos literais",
     "#define SO_HTTPS() (void)0\nusing namespace std::chrono_literals;\nTEST(A, B) { SO_HTTPS(); }\n#undef SO_HTTPS",
     "using namespace std::string_literals;\nTEST(A, C) {}\nBENCHMARK(medir)->Arg(1);"),
    ("o mesmo nome em namespaces irmãos",
     "namespace a { namespace { int ajuda() { return 1; } } }", "namespace b { int ajuda() { return 2; } }"),
]


def relatorio(primeiro, segundo):
    with tempfile.TemporaryDirectory() as pasta:
        raiz = pathlib.Path(pasta)
        fontes = [raiz / "a.cpp", raiz / "b.cpp"]
        for fonte, texto in zip(fontes, (primeiro, segundo)):
            fonte.write_text(texto + "\n", encoding="utf-8")
        return nomes_unidades.achados({"u": fontes}, raiz)


class NomesUnidades(unittest.TestCase):
    def test_cada_encontro_entre_fontes_e_apontado(self):
        for nome, primeiro, segundo, esperado in APONTADOS:
            with self.subTest(nome):
                self.assertIn("u: " + esperado, relatorio(primeiro, segundo))

    def test_o_que_nomeia_a_mesma_entidade_passa(self):
        for nome, primeiro, segundo in INOFENSIVOS:
            with self.subTest(nome):
                self.assertEqual(relatorio(primeiro, segundo), [])


if __name__ == "__main__":
    unittest.main()
