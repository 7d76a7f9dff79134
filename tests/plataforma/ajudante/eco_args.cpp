// A child program for the process runner's tests. The first argument says what
// it does:
//   eco ARG...        each argument's UTF-8 bytes in hex, one line each, on
//                     standard output (hex shows every byte, whatever becomes
//                     of line ends on the way)
//   erro TEXTO CODIGO TEXTO on standard error, then exit with CODIGO
//   dormir MS         sleep, then exit with 0
//   gravar ARQ ARG... each argument's bytes in hex, one line each, into the
//                     file ARQ (relative to the working folder), written whole
//                     under another name and then renamed
//   encher N          N bytes on each of standard output ('a'..'z' repeated)
//                     and standard error ('A'..'Z'), in alternating blocks
//   calar MS          closes standard output and standard error, then sleeps
//   vazio             a line, an empty write, then another line, on standard
//                     output
//   direitos ARQ      (Windows) its token's elevation type and its parent's
//                     process id, as "TIPO PID", into the file ARQ
//   desktop ARQ MS    (Windows) owns the desktop's shell window, where the
//                     session has none, for MS milliseconds; writes the file
//                     ARQ once it does, ends with 3 when it cannot
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backend/unicode.hpp"

namespace {

int executar(const std::vector<std::string>& args) {
    if (args.empty()) return 0;
    const std::string& acao = args[0];
    if (acao == "eco") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            for (const unsigned char c : args[i]) std::printf("%02x", c);
            std::printf("\n");
        }
        return 0;
    }
    if (acao == "erro" && args.size() == 3) {
        std::fputs(args[1].c_str(), stderr);
        return std::atoi(args[2].c_str());
    }
    if (acao == "dormir" && args.size() == 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(args[1].c_str())));
        return 0;
    }
    if (acao == "gravar" && args.size() >= 2) {
        const std::string parcial = args[1] + ".parcial";
        std::FILE* f = std::fopen(parcial.c_str(), "wb");
        if (!f) return 3;
        for (std::size_t i = 2; i < args.size(); ++i) {
            for (const unsigned char c : args[i]) std::fprintf(f, "%02x", c);
            std::fprintf(f, "\n");
        }
        std::fclose(f);
        return std::rename(parcial.c_str(), args[1].c_str()) == 0 ? 0 : 3;
    }
    if (acao == "encher" && args.size() == 2) {
        const std::size_t total = std::strtoull(args[1].c_str(), nullptr, 10);
        std::string bloco;
        for (std::size_t feito = 0; feito < total; feito += bloco.size()) {
            bloco.clear();
            for (std::size_t i = feito; i < total && bloco.size() < 4096; ++i)
                bloco += static_cast<char>('a' + i % 26);
            std::fwrite(bloco.data(), 1, bloco.size(), stdout);
            std::fflush(stdout);
            for (char& c : bloco) c = static_cast<char>(c - 'a' + 'A');
            std::fwrite(bloco.data(), 1, bloco.size(), stderr);
            std::fflush(stderr);
        }
        return 0;
    }
    if (acao == "calar" && args.size() == 2) {
        std::fclose(stdout);
        std::fclose(stderr);
#ifdef _WIN32
        // The system's own handles too, whatever the C runtime kept of them.
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(args[1].c_str())));
        return 0;
    }
    if (acao == "vazio") {
        std::fputs("um\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A pipe's reader gets this as a read of no bytes on Windows.
#ifdef _WIN32
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "", 0, &n, nullptr);
#else
        [[maybe_unused]] const auto n = write(1, "", 0);
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fputs("dois\n", stdout);
        return 0;
    }
#ifdef _WIN32
    if (acao == "direitos" && args.size() == 2) {
        HANDLE token = nullptr;
        TOKEN_ELEVATION_TYPE tipo{};
        DWORD n = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
            !GetTokenInformation(token, TokenElevationType, &tipo, sizeof tipo, &n))
            return 3;
        CloseHandle(token);
        DWORD pai = 0;
        HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        for (BOOL ha = Process32FirstW(foto, &e); ha; ha = Process32NextW(foto, &e))
            if (e.th32ProcessID == GetCurrentProcessId()) pai = e.th32ParentProcessID;
        CloseHandle(foto);
        const std::string parcial = args[1] + ".parcial";
        std::FILE* f = std::fopen(parcial.c_str(), "wb");
        if (!f) return 3;
        std::fprintf(f, "%d %lu\n", static_cast<int>(tipo), static_cast<unsigned long>(pai));
        std::fclose(f);
        return std::rename(parcial.c_str(), args[1].c_str()) == 0 ? 0 : 3;
    }
    if (acao == "desktop" && args.size() == 3) {
        // A window only for messages: it needs no display.
        using Definir = BOOL(WINAPI*)(HWND);
        const auto definir = reinterpret_cast<Definir>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
        const HWND janela =
            CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (!definir || !janela || !definir(janela) || GetShellWindow() != janela) return 3;
        std::FILE* f = std::fopen(args[1].c_str(), "wb");
        if (!f) return 3;
        std::fclose(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(args[2].c_str())));
        return 0;
    }
#endif
    std::fputs("uso: eco_args eco|erro|dormir|gravar|encher|calar|vazio|direitos|desktop ...\n", stderr);
    return 2;
}

// UTF-16 (or UTF-32 where wchar_t is wider) to UTF-8.
std::string utf8(const wchar_t* s) {
    std::string r;
    while (*s) {
        char32_t c = static_cast<char32_t>(*s++);
        if (c >= 0xD800 && c < 0xDC00 && *s >= 0xDC00 && *s < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(*s++) - 0xDC00);
        backend::anexar_utf8(r, c);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) { return executar(std::vector<std::string>(argv + 1, argv + argc)); }

// The Windows build starts here instead (it links with -municode), so the
// arguments arrive as the C runtime splits the UTF-16 command line, not
// squeezed through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
    return executar(args);
}
