#!/usr/bin/env python3
"""Writes src/backend/unicode_tabelas.inc from this Python's Unicode data.

FAIXAS_MINUSCULAS: rows (first, last, step, delta); every code point from
`first` to `last` in steps of `step` lowers to itself plus `delta`. The one
mapping to more than one code point (U+0130) is handled in the code.
FAIXAS_ALFANUMERICAS: ranges (first, last) of the non-ASCII code points that
are letters or digits of any script.
"""
import pathlib
import unicodedata


def validos():
    return (cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF)


simples = []
for cp in validos():
    baixo = chr(cp).lower()
    if baixo != chr(cp) and len(baixo) == 1:
        simples.append((cp, ord(baixo) - cp))
    elif len(baixo) > 1 and cp != 0x130:
        raise SystemExit(f"U+{cp:04X} lowers to several code points: handle it in unicode.cpp")

minusculas, i = [], 0
while i < len(simples):
    cp, delta = simples[i]
    melhor_n, melhor_passo = 1, 1
    for passo in (1, 2):
        j = i
        while j + 1 < len(simples) and simples[j + 1][0] == simples[j][0] + passo and simples[j + 1][1] == delta:
            j += 1
        if j - i + 1 > melhor_n:
            melhor_n, melhor_passo = j - i + 1, passo
    minusculas.append((cp, simples[i + melhor_n - 1][0], melhor_passo, delta))
    i += melhor_n

alfanumericas, inicio = [], None
for cp in range(0x80, 0x110001):
    sim = cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF and chr(cp).isalnum()
    if sim and inicio is None:
        inicio = cp
    elif not sim and inicio is not None:
        alfanumericas.append((inicio, cp - 1))
        inicio = None

linhas = [f"// Made by scripts/gerar_unicode.py from Unicode {unicodedata.unidata_version}. Do not edit.",
          "constexpr Minuscula FAIXAS_MINUSCULAS[] = {"]
linhas += [f"    {{0x{a:04X}, 0x{b:04X}, {p}, {d}}}," for a, b, p, d in minusculas]
linhas += ["};", "", "constexpr Faixa FAIXAS_ALFANUMERICAS[] = {"]
for k in range(0, len(alfanumericas), 4):
    linhas.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in alfanumericas[k:k + 4]))
linhas += ["};", ""]
destino = pathlib.Path(__file__).resolve().parent.parent / "src" / "backend" / "unicode_tabelas.inc"
destino.write_text("\n".join(linhas))
