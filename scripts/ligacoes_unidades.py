#!/usr/bin/env python3
"""Whether each source of a compiled unit means the same as when it compiles alone.

Each library and test program compiles as one unit (KORVANA_UNIDADE): its
sources are included one after another into one file, so what one of them
declares, includes or defines reaches the ones after it, where it can bind a
name, a call, an operator or a template to something else than the same
source compiled alone binds it to, without stopping either build; and the
templates that a source uses are instantiated at the end of the unit, where
the sources after it have been seen too. For every unit of more than one
source in the given build folders this parses, with libclang, the target's
own flags and every function body, the unit (as CMake's unity file includes
its sources) and each of its sources alone, and compares, for each source
and the project headers it first brings into the unit, place by place (file,
line and column):
- what every reference in the project's code binds to: calls, names, types,
  templates, members and namespaces by the USR of the referenced entity (with
  where a specialisation of a template, of a variable template too, is
  declared, and aliases by what they name), macro expansions by where the
  macro is defined;
- which lines the preprocessor skips;
- inside each specialisation of one of the project's templates (a function,
  a member function of a class template, a variable template) and each
  defaulted function of the project that this code uses, directly or through
  another one: what every reference binds to, and which statements and
  expressions there are (the branch an `if constexpr` keeps).
It fails on any difference, on any error that libclang reports in a parse
(so on a source that does not compile alone as libclang sees it, an error in
a header's function body or in a template that only it instantiates too),
and on a build folder with no unit of more than one source.

Not compared: the bodies of the system's and the libraries' templates (the
standard library's, GoogleTest's, the JSON library's), even where they call
the project's code; a value the compiler computes that binds nothing and
keeps no statement out (a `requires` expression kept in a constant); a
header in a source that is not the first of the unit to include it.

Use: ligacoes_unidades.py [-j PROCESSOS] [PASTA_DE_BUILD...]
     (build/linux and build/win64 unless given; each configured by CMake,
     with its compile_commands.json and unity files, not necessarily built)
"""
import argparse
import ctypes
import functools
import json
import multiprocessing
import os
import pathlib
import queue
import re
import shlex
import subprocess
import sys
import time

RAIZ = pathlib.Path(__file__).resolve().parent.parent

try:
    import clang.cindex as ci
except ImportError:
    # A pyenv or venv interpreter first on PATH lacks Debian's bindings.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    sys.exit("ligacoes_unidades.py: faltam os bindings do libclang (pacote python3-clang)")

# Cursor kinds whose referenced cursor is what the code binds a name to.
REFERENCIAS = {k.value for k in ci.CursorKind.get_all_kinds() if k.is_reference()} | {
    ci.CursorKind.DECL_REF_EXPR.value, ci.CursorKind.MEMBER_REF_EXPR.value, ci.CursorKind.CALL_EXPR.value}
MACRO = ci.CursorKind.MACRO_INSTANTIATION.value
# Declarations whose type may be a template's specialisation that nothing else names.
DECLARACOES_TIPADAS = {ci.CursorKind.VAR_DECL.value, ci.CursorKind.FIELD_DECL.value, ci.CursorKind.PARM_DECL.value,
                       ci.CursorKind.TYPE_ALIAS_DECL.value, ci.CursorKind.TYPEDEF_DECL.value}
SOBRECARGAS = ci.CursorKind.OVERLOADED_DECL_REF.value
APELIDO_NAMESPACE = ci.CursorKind.NAMESPACE_ALIAS.value
APELIDOS_TIPO = {ci.CursorKind.TYPEDEF_DECL.value, ci.CursorKind.TYPE_ALIAS_DECL.value}
# A variable template's specialisation, which libclang does not expose by kind.
OCULTA = ci.CursorKind.UNEXPOSED_DECL.value
# What a specialisation of a template can have a body of its own: code, or
# a variable's initialiser.
COM_CORPO = {k.value for k in (ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
                               ci.CursorKind.DESTRUCTOR, ci.CursorKind.CONVERSION_FUNCTION, ci.CursorKind.VAR_DECL,
                               ci.CursorKind.UNEXPOSED_DECL)}
FUNCOES = COM_CORPO - {ci.CursorKind.VAR_DECL.value, OCULTA}
BLOCO = ci.CursorKind.COMPOUND_STMT.value
NOMES_TIPOS = {k.value: k.name for k in ci.CursorKind.get_all_kinds()}

# Where a location lies in the code as written, which cindex does not offer.
ci.conf.lib.clang_getFileLocation.argtypes = [ci.SourceLocation, ctypes.POINTER(ctypes.c_void_p),
                                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                                              ctypes.POINTER(ctypes.c_uint)]
ci.conf.lib.clang_getFileLocation.restype = None


# The lines the preprocessor skipped in a parse, which cindex does not offer either.
class _Trechos(ctypes.Structure):
    _fields_ = [("quantos", ctypes.c_uint), ("trechos", ctypes.POINTER(ci.SourceRange))]


ci.conf.lib.clang_getAllSkippedRanges.argtypes = [ci.TranslationUnit]
ci.conf.lib.clang_getAllSkippedRanges.restype = ctypes.POINTER(_Trechos)
ci.conf.lib.clang_disposeSourceRangeList.argtypes = [ctypes.POINTER(_Trechos)]
ci.conf.lib.clang_disposeSourceRangeList.restype = None


class Leitor:
    """Where cursors lie, as (file, line, column) of the code as written: a
    token that a macro's argument brings lies where the argument is written,
    one of the macro's own body where the macro is expanded."""

    def __init__(self, raiz):
        self.raiz = raiz
        self.nomes = {}  # file handle -> path relative to the root, or None outside the project

    def _nome(self, ponteiro):
        if ponteiro not in self.nomes:
            nome = None
            if ponteiro:
                arquivo = ci.File.__new__(ci.File)
                arquivo._as_parameter_ = ctypes.c_void_p(ponteiro)
                nome = ci.conf.lib.clang_getFileName(arquivo)
            self.nomes[ponteiro] = relativo(os.path.normpath(nome), self.raiz) if nome else None
        return self.nomes[ponteiro]

    def onde(self, local):
        arquivo, linha, coluna, deslocamento = ctypes.c_void_p(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        ci.conf.lib.clang_getFileLocation(local, ctypes.byref(arquivo), ctypes.byref(linha), ctypes.byref(coluna),
                                           ctypes.byref(deslocamento))
        return self._nome(arquivo.value), linha.value, coluna.value

    def qualquer(self, local):
        """Where a referenced entity lies, in or out of the project."""
        arquivo, linha, coluna = self.onde(local)
        if arquivo is None:
            f = local.file
            arquivo = os.path.basename(f.name) if f else "?"
        return f"{arquivo}:{linha}:{coluna}"


def especializacao(r, usr):
    """Whether a declaration is a template's specialisation or belongs to
    one: a variable template's has '>' after its name in the USR."""
    return ci.conf.lib.clang_getSpecializedCursorTemplate(r) is not None or (r._kind_id == OCULTA and ">" in usr)


def padrao(leitor, f):
    """Whether a function of the project is defaulted (`= default`): the
    compiler writes its body where it is first used, as it instantiates a
    template."""
    if f._kind_id != ci.CursorKind.FUNCTION_DECL.value:
        return bool(ci.conf.lib.clang_CXXMethod_isDefaulted(f))
    # A comparison that is a friend, which libclang does not tell.
    return (f.spelling.startswith("operator") and leitor.onde(f.location)[0] is not None
            and [t.spelling for t in f.get_tokens()][-2:] == ["=", "default"])


def descrever(leitor, r):
    """What a reference binds to: the referenced entity's USR; for a
    template's specialisation (or what belongs to one) declared in the
    project, also where, which the USR alone does not tell from the primary
    template's instance. An alias stands for what it names (two aliases of one
    type or namespace mean the same); a name in a template that waits for its
    arguments, for every declaration it found."""
    k = r._kind_id
    if k == SOBRECARGAS:
        # The system's candidates are left out: which of them a unit has seen
        # depends on the standard headers of the sources before, and the
        # arguments' namespaces bring them back when the template is used.
        achadas = (ci.conf.lib.clang_getOverloadedDecl(r, i) for i in range(ci.conf.lib.clang_getNumOverloadedDecls(r)))
        do_projeto = sorted({d.get_usr() for d in achadas if leitor.onde(d.location)[0] is not None})
        return "uma de: " + (", ".join(do_projeto) if do_projeto else "(só do sistema)")
    if k == APELIDO_NAMESPACE:
        alvos = [c.referenced for c in r.get_children() if c._kind_id == ci.CursorKind.NAMESPACE_REF.value]
        if alvos and alvos[-1] is not None:
            return alvos[-1].get_usr()
    if k in APELIDOS_TIPO:
        # A dependent type has no declaration; its canonical spelling is the
        # first one of its shape in the unit, so it is taken as written.
        tipo = r.underlying_typedef_type
        d = tipo.get_canonical().get_declaration()
        return "tipo " + (descrever(leitor, d) if d is not None and d.kind != ci.CursorKind.NO_DECL_FOUND
                          else tipo.spelling)
    usr = r.get_usr()
    if not usr:
        return f"{NOMES_TIPOS.get(k, k)} {r.spelling} em {leitor.qualquer(r.location)}"
    if especializacao(r, usr):
        arquivo, linha, coluna = leitor.onde(r.location)
        if arquivo is not None:
            return f"{usr} em {arquivo}:{linha}:{coluna}"
    return usr


def macro(leitor, c, cache):
    """What a macro's expansion stands for: a project macro by where it is
    defined; a system one by its definition, which several system headers
    may repeat."""
    r = c.referenced
    if r is None:
        return "macro embutida"
    arquivo, linha, coluna = leitor.onde(r.location)
    if arquivo is not None:
        return f"macro definida em {arquivo}:{linha}:{coluna}"
    onde = leitor.qualquer(r.location)
    if onde not in cache:
        cache[onde] = "macro do sistema: " + " ".join(t.spelling for t in r.get_tokens())
    return cache[onde]


def nome_da_instancia(d):
    """A specialisation as a reader names it: qualified, with its arguments."""
    partes, c = [], d
    while c is not None and c.kind != ci.CursorKind.TRANSLATION_UNIT:
        partes.append(c.displayname or "(anônimo)")
        c = c.semantic_parent
    nome = "::".join(reversed(partes))
    n = d.get_num_template_arguments()
    if n > 0 and "<>" in nome:
        nome = nome.replace("<>", "<" + ", ".join(d.get_template_argument_type(i).spelling for i in range(n)) + ">", 1)
    return nome


def ligacoes(tu, leitor, arquivos):
    """What the code binds and skips, in the files that `arquivos(path)`
    accepts: (file, line, column) -> sorted tuple of (cursor kind, spelling,
    what it binds to); and, for each specialisation of one of the project's
    templates that this code uses (directly or through another one), its USR
    -> (its name, the same for its body, with a (kind, "", "") entry for each
    statement or expression that binds nothing)."""
    resultado, instancias, macros = {}, {}, {}
    pendentes, vistas = [], set()
    destino = [resultado, False]  # where the visitor writes, and whether inside a specialisation

    def anotar(c, tipo, nome, alvo):
        chave = leitor.onde(c.location)
        if chave[0] is not None and (destino[1] or arquivos(chave[0])):
            destino[0].setdefault(chave, set()).add((tipo, nome, alvo))

    def instanciar(r, usr):
        """Queues the body of a specialisation of the project's templates, or
        of a defaulted function of the project."""
        if usr in vistas:
            return
        vistas.add(usr)
        if not especializacao(r, usr) and (r._kind_id not in FUNCOES or not padrao(leitor, r)):
            return
        d = ci.conf.lib.clang_getCursorDefinition(r)
        if d is None or leitor.onde(d.location)[0] is None:
            return
        instancias[usr] = (nome_da_instancia(d), {})
        pendentes.append((usr, d))

    def visitar(c, _pai, _dados):
        k = c._kind_id
        if k in REFERENCIAS:
            c._tu = tu
            r = ci.conf.lib.clang_getCursorReferenced(c)
            if r is not None and r != c:
                alvo = descrever(leitor, r)
                anotar(c, NOMES_TIPOS[k], r.spelling, alvo)
                if r._kind_id in COM_CORPO:
                    r._tu = tu
                    instanciar(r, r.get_usr())
                return 2
        elif k == BLOCO and not destino[1] and _pai._kind_id in FUNCOES:
            _pai._tu = tu
            if padrao(leitor, _pai):
                return 1  # the compiler's body, compared where the function is used
        elif k in DECLARACOES_TIPADAS:
            c._tu = tu
            d = c.type.get_declaration()
            if d is not None and ci.conf.lib.clang_getSpecializedCursorTemplate(d) is not None:
                anotar(c, "tipo", c.spelling, descrever(leitor, d))
                return 2
        if destino[1]:
            anotar(c, NOMES_TIPOS.get(k, str(k)), "", "")
        return 2  # into the children

    visitante = ci.callbacks["cursor_visit"](visitar)
    for c in tu.cursor.get_children():
        arquivo = leitor.onde(c.location)[0]
        if arquivo is None or not arquivos(arquivo):
            continue
        if c._kind_id == MACRO:
            anotar(c, "MACRO_INSTANTIATION", c.spelling, macro(leitor, c, macros))
        else:
            visitar(c, None, None)
            ci.conf.lib.clang_visitChildren(c, visitante, None)
    trechos = ci.conf.lib.clang_getAllSkippedRanges(tu)
    try:
        for i in range(trechos.contents.quantos):
            t = trechos.contents.trechos[i]
            arquivo, linha, _ = leitor.onde(t.start)
            if arquivo is not None and arquivos(arquivo):
                resultado.setdefault((arquivo, linha, 0), set()).add(
                    ("PULADO", "", f"linhas puladas até a {leitor.onde(t.end)[1]}"))
    finally:
        ci.conf.lib.clang_disposeSourceRangeList(trechos)
    destino[1] = True
    while pendentes:
        usr, d = pendentes.pop()
        destino[0] = instancias[usr][1]
        ci.conf.lib.clang_visitChildren(d, visitante, None)
    return ({k: tuple(sorted(v)) for k, v in resultado.items()},
            {u: (nome, {k: tuple(sorted(v)) for k, v in corpo.items()}) for u, (nome, corpo) in instancias.items()})


def erros(tu, leitor):
    saida = []
    for d in tu.diagnostics:
        if d.severity >= ci.Diagnostic.Error:
            arquivo, linha, coluna = leitor.onde(d.location)
            onde = f"{arquivo}:{linha}:{coluna}" if arquivo else leitor.qualquer(d.location)
            saida.append(f"{onde}: {d.spelling}")
    return saida


def inclusoes(tu, fontes, raiz):
    """Each project header -> the source of the unit that first brings it in."""
    pai = {}
    for inc in tu.get_includes():
        pai.setdefault(os.path.normpath(inc.include.name), os.path.normpath(inc.source.name))
    primeiro = {}
    for incluido in pai:
        rel = relativo(incluido, raiz)
        if rel is None or rel in fontes:
            continue
        f = incluido
        while f in pai and relativo(f, raiz) not in fontes:
            f = pai[f]
        if relativo(f, raiz) in fontes:
            primeiro[rel] = relativo(f, raiz)
    return primeiro


def relativo(caminho, raiz):
    """A path inside the project (its build folders aside), relative to its root; None outside."""
    raiz = str(raiz) + os.sep
    if caminho.startswith(raiz) and not caminho.startswith(raiz + "build" + os.sep):
        return caminho[len(raiz):]
    return None


# Every function body is parsed, the system headers' too: an error can lie in
# the body of a header's inline function, or in a template that only the
# source's code instantiates, and the bodies of the specialisations are
# compared.
OPCOES = ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD


def analisar(tarefa):
    """One parse: of a unit ("unidade"), as its first source followed by the
    others, as CMake's unity file includes them; or of one source alone
    ("fonte"). Returns the task's identity, its bindings (in the unit's
    sources and the headers they first bring in; alone, in the source and the
    headers given) and the specialisations they use, its errors, for a unit
    the source that first includes each header, and the seconds it took."""
    tipo, chave, raiz, fontes, argumentos, cabecalhos = tarefa
    inicio = time.monotonic()
    leitor = Leitor(raiz)
    principal = os.path.join(raiz, fontes[0])
    texto = None
    if tipo == "unidade":
        with open(principal, encoding="utf-8") as f:
            texto = f.read() + "".join(f'\n#include "{os.path.join(raiz, fonte)}"\n' for fonte in fontes[1:])
    try:
        tu = ci.Index.create().parse(principal, args=argumentos, options=OPCOES,
                                     unsaved_files=[(principal, texto)] if texto is not None else None)
    except ci.TranslationUnitLoadError as e:
        falha = [f"{fontes[0]}: o libclang não analisou o arquivo ({e})"]
        return chave, ({}, {}), falha, {}, time.monotonic() - inicio
    primeiros = inclusoes(tu, set(fontes), raiz) if tipo == "unidade" else {}
    aceitos = set(fontes) | set(primeiros) | set(cabecalhos)
    resultado = ligacoes(tu, leitor, aceitos.__contains__)
    return chave, resultado, erros(tu, leitor), primeiros, time.monotonic() - inicio


# The build folders: units, flags for libclang.

@functools.lru_cache(maxsize=None)
def pastas_do_sistema(compilador):
    """The target and the system include folders of a GCC, for libclang: the
    compiler's own folder of builtin headers (intrinsics, stddef.h) gives way to
    libclang's, which clang's front end understands."""
    alvo = subprocess.run([compilador, "-dumpmachine"], capture_output=True, text=True, check=True).stdout.strip()
    saida = subprocess.run([compilador, "-xc++", "-E", "-v", "/dev/null"], capture_output=True, text=True,
                           check=True).stderr
    dentro, pastas = False, []
    for linha in saida.splitlines():
        if linha.startswith("#include <...>"):
            dentro = True
        elif linha.startswith("End of search list"):
            break
        elif dentro:
            pastas.append(os.path.normpath(linha.strip()))
    proprias = re.compile(r"/lib/gcc/[^/]+/[^/]+/include(-fixed)?$")
    embutidos = recursos_do_clang()
    argumentos = [f"--target={alvo}", "-nostdinc"]
    for p in pastas:
        if proprias.search(p):
            if not p.endswith("-fixed") and embutidos not in argumentos:
                argumentos += ["-isystem", embutidos]
        else:
            argumentos += ["-isystem", p]
    return tuple(argumentos)


def recursos_do_clang():
    """libclang's own builtin headers: where it finds stddef.h by itself."""
    tu = ci.Index.create().parse("vazio.c", args=["-xc"], unsaved_files=[("vazio.c", "#include <stddef.h>\n")])
    for inc in tu.get_includes():
        if os.path.basename(inc.include.name) == "stddef.h":
            return os.path.dirname(os.path.normpath(inc.include.name))
    sys.exit("ligacoes_unidades.py: não achei os cabeçalhos embutidos do libclang")


def argumentos_clang(entrada):
    """A compile command's flags for libclang: without the compiler, the
    output and the input, with the compiler's system folders."""
    args = entrada["arguments"] if "arguments" in entrada else shlex.split(entrada["command"])
    compilador, resto = args[0], args[1:]
    saida = []
    pular = False
    for a in resto:
        if pular:
            pular = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            pular = True
        elif a in ("-c", "-MD", "-MMD") or a == entrada["file"]:
            pass
        elif a.startswith("-Wno-") or a.startswith("-municode"):
            pass  # GCC's warnings, which clang may not know, and an entry point choice
        else:
            saida.append(a)
    if "gcc" in os.path.basename(compilador) or "g++" in os.path.basename(compilador) or \
            os.path.basename(compilador) in ("c++", "cc"):
        saida += pastas_do_sistema(compilador)
    return saida


def unidades(pasta, raiz=RAIZ):
    """(target, unity file, sources, flags) of each target of a build folder
    with more than one source of the project in one unit."""
    base = json.loads((pasta / "compile_commands.json").read_text())
    achadas = []
    for entrada in base:
        arquivo = pathlib.Path(entrada["file"])
        m = re.search(r"/CMakeFiles/([^/]+)\.dir/Unity/unity_\d+_cxx\.cxx$", arquivo.as_posix())
        if not m:
            continue
        fontes = [relativo(os.path.normpath(f), raiz)
                  for f in re.findall(r'^#include "([^"]+)"', arquivo.read_text(), re.M)]
        if len(fontes) < 2 or None in fontes:
            continue  # one source has nothing before it; GoogleTest's are not ours
        achadas.append((m.group(1), str(arquivo), fontes, argumentos_clang(entrada)))
    return achadas


# The comparison.

def tarefa_unidade(unidade):
    rotulo, alvo, fontes, argumentos, raiz = unidade
    return ("unidade", (rotulo, alvo, None), str(raiz), fontes, argumentos, ())


def tarefas_fontes(unidade, primeiros):
    """Each source alone, with the headers it first brings in. The first one
    too: its code is parsed in the unit as alone, but the templates it uses
    are instantiated at the end of the unit, after the other sources."""
    rotulo, alvo, fontes, argumentos, raiz = unidade
    return [("fonte", (rotulo, alvo, fonte), str(raiz), [fonte], argumentos,
             tuple(h for h, f in primeiros.items() if f == fonte)) for fonte in fontes]


def mostrar(valor):
    if not valor:
        return "nada"
    return "; ".join(alvo if tipo in ("MACRO_INSTANTIATION", "PULADO") else f"{alvo} ({tipo})" if alvo else tipo
                     for tipo, _nome, alvo in valor)


def diferencas(na_unidade, sozinho, arquivos):
    """(place, in the unit, alone) for each place of the given files that the
    two parses bind differently, and the number of places compared."""
    lugares = sorted({k for k in na_unidade if k[0] in arquivos} | {k for k in sozinho if k[0] in arquivos})
    pares = [(k, na_unidade.get(k, ()), sozinho.get(k, ())) for k in lugares]
    return [p for p in pares if p[1] != p[2]], len(pares)


def comparar(unidades, resultados):
    """The report's lines, and per build folder the places compared: in each
    source and the headers it first brings into the unit; in each
    specialisation of the project's templates that it uses."""
    linhas, contagem = [], {}
    for rotulo, alvo, fontes, _args, _raiz in unidades:
        (na_unidade, inst_unidade), erros_u, primeiros = resultados[(rotulo, alvo, None)]
        onde = f"{rotulo}, {alvo}" if rotulo else alvo
        linhas += [f"{onde}: erro na unidade: {e}" for e in erros_u]
        contagem.setdefault(rotulo, 0)
        for fonte in fontes:
            (sozinho, inst_sozinho), erros_f, _ = resultados[(rotulo, alvo, fonte)]
            linhas += [f"{onde}: {fonte} sozinho não compila: {e}" for e in erros_f]
            arquivos = {fonte} | {h for h, f in primeiros.items() if f == fonte}
            achadas, n = diferencas(na_unidade, sozinho, arquivos)
            contagem[rotulo] += n
            relatadas = [(lugar, a, b, "") for lugar, a, b in achadas]
            for usr, (nome, corpo) in sorted(inst_sozinho.items()):
                if usr not in inst_unidade:
                    linhas.append(f"{onde}: {fonte} usa {nome}, que a unidade não instancia")
                    continue
                no_corpo = inst_unidade[usr][1]
                achadas, n = diferencas(no_corpo, corpo, {k[0] for k in no_corpo} | {k[0] for k in corpo})
                contagem[rotulo] += n
                relatadas += [(lugar, a, b, f"em {nome} (de {fonte}), ") for lugar, a, b in achadas]
            for (arquivo, linha, coluna), a, b, em in relatadas:
                nomes = ", ".join(sorted({n for _t, n, _a in a + b if n}))
                lugar = f"{arquivo}:{linha}:{coluna}" if coluna else f"{arquivo}:{linha}"
                if nomes:
                    linhas.append(f"{onde}: {lugar}: {nomes}: {em}"
                                  f"na unidade liga a {mostrar(a)}; sozinho, a {mostrar(b)}")
                else:
                    linhas.append(f"{onde}: {lugar}: {em}na unidade, {mostrar(a)}; sozinho, {mostrar(b)}")
    return linhas, contagem


# No parse takes this long: waiting longer for the next one to end means a
# process crashed (the pool starts another, but its task is lost).
LIMITE_ANALISE = 900


def executar(unidades, processos):
    """Parses the units first, those of more sources first (their sources
    then keep every process busy to the end), and each one's sources as soon
    as the unit has told which headers each brings in. Returns every parse's
    results, and per build folder the seconds its parses took."""
    resultados, tempos = {}, {}
    pendentes = [tarefa_unidade(u) for u in sorted(unidades, key=lambda u: -len(u[2]))]
    por_chave = {(u[0], u[1], None): u for u in unidades}

    def guardar(chave, refs, erros_, primeiros, segundos):
        resultados[chave] = (refs, erros_, primeiros)
        tempos[chave[0]] = tempos.get(chave[0], 0) + segundos
        return tarefas_fontes(por_chave[chave], primeiros) if chave in por_chave else []

    if processos <= 1:
        while pendentes:
            pendentes += guardar(*analisar(pendentes.pop(0)))
        return resultados, tempos
    prontas = queue.Queue()
    with multiprocessing.Pool(processos) as pool:
        faltam = 0
        while pendentes or faltam:
            for t in pendentes:
                pool.apply_async(analisar, (t,), callback=prontas.put,
                                 error_callback=functools.partial(_falhou, prontas, t))
            faltam += len(pendentes)
            try:
                pendentes = guardar(*prontas.get(timeout=LIMITE_ANALISE))
            except queue.Empty:
                sys.exit(f"ligacoes_unidades.py: uma análise passou de {LIMITE_ANALISE} s (o libclang caiu?)")
            faltam -= 1
    return resultados, tempos


def _falhou(prontas, tarefa, erro):
    prontas.put((tarefa[1], ({}, {}), [f"{tarefa[3][0]}: o libclang falhou ({erro})"], {}, 0))


def verificar(pastas, raiz=RAIZ, processos=1):
    """The check of the given build folders (name -> path): its exit code
    and what it prints. Every unit of each folder is parsed with that
    folder's flags: a Windows unit of the same sources as a Linux one is not
    the same code (`long` has 32 bits there, `std::int64_t` is `long long`)."""
    inicio = time.monotonic()
    todas = []
    for nome, pasta in pastas:
        if not (pasta / "compile_commands.json").exists():
            return 2, [f"{nome}: pasta de build sem compile_commands.json (configure-a antes com o CMake)"]
        achadas = unidades(pasta, raiz)
        if not achadas:
            return 1, [f"{nome}: nenhuma unidade de mais de um fonte para comparar "
                       "(configure-a com -DKORVANA_UNIDADE=ON)"]
        todas += [(nome, alvo, fontes, argumentos, raiz) for alvo, _u, fontes, argumentos in achadas]
    resultados, tempos = executar(todas, processos)
    linhas, contagem = comparar(todas, resultados)
    saida = [f"{rotulo}: {contagem[rotulo]} lugares comparados; {tempos[rotulo]:.0f} s de análise"
             for rotulo in contagem]
    analises = sum(len(u[2]) + 1 for u in todas)
    saida.append(f"{analises} análises em {time.monotonic() - inicio:.0f} s com {processos} processos")
    if linhas:
        saida.append("Fontes que, numa unidade, ligam nomes a outra coisa que sozinhos, ou que não compilam:")
        saida += ["  " + linha for linha in linhas]
        return 1, saida
    return 0, saida


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)), help="processos em paralelo")
    p.add_argument("pastas", nargs="*", default=["build/linux", "build/win64"])
    a = p.parse_args()
    codigo, saida = verificar([(nome, pathlib.Path(nome).resolve()) for nome in a.pastas], RAIZ, a.j)
    print("\n".join(saida))
    return codigo


if __name__ == "__main__":
    sys.exit(main())
