#!/usr/bin/env python3
"""What one source of a compiled unit declares that reaches the others.

Each library and test program compiles as one unit (KORVANA_UNIDADE): its
sources are included one after another into a single file. Whatever one of
them declares at namespace scope then meets what the others declare. Most
such meetings stop the build, but not all: a type alias in an inner
namespace hides a file's alias of the outer one, two overloads of one
function, or a using-directive, can silently bind one file's code to the
other file's entity. So this lists, per unit, and fails when there is one:

- a name that two sources declare in the same namespace, file-local or
  not (enumerators of unscoped enums included), or in nested namespaces
  when the source of the outer one has code in the inner one; a
  declaration that only names the other one's entity is harmless;
- a `using namespace` at namespace scope (the standard literal namespaces
  aside, which only hold literal suffixes);
- a macro still defined at the end of a source.

Use: nomes_unidades.py   (from anywhere; reads the source tree)
"""
import pathlib
import re
import sys

RAIZ = pathlib.Path(__file__).resolve().parent.parent


# The sources of each unit, as the build puts them together.
def unidades():
    src, tests = RAIZ / "src", RAIZ / "tests"
    def cpps(pasta):
        return sorted(pasta.glob("*.cpp"))
    comuns = cpps(src / "plataforma")
    u = {
        "plataforma (linux)": comuns + cpps(src / "plataforma" / "linux"),
        "plataforma (win32)": comuns + cpps(src / "plataforma" / "win32"),
        "plataforma_fake": cpps(src / "plataforma" / "fake"),
        "plataforma_janelas": cpps(src / "plataforma" / "linux" / "webkit"),
        "backend": cpps(src / "backend"),
        "antilag": cpps(src / "antilag"),
        "turbo": cpps(src / "turbo"),
        "korvana_app": [f for f in cpps(src / "main") if f.name != "main.cpp"],
        "apoio_testes": [f for f in cpps(tests / "apoio") if f.name != "principal.cpp"],
        "korvana_bench": cpps(RAIZ / "bench"),
    }
    for pasta in sorted(p for p in tests.iterdir() if p.is_dir() and p.name != "apoio"):
        if cpps(pasta):
            u["testes_" + pasta.name] = cpps(pasta)
    return u


def sem_comentarios_e_textos(texto):
    # Raw strings, strings, characters and comments become blanks of the same
    # lines. A quote after a digit is a digit separator (1'000), not a character.
    padrao = re.compile(
        r'R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|(?<![0-9A-Fa-f])\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/',
        re.S)
    return padrao.sub(lambda m: "\n" * m.group(0).count("\n") + " ", texto)


def separar_preprocessador(texto):
    """The code without preprocessor lines, and the macros a source leaves defined."""
    texto = re.sub(r"\\\n", " ", texto)
    definidas = {}
    codigo = []
    for linha in texto.split("\n"):
        m = re.match(r"\s*#\s*(\w*)\s*(\w*)", linha)
        if not m:
            codigo.append(linha)
            continue
        codigo.append("")
        if m.group(1) == "define":
            definidas[m.group(2)] = True
        elif m.group(1) == "undef":
            definidas.pop(m.group(2), None)
    return "\n".join(codigo), sorted(definidas)


def fechar_par(texto, inicio, abre, fecha):
    """Index after the `fecha` that closes the `abre` at `inicio`. Angle
    brackets inside parentheses are comparisons."""
    nivel = parenteses = 0
    for i in range(inicio, len(texto)):
        c = texto[i]
        if abre == "<" and c in "()":
            parenteses += 1 if c == "(" else -1
        elif parenteses == 0 and c == abre:
            nivel += 1
        elif parenteses == 0 and c == fecha:
            nivel -= 1
            if nivel == 0:
                return i + 1
    return len(texto)


def sem_atributos(instrucao):
    """Without attributes, alignas and template heads; None for an explicit
    specialisation or instantiation, which names an entity declared elsewhere."""
    instrucao = re.sub(r"\[\[.*?\]\]\s*", "", instrucao)
    while m := re.search(r"\balignas\s*\(", instrucao):
        instrucao = instrucao[: m.start()] + instrucao[fechar_par(instrucao, m.end() - 1, "(", ")"):]
    while m := re.match(r"\s*(?:extern\s+)?template\b\s*", instrucao):
        if not instrucao.startswith("<", m.end()) or re.match(r"<\s*>", instrucao[m.end():]):
            return None
        instrucao = instrucao[fechar_par(instrucao, m.end(), "<", ">"):]
    return " ".join(instrucao.split())


def sem_parenteses(texto):
    while True:
        menor = re.sub(r"\([^()]*\)|<[^<>]*>", "", texto)
        if menor == texto:
            return texto
        texto = menor


# Declarations that only name another entity.
ALIAS = re.compile(r"^(?:using\s+(\w+)\s*=|namespace\s+(\w+)\s*=)\s*(.+)$")
DECLARACAO_USING = re.compile(r"^using\s+(?:typename\s+)?((?:[\w:]*::)?(\w+))$")
DIRETIVA_USING = re.compile(r"^using\s+namespace\s+([\w:]+)$")
# These hold only literal suffixes, which a program's own names cannot take.
LITERAIS = re.compile(r"^(?:::)?std::(?:literals|(?:literals::)?\w+_literals)$")
TIPO = re.compile(r"^(?:(?:typedef|static|inline|constexpr|const)\s+)*(class|struct|union|enum(?:\s+class|\s+struct)?)"
                  r"(?:\s+(\w+))?(?:\s+final)?\s*(?::(?!:).*)?$")
# A function or variable: the last unqualified name before "(", "=", "{",
# "[" or the end (a qualified one defines a member or another namespace's entity).
NOME_ANTES = re.compile(r"(?<![\w:])(\w+)\s*(?:\(|=|\{|\[|$)")
NAO_NOMES = {"operator", "decltype", "sizeof", "noexcept", "requires", "void", "bool", "char", "int", "long",
             "short", "unsigned", "signed", "float", "double", "auto", "const", "constexpr", "static", "inline"}


class Fonte:
    """What one source declares at namespace scope.

    `nomes`: (namespace path, name) -> the set of what the name stands for
    there: ("alias", target) or ("using", target) for a declaration that
    names another entity, ("fonte", the source) for the source's own.
    Unnamed namespaces add nothing to the path: their names are found with
    those of the namespace around them.
    """

    def __init__(self, arquivo, rotulo):
        self.rotulo = rotulo
        texto = sem_comentarios_e_textos(arquivo.read_text(encoding="utf-8"))
        codigo, self.macros = separar_preprocessador(texto)
        self.nomes = {}
        self.escopos = {()}  # the namespaces where this source has code
        self.diretivas = []
        self.erro = None
        self._ler(codigo)

    def _ler(self, codigo):
        # Per open brace: a namespace path ("" for an unnamed namespace,
        # "extern" for a linkage block), where an unscoped enum's
        # enumerators begin (a number), or None for any other body.
        pilha = []
        inicio = 0
        for m in re.finditer(r"[{};]", codigo):
            instrucao = " ".join(codigo[inicio: m.start()].split())
            c, inicio = m.group(), m.end()
            if pilha and isinstance(pilha[-1], int):
                if c == "}":
                    self._enumeradores(codigo[pilha.pop(): m.start()], pilha)
            elif c == "{":
                ns = re.fullmatch(r"(?:inline )?namespace(?: ([\w:]+))?", instrucao)
                if ns:
                    pilha.append(ns.group(1) or "")
                    self.escopos.add(self._escopo(pilha))
                elif instrucao == "extern":  # extern "C", its text blanked
                    pilha.append("extern")
                else:
                    pilha.append(m.end() if self._anotar(instrucao, pilha, definicao=True) else None)
            elif c == "}":
                if not pilha:
                    self.erro = "uma chave fecha sem ter aberto"
                    return
                pilha.pop()
            else:
                self._anotar(instrucao, pilha, definicao=False)
        if pilha:
            self.erro = "chaves abertas no fim"

    @staticmethod
    def _escopo(pilha):
        if any(not isinstance(p, str) for p in pilha):
            return None  # not at namespace scope
        return tuple(n for p in pilha if p and p != "extern" for n in p.split("::"))

    def _nota(self, escopo, nome, sentido):
        self.nomes.setdefault((escopo, nome), set()).add(sentido)

    def _anotar(self, instrucao, pilha, definicao):
        """Notes a declaration at namespace scope; True when it opens an unscoped enum."""
        escopo = self._escopo(pilha)
        if not instrucao or escopo is None:
            return False
        m = DIRETIVA_USING.match(instrucao)
        if m:
            if not LITERAIS.match(m.group(1)):
                self.diretivas.append(m.group(1))
            return False
        m = ALIAS.match(instrucao)
        if m:
            self._nota(escopo, m.group(1) or m.group(2), ("alias", m.group(3).replace(" ", "")))
            return False
        m = DECLARACAO_USING.match(instrucao)
        if m:
            self._nota(escopo, m.group(2), ("using", m.group(1).lstrip(":")))
            return False
        instrucao = sem_atributos(instrucao)
        if not instrucao or instrucao.startswith(("friend ", "using ")):
            return False
        # Only a definition, or a declaration of the source's own entity (in
        # an unnamed namespace, `static`), names something of this source:
        # any other declaration names an entity defined elsewhere.
        corte = re.search(r"[(={\[]", instrucao)
        cabeca = instrucao[: corte.end()] if corte else instrucao
        palavras = set(re.findall(r"\w+", cabeca))
        propria = definicao or "" in pilha or "static" in palavras
        qualificada = re.search(r"((?:\w+::)+)\w+\s*\($", cabeca)
        if definicao and qualificada:
            # A member's body, or another namespace's function: its code looks
            # names up in the namespaces of its qualification too.
            self.escopos.add(escopo + tuple(qualificada.group(1).split("::")[:-1]))
        m = TIPO.match(instrucao)
        if m:
            if m.group(2) and propria:
                self._nota(escopo, m.group(2), ("fonte", self.rotulo))
            return definicao and m.group(1) == "enum"
        prototipo = corte is not None and corte.group() == "("
        if not propria and ("extern" in palavras or prototipo):
            return False
        # The declared name is the last one before the first "(", "=", "{"
        # or "[", after at least a type (a statement that begins with the
        # name is a macro's, such as a test's or a benchmark's registration).
        achados = list(NOME_ANTES.finditer(cabeca))
        if not achados:
            return False
        m = achados[-1]
        if m.start() == 0 or m.group(1) in NAO_NOMES or m.group(1).isdigit():
            return False
        self._nota(escopo, m.group(1), ("fonte", self.rotulo))
        return False

    def _enumeradores(self, corpo, pilha):
        escopo = self._escopo(pilha)
        for parte in sem_parenteses(re.sub(r"\[\[.*?\]\]", "", corpo)).split(","):
            m = re.match(r"\s*(\w+)", parte)
            if m and escopo is not None:
                self._nota(escopo, m.group(1), ("fonte", self.rotulo))


def mesma_entidade(nome, a, b):
    """Whether two declarations of `nome`, (scope, meaning) each, from two
    sources can only name one entity."""
    # A using-declaration first.
    (escopo_a, (tipo_a, alvo_a)), (escopo_b, (tipo_b, alvo_b)) = sorted((a, b), key=lambda d: d[1][0] != "using")
    if tipo_a == tipo_b == "using":
        return alvo_a == alvo_b
    if tipo_a == "using" and tipo_b == "fonte":
        # It names the other source's entity itself, seen from its own namespace or one around it.
        alvo = tuple(alvo_a.split("::"))
        return any(escopo_a[:k] + alvo == escopo_b + (nome,) for k in range(len(escopo_a) + 1))
    if tipo_a == tipo_b == "alias":
        # A second alias of a name in one namespace must name the same type, or the build stops.
        return escopo_a == escopo_b and alvo_a == alvo_b
    return False


def encontram(a, escopo_a, b, escopo_b):
    """Whether a name that source `a` declares in `escopo_a` meets the one `b`
    declares in `escopo_b`: in one namespace they are found together; in
    nested ones, the inner one hides the outer one from the code of the
    outer one's source that lies in the inner namespace."""
    if escopo_a == escopo_b:
        return True
    if escopo_b[: len(escopo_a)] == escopo_a:
        return any(e[: len(escopo_b)] == escopo_b for e in a.escopos)
    if escopo_a[: len(escopo_b)] == escopo_b:
        return any(e[: len(escopo_a)] == escopo_a for e in b.escopos)
    return False


def qualificado(escopo, nome):
    return "::".join(escopo + (nome,)) if escopo else "::" + nome


def achados(unidades, raiz=RAIZ):
    """What reaches from one source of a unit into the others, one line per finding."""
    fontes = {}
    linhas = []
    for unidade, arquivos in unidades.items():
        lidas = []
        for arquivo in arquivos:
            if arquivo not in fontes:
                rotulo = arquivo.relative_to(raiz) if arquivo.is_relative_to(raiz) else arquivo.name
                fontes[arquivo] = Fonte(arquivo, str(rotulo))
            lidas.append(fontes[arquivo])
        por_nome = {}
        for f in lidas:
            if f.erro:
                linhas.append(f"{unidade}: {f.rotulo}: não consegui ler as declarações ({f.erro})")
            linhas += [f"{unidade}: {f.rotulo}: using namespace {d} alcança os arquivos seguintes" for d in f.diretivas]
            linhas += [f"{unidade}: {f.rotulo}: #define {m} segue definida no fim do arquivo" for m in f.macros]
            for (escopo, nome), sentidos in f.nomes.items():
                por_nome.setdefault(nome, []).extend((f, escopo, s) for s in sentidos)
        for nome, lista in sorted(por_nome.items()):
            envolvidos = set()
            for i, (a, escopo_a, sentido_a) in enumerate(lista):
                for b, escopo_b, sentido_b in lista[i + 1:]:
                    if a is not b and encontram(a, escopo_a, b, escopo_b) and \
                            not mesma_entidade(nome, (escopo_a, sentido_a), (escopo_b, sentido_b)):
                        envolvidos |= {(a.rotulo, escopo_a), (b.rotulo, escopo_b)}
            if envolvidos:
                onde = ", ".join(f"{qualificado(e, nome)} em {f}" for f, e in sorted(envolvidos))
                linhas.append(f"{unidade}: {nome}: {onde}")
    return linhas


def main():
    linhas = achados(unidades())
    if linhas:
        print("Declarações de um arquivo que alcançam outro da mesma unidade de compilação:")
        print("\n".join("  " + linha for linha in linhas))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
