#!/usr/bin/env python3
"""Draws Korvana's icon and writes it as korvana.ico (Python's standard library only).

The drawing: a rounded square in the interface's purple-to-cyan gradient
holding a white "K". Sizes 16 to 64 are stored as 32-bit bitmaps, 256 as PNG,
as Windows expects. Run it again after changing the drawing; the build only
copies the file.

Use: gerar_icone.py [ARQUIVO]   (korvana.ico in the project folder by default)
"""
import os
import struct
import sys
import zlib

TAMANHOS = (16, 24, 32, 48, 64, 256)
ROXO = (0x8B, 0x5C, 0xF6)
CIANO = (0x22, 0xD3, 0xEE)
AMOSTRAS = 4  # per side of a pixel, for smooth edges

# The "K", in a 0..1 square: a stem and two arms, each a convex polygon.
K = (
    ((0.28, 0.22), (0.41, 0.22), (0.41, 0.78), (0.28, 0.78)),
    ((0.39, 0.47), (0.62, 0.22), (0.78, 0.22), (0.47, 0.56)),
    ((0.41, 0.58), (0.41, 0.45), (0.53, 0.42), (0.79, 0.78), (0.62, 0.78)),
)


def dentro_poligono(x, y, pontos):
    sinal = 0
    for i, (ax, ay) in enumerate(pontos):
        bx, by = pontos[(i + 1) % len(pontos)]
        lado = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if lado != 0:
            if sinal == 0:
                sinal = 1 if lado > 0 else -1
            elif (lado > 0) != (sinal > 0):
                return False
    return True


def dentro_quadrado(x, y, raio=0.2, margem=0.03):
    """Inside the rounded square that fills the icon."""
    lo, hi = margem + raio, 1 - margem - raio
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= raio * raio and margem <= x <= 1 - margem and margem <= y <= 1 - margem


def pixel(px, py, lado):
    """(r, g, b, a) of one pixel, averaging samples inside it."""
    fundo = letra = 0
    for sy in range(AMOSTRAS):
        for sx in range(AMOSTRAS):
            x = (px + (sx + 0.5) / AMOSTRAS) / lado
            y = (py + (sy + 0.5) / AMOSTRAS) / lado
            if dentro_quadrado(x, y):
                fundo += 1
                if any(dentro_poligono(x, y, p) for p in K):
                    letra += 1
    total = AMOSTRAS * AMOSTRAS
    if fundo == 0:
        return (0, 0, 0, 0)
    t = min(max((px + py) / (2 * (lado - 1)), 0.0), 1.0)  # the gradient runs corner to corner
    cor = [ROXO[i] + (CIANO[i] - ROXO[i]) * t for i in range(3)]
    mistura = letra / fundo
    cor = [round(c + (255 - c) * mistura) for c in cor]
    return (cor[0], cor[1], cor[2], round(255 * fundo / total))


def imagem(lado):
    return [[pixel(x, y, lado) for x in range(lado)] for y in range(lado)]


def como_bmp(linhas):
    lado = len(linhas)
    cabecalho = struct.pack("<IiiHHIIiiII", 40, lado, lado * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    cores = b"".join(bytes((b, g, r, a)) for linha in reversed(linhas) for (r, g, b, a) in linha)
    mascara = bytes(((lado + 31) // 32) * 4 * lado)  # all shown: the alpha channel decides
    return cabecalho + cores + mascara


def como_png(linhas):
    lado = len(linhas)

    def bloco(tipo, dados):
        return struct.pack(">I", len(dados)) + tipo + dados + struct.pack(">I", zlib.crc32(tipo + dados) & 0xFFFFFFFF)

    bruto = b"".join(b"\0" + b"".join(bytes(p) for p in linha) for linha in linhas)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", struct.pack(">IIBBBBB", lado, lado, 8, 6, 0, 0, 0))
            + bloco(b"IDAT", zlib.compress(bruto, 9)) + bloco(b"IEND", b""))


def main():
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "korvana.ico")
    imagens = [como_png(imagem(t)) if t >= 256 else como_bmp(imagem(t)) for t in TAMANHOS]
    saida = struct.pack("<HHH", 0, 1, len(TAMANHOS))
    deslocamento = 6 + 16 * len(TAMANHOS)
    for lado, dados in zip(TAMANHOS, imagens):
        saida += struct.pack("<BBBBHHII", lado % 256, lado % 256, 0, 0, 1, 32, len(dados), deslocamento)
        deslocamento += len(dados)
    with open(destino, "wb") as f:
        f.write(saida + b"".join(imagens))


if __name__ == "__main__":
    main()
