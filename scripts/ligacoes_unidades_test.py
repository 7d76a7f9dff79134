#!/usr/bin/env python3
"""ligacoes_unidades.py on pairs of small sources compiled as one unit."""
import json
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import ligacoes_unidades  # noqa: E402

# Headers that a pair may include.
CABECALHOS = {
    "modelo.hpp": "#pragma once\n"
                  "template <typename T> struct Traco { static int valor() { return 1; } };\n"
                  "template <typename T> int medir() { return 1; }\n",
    "limite.hpp": "#pragma once\n#define LIMITE 8\n",
    "medidas.hpp": "#pragma once\nnamespace n { inline int medir(long) { return 1; } }\n",
    "conjunto.hpp": "#pragma once\n#include <vector>\n"
                    "inline int contar() { std::set<int> s{1, 2}; return static_cast<int>(s.size()); }\n",
    "dobro.hpp": "#pragma once\ntemplate <typename T> int dobrar(T t) { return medir(t) * 2; }\n",
    "tipo.hpp": "#pragma once\nnamespace n { struct M {}; }\n",
    "par.hpp": "#pragma once\n#include <vector>\n"
               "struct Par { int a; std::vector<int> v; bool operator==(const Par&) const = default; };\n",
    "geral.hpp": "#pragma once\nnamespace n { template <typename T> int medir(T) { return 2; } }\n",
    "passo.hpp": "#pragma once\n#ifdef RAPIDO\ninline int passo() { return 1; }\n#else\n"
                 "inline int passo() { return 2; }\n#endif\n",
    "instancias.hpp": "#pragma once\n#include \"modelo.hpp\"\n"
                      "template <typename T> int usar_medir() { return medir<T>(); }\n"
                      "template <typename T> constexpr int peso = 1;\n"
                      "template <typename T> int usar_peso() { return peso<T>; }\n"
                      "namespace n { struct X { operator long() const { return 0; } }; "
                      "inline int conta(long) { return 1; } }\n"
                      "template <typename T> int contar(T t) { return conta(t); }\n"
                      "template <typename T> int talvez(T t) {\n"
                      "    if constexpr (requires { extra(t); })\n"
                      "        return 2;\n"
                      "    else\n"
                      "        return 1;\n"
                      "}\n",
}

# Each: what the pair shows, the first source, the second, and the line and
# name of the second that must be reported. Every pair compiles both as one
# unit and each source alone, and means something else in each.
APONTADOS = [
    ("atributo GNU antes de static",
     "namespace n { __attribute__((unused)) static int medir(long) { return 1; } }",
     "namespace n {\nstatic int medir(int) { return 2; }\nint usar() { return medir(1L); }\n}",
     3, "medir"),
    ("atributo GNU depois de static",
     "namespace n { static __attribute__((unused)) int medir(long) { return 1; } }",
     "namespace n {\nstatic int medir(int) { return 2; }\nint usar() { return medir(1L); }\n}",
     3, "medir"),
    ("segundo nome numa declaração",
     "namespace n { constexpr int A = 1, B = 7; }",
     "constexpr int B = 3;\nnamespace n {\nint usar() { return B; }\n}",
     3, "B"),
    ("variável declarada com o seu enum",
     "namespace n { enum Cor { vermelho } cor; }",
     "int cor = 2;\nnamespace n {\nint usar() { return cor; }\n}",
     3, "cor"),
    ("macro de um cabeçalho que só um fonte anterior inclui",
     "#include \"limite.hpp\"",
     "#ifndef LIMITE\n#define LIMITE 4\n#endif\nint usar() { return LIMITE; }",
     4, "LIMITE"),
    ("declaração de um cabeçalho que só um fonte anterior inclui",
     "#include \"medidas.hpp\"",
     "namespace n {\ninline int medir(int) { return 2; }\nint usar() { return medir(1L); }\n}",
     3, "medir"),
    ("using namespace local, num namespace que outro fonte estende",
     "namespace y { inline int medir(long) { return 1; } }",
     "namespace y { int outra(); }\nint medir(int) { return 2; }\nint usar() {\n    using namespace y;\n"
     "    return medir(1L);\n}",
     5, "medir"),
    ("operador sobrecarregado num namespace",
     "namespace n { struct Medida; inline int operator+(const Medida&, const Medida&) { return 7; } }",
     "namespace n {\nstruct Medida { operator int() const { return 1; } };\n"
     "int usar(Medida m) { return m + m; }\n}",
     3, "operator+"),
    ("especialização explícita de uma classe modelo",
     "#include \"modelo.hpp\"\ntemplate <> struct Traco<int> { static int valor() { return 2; } };",
     "#include \"modelo.hpp\"\nint usar() { return Traco<int>::valor(); }",
     2, "valor"),
    ("especialização parcial",
     "#include \"modelo.hpp\"\ntemplate <typename T> struct Traco<T*> { static int valor() { return 3; } };",
     "#include \"modelo.hpp\"\nint usar() { return Traco<int*>::valor(); }",
     2, "valor"),
    ("especialização explícita de uma função modelo",
     "#include \"modelo.hpp\"\ntemplate <> int medir<int>() { return 2; }",
     "#include \"modelo.hpp\"\nint usar() { return medir<int>(); }",
     2, "medir"),
    ("protótipo que soma uma sobrecarga",
     "namespace n { int medir(long); }",
     "namespace n {\ninline int medir(int) { return 2; }\nint usar() { return medir(1L); }\n}",
     3, "medir"),
    ("using-declaration no escopo do arquivo",
     "#include <cmath>\n#include <cstdlib>\nusing std::abs;",
     "#include <cstdlib>\ndouble usar(double x) { return abs(x); }",
     2, "abs"),
    ("variável ponteiro de função",
     "namespace n::m { static int (*medir)(long) = nullptr; }",
     "namespace n {\nint medir(int x) { return x; }\nnamespace m {\nint usar() { return medir(1); }\n}\n}",
     4, "medir"),
    ("namespace inline",
     "namespace n { inline namespace v2 { inline int medir(long) { return 2; } } }",
     "namespace n {\ninline int medir(int) { return 1; }\nint usar() { return medir(1L); }\n}",
     3, "medir"),
]

# Each: what the pair shows, the first source, the second, the file and line
# that must be reported, and the name there (None for a statement). What
# differs lies in a specialisation of a header's template that a source uses.
NAS_INSTANCIAS = [
    ("especialização explícita que um modelo chama",
     "#include \"instancias.hpp\"\ntemplate <> int medir<int>() { return 2; }",
     "#include \"instancias.hpp\"\nint usar() { return usar_medir<int>(); }",
     "instancias.hpp:3", "medir"),
    ("especialização de uma variável modelo que um modelo lê",
     "#include \"instancias.hpp\"\ntemplate <> constexpr int peso<int> = 2;",
     "#include \"instancias.hpp\"\nint usar() { return usar_peso<int>(); }",
     "instancias.hpp:5", "peso"),
    ("sobrecarga que a busca pelo argumento só acha no fim da unidade",
     "#include \"instancias.hpp\"\nint usar() { return contar(n::X{}); }",
     "#include \"instancias.hpp\"\nnamespace n { inline int conta(X) { return 9; } }",
     "instancias.hpp:7", "conta"),
    ("requires num if constexpr",
     "#include \"instancias.hpp\"\nnamespace n { inline int extra(X) { return 3; } }",
     "#include \"instancias.hpp\"\nint usar() { return talvez(n::X{}); }",
     "instancias.hpp:10", None),
    ("macro de um fonte anterior num #ifdef de um cabeçalho",
     "#define RAPIDO",
     "#include \"passo.hpp\"\nint usar() { return passo(); }",
     "passo.hpp:2", None),
]

# Each: what the pair shows, the first source, the second.
INOFENSIVOS = [
    ("uma declaração nos dois que nomeia a mesma função",
     "namespace n { int medir(long); }",
     "namespace n {\nint medir(long);\nint usar() { return medir(1L); }\n}"),
    ("um cabeçalho comum",
     "#include \"medidas.hpp\"\nint outro() { return n::medir(2L); }",
     "#include \"medidas.hpp\"\nint usar() { return n::medir(1L); }"),
    ("a mesma especialização, de um cabeçalho comum",
     "#include \"modelo.hpp\"\nint outro() { return Traco<char>::valor(); }",
     "#include \"modelo.hpp\"\nint usar() { return Traco<char>::valor() + medir<char>(); }"),
    ("dois apelidos do mesmo namespace e do mesmo tipo",
     "#include <chrono>\nnamespace t { namespace { namespace sc = std::chrono; using Conta = long; } }",
     "#include <chrono>\nnamespace t {\nnamespace sc = std::chrono;\nusing Conta = long;\n"
     "namespace { Conta usar() { return sc::seconds(1).count(); } }\n}"),
    ("uma macro desfeita no fim do arquivo",
     "#define TAMANHO 8\nint outro() { return TAMANHO; }\n#undef TAMANHO",
     "#define TAMANHO 4\nint usar() { return TAMANHO; }\n#undef TAMANHO"),
    ("as mesmas especializações de modelos do projeto nos dois",
     "#include \"instancias.hpp\"\nint outro() { return usar_medir<char>() + contar(n::X{}) + talvez(1); }",
     "#include \"instancias.hpp\"\nint usar() { return usar_medir<char>() + contar(n::X{}) + talvez(2); }"),
    ("uma comparação por omissão que só um fonte usa",
     "#include \"par.hpp\"\nint outro() { return Par{}.a; }",
     "#include \"par.hpp\"\nbool usar(const Par& p) { return p == p; }"),
    ("um #ifdef de um cabeçalho que os dois veem igual",
     "#include \"passo.hpp\"",
     "#include \"passo.hpp\"\nint usar() { return passo(); }"),
    ("o mesmo nome em namespaces irmãos",
     "namespace a { namespace { int medir(long) { return 1; } } }",
     "namespace b {\nint medir(int x) { return x; }\nint usar() { return medir(1L); }\n}"),
]

# Each: what the pair shows, the first source, the second, a text the report must hold.
ERROS = [
    ("um fonte que só compila depois de outro",
     "#include <vector>",
     "std::vector<int> usar() { return {}; }",
     "b.cpp sozinho não compila: b.cpp:1:1: use of undeclared identifier 'std'"),
    ("dois fontes que só compilam sozinhos",
     "static int contador = 0;",
     "static int contador = 1;",
     "erro na unidade: b.cpp:1:12: redefinition of 'contador'"),
    ("o corpo de uma função de um cabeçalho, sem um include que um fonte anterior traz",
     "#include <set>",
     "#include \"conjunto.hpp\"\nint usar() { return contar(); }",
     "b.cpp sozinho não compila: conjunto.hpp:3:28: no member named 'set' in namespace 'std'"),
    ("um modelo de um cabeçalho que só acha a função que chama depois de outro fonte",
     "#include \"tipo.hpp\"\nnamespace n { inline int medir(M) { return 1; } }",
     "#include \"tipo.hpp\"\n#include \"dobro.hpp\"\nint usar() { return dobrar(n::M{}); }",
     "b.cpp sozinho não compila: dobro.hpp:2:48: use of undeclared identifier 'medir'"),
]


def escrever(raiz, fontes):
    for nome, texto in CABECALHOS.items():
        (raiz / nome).write_text(texto, encoding="utf-8")
    for fonte, texto in fontes.items():
        (raiz / fonte).write_text(texto + "\n", encoding="utf-8")


def relatorio(primeiro, segundo):
    with tempfile.TemporaryDirectory() as pasta:
        raiz = pathlib.Path(pasta)
        fontes = ["a.cpp", "b.cpp"]
        escrever(raiz, dict(zip(fontes, (primeiro, segundo))))
        argumentos = ligacoes_unidades.argumentos_clang({"command": "c++ -std=c++20 -c a.cpp", "file": "a.cpp"})
        unidade = ("", "u", fontes, argumentos, str(raiz))
        resultados, _ = ligacoes_unidades.executar([unidade], 1)
        return ligacoes_unidades.comparar([unidade], resultados)[0]


def pasta_de_build(raiz, nome, compilador, fontes, unidade=True):
    """A build folder as CMake configures it: its compile_commands.json and,
    when its target compiles as one unit, the unity file."""
    pasta = raiz / nome
    if unidade:
        arquivo = pasta / "CMakeFiles" / "u.dir" / "Unity" / "unity_0_cxx.cxx"
        arquivo.parent.mkdir(parents=True)
        arquivo.write_text("".join(f'/* generated */\n#include "{raiz / f}"\n' for f in fontes))
        arquivos = [arquivo]
    else:
        pasta.mkdir()
        arquivos = [raiz / f for f in fontes]
    (pasta / "compile_commands.json").write_text(json.dumps([
        {"directory": str(pasta), "command": f"{compilador} -std=c++20 -o {a.name}.o -c {a}", "file": str(a)}
        for a in arquivos]))
    return nome, pasta


MINGW = "x86_64-w64-mingw32-g++-posix"


class LigacoesUnidades(unittest.TestCase):
    def test_cada_ligacao_que_muda_na_unidade_e_apontada(self):
        for nome, primeiro, segundo, linha, simbolo in APONTADOS:
            with self.subTest(nome):
                linhas = relatorio(primeiro, segundo)
                self.assertTrue(any(l.startswith(f"u: b.cpp:{linha}:") and simbolo in l.split(": ")[2].split(", ")
                                    for l in linhas), linhas)
                # What differs is the meaning, not whether it compiles.
                self.assertFalse([l for l in linhas if "compila" in l or "erro" in l], linhas)

    def test_cada_diferenca_numa_especializacao_de_um_modelo_do_projeto_e_apontada(self):
        for nome, primeiro, segundo, onde, simbolo in NAS_INSTANCIAS:
            with self.subTest(nome):
                linhas = relatorio(primeiro, segundo)
                self.assertTrue(any(l.startswith(f"u: {onde}:") and
                                    (simbolo is None or simbolo in l.split(": ")[2].split(", "))
                                    for l in linhas), linhas)
                self.assertFalse([l for l in linhas if "compila" in l or "erro" in l], linhas)

    def test_o_que_nomeia_a_mesma_entidade_passa(self):
        for nome, primeiro, segundo in INOFENSIVOS:
            with self.subTest(nome):
                self.assertEqual(relatorio(primeiro, segundo), [])

    def test_um_erro_de_compilacao_falha(self):
        for nome, primeiro, segundo, esperado in ERROS:
            with self.subTest(nome):
                self.assertIn("u: " + esperado, relatorio(primeiro, segundo))

    @unittest.skipUnless(shutil.which(MINGW), f"sem {MINGW} (scripts/dependencias.sh o instala)")
    def test_uma_unidade_do_windows_das_mesmas_fontes_e_analisada_com_as_flags_do_windows(self):
        # std::int64_t is long on Linux, where the header's template is the
        # better match in both; long long on Windows, where the earlier
        # source's overload wins in the unit and the template alone.
        fontes = {"a.cpp": "namespace n { inline int medir(long long) { return 1; } }",
                  "b.cpp": "#include <cstdint>\n#include \"geral.hpp\"\nnamespace n {\n"
                           "int usar() { return medir(std::int64_t{1}); }\n}"}
        with tempfile.TemporaryDirectory() as p:
            raiz = pathlib.Path(p)
            escrever(raiz, fontes)
            pastas = [pasta_de_build(raiz, "linux", "c++", fontes), pasta_de_build(raiz, "win64", MINGW, fontes)]
            codigo, saida = ligacoes_unidades.verificar(pastas, raiz)
        self.assertEqual(codigo, 1, saida)
        self.assertTrue(any(l.startswith("  win64, u: b.cpp:4:") and "medir" in l for l in saida), saida)
        self.assertFalse([l for l in saida if l.startswith("  linux")], saida)

    def test_uma_pasta_de_build_sem_unidades_falha(self):
        fontes = {"a.cpp": "int outro() { return 1; }", "b.cpp": "int usar() { return 2; }"}
        with tempfile.TemporaryDirectory() as p:
            raiz = pathlib.Path(p)
            escrever(raiz, fontes)
            pastas = [pasta_de_build(raiz, "linux", "c++", fontes, unidade=False)]
            codigo, saida = ligacoes_unidades.verificar(pastas, raiz)
        self.assertEqual(codigo, 1, saida)
        self.assertIn("linux: nenhuma unidade de mais de um fonte para comparar", saida[0])


if __name__ == "__main__":
    unittest.main()
