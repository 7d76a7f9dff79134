#!/usr/bin/env python3
"""Names that two sources of one compiled unit declare file-locally.

Each library and test program compiles as one unit (KORVANA_UNIDADE): its
sources are included one after another into a single file. A name that two
of them declare for themselves alone (in an unnamed namespace, or `static`)
then meets the other one. Most such meetings stop the build, but not all: a
type alias and a using-declaration of the same name, or two overloads of one
function, can silently bind one file's code to the other file's entity. So
every file-local name must be unique within its unit; this lists those that
are not, and fails when there is one.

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
    # Raw strings, strings, characters and comments become blanks of the same lines.
    padrao = re.compile(
        r'R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)
    return padrao.sub(lambda m: "\n" * m.group(0).count("\n") + " ", texto)


# Declarations that only name another entity: the same name for the same
# entity in two files is harmless.
APELIDO = [
    re.compile(r"^using\s+(\w+)\s*=\s*(.+)$"),                       # alias
    re.compile(r"^namespace\s+(\w+)\s*=\s*(.+)$"),                   # namespace alias
    re.compile(r"^using\s+(?:typename\s+)?((?:[\w:]*::)?(\w+))$"),     # using-declaration
]
TIPO = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct|union|enum(?:\s+class)?)\s+(\w+)")
# A function or variable: the last name before "(", "=", "{", "[" or the end.
NOME_ANTES = re.compile(r"(\w+)\s*(?:\(|=|\{|\[|$)")
NAO_NOMES = {"operator", "alignas", "decltype", "sizeof"}


def nomes_locais(arquivo):
    """File-local declarations: (scope, name) -> what the name stands for.

    The scope is the path of named namespaces; a declaration counts when it
    sits directly in an unnamed namespace or is `static` at namespace scope.
    What a name stands for is the entity it names for aliases and
    using-declarations, and the file itself for anything declared there.
    """
    texto = sem_comentarios_e_textos(arquivo.read_text(encoding="utf-8"))
    texto = re.sub(r"^\s*#.*$", "", texto, flags=re.M)  # preprocessor lines
    nomes = {}
    pilha = []  # per open brace: a namespace name, "" for an unnamed one, None for anything else
    instrucao = ""
    for c in texto:
        if c == "{":
            cabeca = " ".join(instrucao.split())
            m = re.fullmatch(r"(?:inline )?namespace(?: ([\w:]+))?", cabeca)
            if m:
                pilha.append(m.group(1) or "")
            elif cabeca.startswith('extern "C"'):
                pilha.append("extern")
            else:
                anotar(cabeca, pilha, nomes, arquivo)
                pilha.append(None)
            instrucao = ""
        elif c == "}":
            if pilha:
                pilha.pop()
            instrucao = ""
        elif c == ";":
            anotar(" ".join(instrucao.split()), pilha, nomes, arquivo)
            instrucao = ""
        else:
            instrucao += c
    return nomes


def anotar(instrucao, pilha, nomes, arquivo):
    if not instrucao or any(p is None for p in pilha):  # only what sits at namespace scope
        return
    escopo = "::".join(p for p in pilha if p and p != "extern")
    estatico = re.match(r"^(?:\[\[[^\]]*\]\] )?static\b", instrucao) is not None
    if "" not in pilha and not estatico:
        return
    for padrao in APELIDO:
        m = padrao.match(instrucao)
        if m:
            nome = m.group(2) if padrao is APELIDO[2] else m.group(1)
            alvo = m.group(1) if padrao is APELIDO[2] else m.group(2)
            nomes[(escopo, nome)] = "apelido de " + alvo.replace(" ", "")
            return
    if instrucao.startswith(("using namespace", "friend ", "template ")) and "(" not in instrucao:
        return
    m = TIPO.match(instrucao)
    if m:
        nomes[(escopo, m.group(1))] = str(arquivo.relative_to(RAIZ))
        return
    # Up to the first "(", "=", "{" or "[": the declared name is the last one
    # there, after at least a type (a statement that begins with the name is
    # a macro's, such as a test's or a benchmark's registration).
    corte = re.search(r"[(={\[]", instrucao)
    cabeca = instrucao[: corte.end()] if corte else instrucao
    achados = list(NOME_ANTES.finditer(cabeca))
    if not achados:
        return
    m = achados[-1]
    if m.start() == 0 or m.group(1) in NAO_NOMES or m.group(1).isdigit():
        return
    nomes[(escopo, m.group(1))] = str(arquivo.relative_to(RAIZ))


def main():
    repetidos = []
    for unidade, arquivos in unidades().items():
        sentidos = {}
        for arquivo in arquivos:
            for (escopo, nome), sentido in nomes_locais(arquivo).items():
                sentidos.setdefault((escopo, nome), []).append((arquivo.relative_to(RAIZ), sentido))
        for (escopo, nome), lista in sorted(sentidos.items()):
            # Declared in two files, or standing for two entities.
            if len(lista) > 1 and (len({s for _, s in lista}) > 1 or not lista[0][1].startswith("apelido")):
                onde = ", ".join(str(a) for a, _ in lista)
                repetidos.append(f"{unidade}: {escopo + '::' if escopo else ''}{nome} em {onde}")
    if repetidos:
        print("Nomes locais repetidos numa mesma unidade de compilação:")
        print("\n".join("  " + r for r in repetidos))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
