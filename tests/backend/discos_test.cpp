/*
 * Checks how the disk report is assembled and what remains of it when a source fails. discos()
 * joins physical disks from a PowerShell script, partitions and transfer counters from the system
 * facility, the admin flag and a search for smartctl; rotular_disco adds two display labels to a
 * disk record. The fixture fills the fakes first, so a test changes just what it needs before
 * calling discos(). The last test uses the machine's own facility instead.
 */
#include "backend/discos.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "apoio/dados.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using backend::discos;
using plataforma::Execucao;

TEST(Discos, RotulosDeTipoESaude) {
    struct Caso {
        Json tipo, barramento, saude;
        const char* tipo_txt;
        const char* saude_txt;
    };
    // An nvme bus outranks the type, so HDD on nvme is an NVMe SSD, while SSD on USB follows the
    // type. A type that is neither falls back to "Disco " plus the bus, which leaves a trailing
    // space when the bus is empty or null. Case is ignored in health text; Unknown passes through
    // unchanged, and empty or null becomes Desconhecida.
    const std::vector<Caso> casos = {
        {"HDD", "nvme", "Healthy", "SSD NVMe", "Saudável"},
        {"SSD", "USB", "healthy", "SSD SATA", "Saudável"},
        {"HDD", "USB", "WARNING", "HD", "Atenção"},
        {"Unspecified", "USB", "Unhealthy", "Disco USB", "Com defeito"},
        {"", "", "Unknown", "Disco ", "Unknown"},
        {nullptr, nullptr, "", "Disco ", "Desconhecida"},
        {"SCM", "RAID", nullptr, "Disco RAID", "Desconhecida"},
    };
    for (const auto& c : casos) {
        Json d = {{"nome", "x"}, {"tipo", c.tipo}, {"barramento", c.barramento}, {"saude", c.saude}};
        backend::rotular_disco(d);
        EXPECT_EQ(d["tipo_txt"], c.tipo_txt) << c.tipo << " " << c.barramento;
        EXPECT_EQ(d["saude_txt"], c.saude_txt) << c.saude;
    }
    // Absent fields count as null, and nothing but the two labels is added to the record.
    Json sem_campos = Json::object();
    backend::rotular_disco(sem_campos);
    EXPECT_EQ(sem_campos, (Json{{"tipo_txt", "Disco "}, {"saude_txt", "Desconhecida"}}));
}

class DiscosWindows : public ::testing::Test {
protected:
    DiscosWindows() {
        auto& s = f.fakes.sistema;
        s.lista_particoes = {
            {"C:\\", "C:\\", "NTFS", "rw,fixed"},
            {"D:\\", "D:\\", "", "rw,removable"},      // no file system: left out
            {"E:\\", "E:\\", "CDFS", "ro,cdrom"},      // optical: left out
            {"F:\\", "F:\\", "exFAT", "rw,removable"},  // not ready: left out
            {"G:\\", "G:\\", "NTFS", "rw,fixed"},
        };
        s.sem_uso = {"F:\\"};
        s.disco = plataforma::UsoDisco{1000, 400, 600, 40.0};
        s.contadores = {{"PhysicalDrive0", {10, 20}}, {"PhysicalDrive1", {30, 40}}};
        // With no folder to search, smartctl is reported absent unless a test sets PATH itself.
        f.fakes.ambiente.variaveis["PATH"] = "";
    }
    apoio::ComFakes f;
};

TEST_F(DiscosWindows, JuntaDiscosParticoesEContadores) {
    f.fakes.executor.responder_programa("powershell", [](const std::vector<std::string>&) {
        return Execucao{true, false, 0, "", apoio::ler_dado("discos_powershell.json"), ""};
    });
    f.fakes.shell.admin = true;
    const Json r = discos();

    ASSERT_EQ(r["fisicos"].size(), 2u);
    EXPECT_EQ(r["fisicos"][0]["tipo_txt"], "SSD NVMe");
    EXPECT_EQ(r["fisicos"][0]["saude_txt"], "Saudável");
    EXPECT_EQ(r["fisicos"][0]["numero"], "0");
    EXPECT_EQ(r["fisicos"][1]["tipo_txt"], "HD");
    EXPECT_EQ(r["fisicos"][1]["saude_txt"], "Atenção");
    EXPECT_EQ(r["fisicos"][1]["temperatura"], nullptr);
    std::vector<std::string> chaves;
    for (const auto& [k, v] : r["fisicos"][0].items()) chaves.push_back(k);
    // The labels come after the script's own fields, so insertion order must survive; a key-sorted
    // object would end in tipo_txt instead.
    EXPECT_EQ(chaves.size(), 19u);
    EXPECT_EQ(chaves.back(), "saude_txt");

    const Json particao = {{"letra", "C:\\"}, {"fs", "NTFS"}, {"total", 1000}, {"usado", 400}, {"livre", 600}, {"pct", 40.0}};
    ASSERT_EQ(r["particoes"].size(), 2u);
    EXPECT_EQ(r["particoes"][0], particao);
    EXPECT_EQ(r["particoes"][1]["letra"], "G:\\");
    EXPECT_EQ(r["io"], (Json{{"PhysicalDrive0", {{"lido", 10}, {"escrito", 20}}},
                             {"PhysicalDrive1", {{"lido", 30}, {"escrito", 40}}}}));
    EXPECT_EQ(r["admin"], true);
    EXPECT_EQ(r["smartctl"], false);

    // The script is the one program run: smartctl is looked up without being started.
    const auto chamadas = f.fakes.executor.chamadas();
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_NE(chamadas[0].back().find("Get-PhysicalDisk"), std::string::npos);
    EXPECT_EQ(f.fakes.executor.tempos()[0], std::chrono::seconds(40));
}

TEST_F(DiscosWindows, ScriptQueFalhaAindaDaORestante) {
    // Failed counters must give an empty object, and must not cost the partitions.
    f.fakes.sistema.falha_contadores = true;
    apoio::PastaTemporaria pasta;
    // An empty file is enough, because the search goes by name and does not run what it finds.
    std::ofstream(pasta / "smartctl.exe") << "";
    // The match lies in the second folder, so the search must go on past one without it; PATHEXT
    // supplies the ".exe".
    f.fakes.ambiente.variaveis["PATH"] = "C:\\nada;" + plataforma::utf8(pasta.caminho());
    f.fakes.ambiente.variaveis["PATHEXT"] = ".exe";
    const Json r = discos();  // powershell is not scripted: it does not start
    EXPECT_EQ(r["fisicos"], Json::array());
    EXPECT_EQ(r["particoes"].size(), 2u);
    EXPECT_EQ(r["io"], Json::object());
    EXPECT_EQ(r["admin"], false);
    EXPECT_EQ(r["smartctl"], true);
}

TEST(DiscosLinux, ParticoesReaisSemScript) {
    const Json r = discos();  // the machine's own facility
    EXPECT_TRUE(r["fisicos"].empty() || plataforma::nativa().windows);
    EXPECT_TRUE(r["particoes"].is_array());
    for (const auto& p : r["particoes"]) {
        EXPECT_FALSE(p["letra"].get<std::string>().empty());
        EXPECT_GE(p["total"].get<std::uint64_t>(), p["livre"].get<std::uint64_t>());
    }
    EXPECT_TRUE(r["io"].is_object());
    EXPECT_EQ(r["smartctl"].is_boolean(), true);
}

}  // namespace
