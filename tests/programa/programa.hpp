#pragma once
// The real program, copied into a folder of its own beside test pages that
// take the place of the interface and report what they saw to a loopback
// receiver. The windows go to an Xvfb of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apoio/apoio.hpp"
#include "plataforma/json.hpp"
#include "tela/tela.hpp"

// How long a test waits for the program's windows and pages to come up: a
// machine busy with other builds and test runs, or a suite pinned to one core,
// can take minutes to start WebKit. Only a broken start waits it out.
inline constexpr std::chrono::seconds ARRANQUE{240};

class Programa : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(pasta / "prog" / "ui");
        std::filesystem::create_directories(pasta / "casa");
        std::filesystem::copy_file(KORVANA_PROGRAMA, programa());
    }

    std::string programa() const { return (pasta / "prog" / "korvana").string(); }

    // The program's environment: a home folder of the test's own, so that
    // nothing it might write lands anywhere else.
    std::vector<std::string> ambiente(std::vector<std::string> extras) const {
        extras.push_back("HOME=" + (pasta / "casa").string());
        extras.push_back("APPDATA=" + (pasta / "casa" / "dados").string());
        return tela::ambiente_sem(
            {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"},
            extras);
    }

    // A page in the program's ui folder that runs `js`, which may `relatar`
    // to the test and wait until the test lets it go on (`liberado`).
    void pagina(const std::string& js, const std::string& nome = "index.html") const {
        std::ofstream(pasta / "prog" / "ui" / nome)
            << "<!doctype html><meta charset=utf-8><body><script>\n"
               "const esperar = ms => new Promise(r => setTimeout(r, ms));\n"
               "const relatar = r => fetch('http://127.0.0.1:"
            << receptor.porta() << "/', {method: 'POST', body: JSON.stringify(r)});\n"
            << "const liberado = async () => { while ((await fetch('http://127.0.0.1:" << receptor.porta()
            << "/')).status !== 200) await esperar(100); };\n"
            << "(async () => {\n"
            << js << "\n})().catch(e => relatar({falha: String(e)}));\n</script></body>\n";
    }

    // The real pages in the program's ui folder, with `html` placed before
    // their own script.
    void paginas_reais(const std::string& html) const {
        const auto ui = pasta / "prog" / "ui";
        std::filesystem::copy(KORVANA_UI, ui,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::stringstream lido;
        lido << std::ifstream(ui / "index.html").rdbuf();
        std::string texto = lido.str();
        const auto onde = texto.find("<script src=\"app.js\"></script>");
        ASSERT_NE(onde, std::string::npos) << "index.html sem app.js";
        texto.insert(onde, html);
        std::ofstream(ui / "index.html") << texto;
    }

    apoio::PastaTemporaria pasta;
    tela::Receptor receptor;
};

