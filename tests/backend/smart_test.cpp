/*
 * Checks how a smartctl report in JSON becomes the analysis of a disk, and how the tool is found,
 * run and installed. Whole sample reports are compared with the expected analysis, while small
 * ones put together by the helpers test one rule at a time through verificar. The SmartDetalhado
 * fixture goes one level up: the fake executor answers for the tool, and the tests follow the
 * command sent and the errors that unusable output turns into. The last test runs the real tool
 * outside Windows.
 */
#include "backend/smart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "apoio/apoio.hpp"
#include "apoio/dados.hpp"
#include "backend/comando.hpp"
#include "backend/console.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using backend::analisar_smart;

// Builds one expected row of atributos. NVMe rows leave the id and the three threshold columns
// blank and carry a number in bruto. ATA rows have the id as two hexadecimal digits and, when the
// report gives one, the tool's own text in bruto.
Json linha(Json id, Json nome, Json atual, Json pior, Json limite, Json bruto, const char* status) {
    return {{"id", id}, {"nome", nome}, {"atual", atual}, {"pior", pior}, {"limite", limite}, {"bruto", bruto}, {"status", status}};
}

TEST(Smart, RelatorioNvme) {
    const Json r = analisar_smart(apoio::ler_json("smart_nvme.json"));
    // An NVMe data unit is a thousand blocks of 512 bytes, so the totals are the units times
    // 512000. vida is what remains of 100 after the 2 percent used.
    const Json esperado = {
        {"ok", true},
        {"modelo", "Samsung SSD 980 PRO 1TB"},
        {"serie", "S5GXNF0R123456A"},
        {"firmware", "5B2QGXA7"},
        {"interface", "NVMe"},
        {"temperatura", 41},
        {"horas", 3120},
        {"ligacoes", 1520},
        {"aprovado", true},
        {"atributos",
         {linha("", "Aviso crítico", "", "", "", 0, "ok"), linha("", "Temperatura (°C)", "", "", "", 41, "ok"),
          linha("", "Reserva disponível (%)", "", "", "", 100, "ok"),
          linha("", "Limite da reserva (%)", "", "", "", 10, "ok"),
          linha("", "Vida útil usada (%)", "", "", "", 2, "ok"),
          linha("", "Unidades lidas", "", "", "", 12345678, "ok"),
          linha("", "Unidades escritas", "", "", "", 23456789, "ok"), linha("", "Vezes ligado", "", "", "", 1520, "ok"),
          linha("", "Horas ligado", "", "", "", 3120, "ok"), linha("", "Desligamentos bruscos", "", "", "", 45, "ok"),
          linha("", "Erros de mídia", "", "", "", 0, "ok"), linha("", "Registros de erro", "", "", "", 12, "ok")}},
        {"avisos", Json::array()},
        {"escrito", 23456789ull * 512000},
        {"lido", 12345678ull * 512000},
        {"vida", 98},
        {"saude", "Bom"},
    };
    EXPECT_EQ(r, esperado);
}

TEST(Smart, RelatorioSataComAtributoCritico) {
    const Json r = analisar_smart(apoio::ler_json("smart_sata.json"));
    // Ids are in hexadecimal, so 0C is attribute 12 and F1 is 241. Setores realocados stands well
    // above its limit, 100 against 10, but its raw count of 8 is enough for atencao. Three rows
    // speak of wear: B1 (177) gives 95 left, CA (202) would give 100 - 90 = 10 and E7 (231) gives
    // 90, so the order of the report decides.
    const Json atributos = {
        linha("01", "Taxa de erros de leitura", 100, 100, 0, "0", "ok"),
        linha("05", "Setores realocados", 100, 100, 10, "8", "atencao"),
        linha("09", "Horas ligado", 100, 100, 0, "9876", "ok"),
        linha("0C", "Vezes ligado", 100, 100, 0, "1402", "ok"),
        linha("A0", "Uncorrectable Error Cnt", 100, 100, 0, "0", "ok"),
        linha("B1", "Contagem de desgaste", 95, 95, 0, "77", "ok"),
        linha("C2", "Temperatura", 65, 45, 0, "35 (Min/Max 20/45)", "ok"),
        linha("CA", "Vida útil usada", 90, 90, 1, "10", "ok"),
        linha("E7", "Vida útil restante", 90, 90, 0, "10", "ok"),
        linha("F1", "Total escrito", 100, 100, 0, "51234567890", "ok"),
    };
    EXPECT_EQ(r["modelo"], "CT500MX500SSD1");
    EXPECT_EQ(r["interface"], "ATA");
    EXPECT_EQ(r["temperatura"], 35);
    EXPECT_EQ(r["horas"], 9876);
    EXPECT_EQ(r["ligacoes"], 1402);
    EXPECT_EQ(r["aprovado"], true);
    EXPECT_EQ(r["atributos"], atributos);
    EXPECT_EQ(r["avisos"], Json::array({"Setores realocados: 8"}));
    // This drive counts in blocks of 512 bytes, not in the larger NVMe units.
    EXPECT_EQ(r["escrito"], 51234567890ull * 512);
    EXPECT_EQ(r["lido"], nullptr);
    EXPECT_EQ(r["vida"], 95);  // 177 comes first in the report
    // The drive's own verdict is a pass, yet one row marked atencao is enough to lower the health.
    EXPECT_EQ(r["saude"], "Atenção");
}

TEST(Smart, RelatorioSemStatusNaoEhRuim) {
    const Json r = analisar_smart(apoio::ler_json("smart_sem_status.json"));
    EXPECT_EQ(r["modelo"], "Seagate BarraCuda 3.5");
    EXPECT_EQ(r["firmware"], "");
    EXPECT_EQ(r["temperatura"], nullptr);
    EXPECT_EQ(r["horas"], nullptr);
    // A missing verdict is null, not false. Read as false it would make the health Ruim, as a
    // failed verdict does.
    EXPECT_EQ(r["aprovado"], nullptr);
    EXPECT_EQ(r["lido"], 2000000 * 512);
    EXPECT_EQ(r["vida"], nullptr);
    EXPECT_EQ(r["atributos"].size(), 3u);
    EXPECT_EQ(r["saude"], "Bom");
}

// The analysis reads what it is given; smart_detalhado never hands it a
// report with nothing of the disk in it (see DiscoQueAFerramentaNaoAbriu…).
TEST(Smart, RelatorioVazio) {
    const Json r = analisar_smart({{"smartctl", {{"messages", {{{"string", "Smartctl open device: /dev/pd9 failed"}}}}}}});
    // With nothing to read, the health still comes out as Bom, because it is lowered by bad signs
    // and there are none here. The caller has to sort out such a report beforehand.
    const Json esperado = {{"ok", true},         {"modelo", ""},        {"serie", ""},
                           {"firmware", ""},     {"interface", ""},     {"temperatura", nullptr},
                           {"horas", nullptr},   {"ligacoes", nullptr}, {"aprovado", nullptr},
                           {"atributos", Json::array()}, {"avisos", Json::array()}, {"escrito", nullptr},
                           {"lido", nullptr},    {"vida", nullptr},     {"saude", "Bom"}};
    EXPECT_EQ(r, esperado);
}

// One field of the analysis of a small report.
struct Caso {
    const char* nome;
    Json relatorio;
    const char* campo;
    Json valor;
};

void verificar(const std::vector<Caso>& casos) {
    // nome is printed with a failure because the cases share one loop, and the line number alone
    // would not tell which one failed.
    for (const auto& c : casos) EXPECT_EQ(analisar_smart(c.relatorio)[c.campo], c.valor) << c.nome;
}

// Wraps a table of attributes in a report. extra is merged in at the top level, beside the table,
// which lets a case add a verdict; a key present in both would take the value from extra.
Json ata(Json tabela, Json extra = Json::object()) {
    Json d = {{"ata_smart_attributes", {{"table", std::move(tabela)}}}};
    d.update(extra);
    return d;
}

Json atributo(int id, Json atual, Json limite, long long bruto) {
    // Has no name and no text for the raw value, so the analysis has to work from the id and the
    // number. worst repeats the current value.
    return {{"id", id}, {"value", atual}, {"worst", atual}, {"thresh", limite}, {"raw", {{"value", bruto}}}};
}

TEST(Smart, RegrasDosAtributosAta) {
    // An attribute fails at its limit as well as below it: 5 and 10 against 10 are both Ruim. A
    // limit of 0 switches the test off, even for a value of 0. Attribute 99 is shown as 63, its
    // hexadecimal form. Totals are accepted up to 999999999999 and become null from 10^12 on. For
    // 202 the value is the life used, so 3 leaves 97, and 120 stops at 0 instead of going to -20.
    // A low life on ATA lowers the health without adding a warning.
    const std::vector<Caso> casos = {
        {"abaixo do limite é ruim", ata({atributo(1, 5, 10, 0)}), "saude", "Ruim"},
        {"no limite é ruim", ata({atributo(1, 10, 10, 0)}), "saude", "Ruim"},
        {"limite zero nunca é ruim", ata({atributo(1, 0, 0, 0)}), "saude", "Bom"},
        {"crítico com bruto zero está ok", ata({atributo(5, 100, 10, 0)}), "saude", "Bom"},
        {"reprovado mesmo com tudo ok", ata({atributo(1, 100, 10, 0)}, {{"smart_status", {{"passed", false}}}}), "saude",
         "Ruim"},
        {"nome desconhecido sem name", ata({atributo(99, 100, 0, 0)}), "atributos", {linha("63", "", 100, 100, 0, 0, "ok")}},
        {"bruto 241 abaixo de 10^12", ata({atributo(241, 100, 0, 999999999999)}), "escrito", 999999999999ull * 512},
        {"bruto 241 de 10^12", ata({atributo(241, 100, 0, 1000000000000)}), "escrito", nullptr},
        {"bruto 242 em blocos", ata({atributo(242, 100, 0, 999)}), "lido", 999 * 512},
        {"231 dá a vida", ata({atributo(231, 95, 0, 0)}), "vida", 95},
        {"202 conta a vida usada", ata({atributo(202, 3, 0, 0)}), "vida", 97},
        {"202 acima de 100", ata({atributo(202, 120, 0, 0)}), "vida", 0},
        {"vida 15 em ATA: atenção sem aviso", ata({atributo(231, 15, 0, 0)}), "saude", "Atenção"},
        {"vida 15 em ATA: nenhum aviso", ata({atributo(231, 15, 0, 0)}), "avisos", Json::array()},
    };
    verificar(casos);
}

// The report holds the log and nothing else, so what the analysis finds comes from there or from
// its defaults.
Json nvme(Json log) { return {{"nvme_smart_health_information_log", std::move(log)}}; }

// An attribute as the tool names it, with its raw value and the text it shows for it.
Json nomeado(int id, const char* nome, std::uint64_t bruto, const char* mostrado) {
    // A value of 100 over a limit of 0 can't fail, so the outcome of a case rests on the name, the
    // raw count and the text.
    return {{"id", id}, {"name", nome}, {"value", 100}, {"worst", 100}, {"thresh", 0},
            {"raw", {{"value", bruto}, {"string", mostrado}}}};
}

TEST(Smart, TotaisNaUnidadeQueONomeDoAtributoDa) {
    constexpr std::uint64_t GiB = 1ull << 30, MiB = 1ull << 20;
    // The end of the name gives the unit: GiB, 32MiB, or blocks of 512 bytes when it names
    // neither. So 1000 in Host_Writes_32MiB is 1000 × 32 MiB, while 999 in Total_LBAs_Written is
    // 999 × 512. In the last row the count itself, 2^40, is already above 10^12, so the total is
    // null.
    const std::vector<Caso> casos = {
        {"Lifetime_Writes_GiB", ata({nomeado(241, "Lifetime_Writes_GiB", 391741, "391741")}), "escrito", 391741 * GiB},
        {"Host_Writes_GiB", ata({nomeado(241, "Host_Writes_GiB", 12000, "12000")}), "escrito", 12000 * GiB},
        {"Host_Writes_32MiB", ata({nomeado(241, "Host_Writes_32MiB", 1000, "1000")}), "escrito", 1000 * 32 * MiB},
        {"Host_Reads_32MiB", ata({nomeado(242, "Host_Reads_32MiB", 7, "7")}), "lido", 7 * 32 * MiB},
        {"Lifetime_Reads_GiB", ata({nomeado(242, "Lifetime_Reads_GiB", 5, "5")}), "lido", 5 * GiB},
        {"Total_LBAs_Written em blocos", ata({nomeado(241, "Total_LBAs_Written", 999, "999")}), "escrito", 999 * 512},
        {"Total_LBAs_Read em blocos", ata({nomeado(242, "Total_LBAs_Read", 3, "3")}), "lido", 3 * 512},
        {"sem nome, em blocos", ata({atributo(241, 100, 0, 10)}), "escrito", 10 * 512},
        {"GiB além do que um disco escreve", ata({nomeado(241, "Host_Writes_GiB", 1ull << 40, "")}), "escrito", nullptr},
    };
    verificar(casos);
}

// The limit is on the count the drive keeps, and the unit multiplies only
// what passes it: a server SSD reads petabytes in GiB.
TEST(Smart, TotalNuloSoPelaContagemBrutaEmQualquerUnidade) {
    constexpr std::uint64_t GiB = 1ull << 30;
    // 999999999999 GiB is about 1.07 × 10^21 bytes, more than 64 bits can hold, so that total is
    // expected as a double instead of a wrapped integer. One more in the count reaches 10^12 and
    // gives null. The largest unsigned count checks that the comparison is unsigned: read as
    // signed it would be -1 and pass the limit.
    const std::vector<Caso> casos = {
        {"1,75 PiB lidos em GiB", ata({nomeado(242, "Lifetime_Reads_GiB", 1837742, "1837742")}), "lido",
         1973260447121408ull},
        {"GiB logo abaixo de 10^12, além dos 64 bits", ata({nomeado(242, "Lifetime_Reads_GiB", 999999999999, "")}),
         "lido", 999999999999.0 * GiB},
        {"GiB em 10^12", ata({nomeado(242, "Lifetime_Reads_GiB", 1000000000000, "")}), "lido", nullptr},
        {"contagem sem sinal máxima", ata({nomeado(241, "Total_LBAs_Written", std::numeric_limits<std::uint64_t>::max(), "")}),
         "escrito", nullptr},
    };
    verificar(casos);
}

TEST(Smart, AvisoCriticoMostraAContagemQueAFerramentaMostra) {
    // A drive may pack several counters into one raw number: 53416508262463 is 12437 × 2^32 +
    // 2111. The warning therefore takes the number that opens the tool's text, 2111, and a text
    // opening with 0 gives no warning although the raw number is huge. When the text has no
    // number, the raw value is used, as with the 8 of the last row.
    const std::vector<Caso> casos = {
        {"valor empacotado", ata({nomeado(196, "Reallocated_Event_Count", 53416508262463, "2111 (12437 0)")}), "avisos",
         {"Eventos de realocação: 2111"}},
        {"contagem zero num valor empacotado", ata({nomeado(196, "Reallocated_Event_Count", 53416508262400, "0 (12437 0)")}),
         "avisos", Json::array()},
        {"contagem zero não pede atenção", ata({nomeado(196, "Reallocated_Event_Count", 53416508262400, "0 (12437 0)")}),
         "saude", "Bom"},
        {"texto sem número", ata({nomeado(5, "Reallocated_Sector_Ct", 8, "")}), "avisos", {"Setores realocados: 8"}},
    };
    verificar(casos);
}

TEST(Smart, ValoresNosLimitesDoInteiroFicamNaFaixaQueSignifica) {
    constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    constexpr auto MAX_U = std::numeric_limits<std::uint64_t>::max();
    // 100 minus the smallest signed value does not fit in 64 bits, so the use has to be brought
    // into the range 0 to 100 before the subtraction. A negative use then leaves 100 and a huge
    // one leaves 0. The largest unsigned value must count as huge: taken as signed it would be -1
    // and give a full life. The total in the last row is past 64 bits and is expected as a double.
    const std::vector<Caso> casos = {
        {"uso NVMe mínimo", nvme({{"percentage_used", MIN}}), "vida", 100},
        {"uso NVMe negativo", nvme({{"percentage_used", -1}}), "vida", 100},
        {"uso NVMe máximo", nvme({{"percentage_used", MAX}}), "vida", 0},
        {"uso NVMe sem sinal máximo", nvme({{"percentage_used", MAX_U}}), "vida", 0},
        {"uso NVMe fracionário enorme", nvme({{"percentage_used", -1e300}}), "vida", 100.0},
        {"202 mínimo", ata({atributo(202, MIN, 0, 0)}), "vida", 100},
        {"202 máximo", ata({atributo(202, MAX, 0, 0)}), "vida", 0},
        {"202 sem sinal máximo", ata({{{"id", 202}, {"value", MAX_U}}}), "vida", 0},
        {"unidades NVMe enormes", nvme({{"data_units_written", MAX_U}}), "escrito", static_cast<double>(MAX_U) * 512000},
    };
    verificar(casos);
}

TEST(Smart, RegrasDoLogNvme) {
    // A use of 105 leaves a life of 0, not -5. Fields missing from the log count as no wear: life
    // is 100 and the total written is 0, where an ATA report without its attribute gives null. The
    // spare fails below its limit but not at it, unlike an ATA attribute, and the limit is taken
    // as 10 when the log has none. Media errors make the disk Ruim, while a worn-out life asks for
    // attention.
    const std::vector<Caso> casos = {
        {"uso acima de 100", nvme({{"percentage_used", 105}}), "vida", 0},
        {"uso acima de 100 avisa", nvme({{"percentage_used", 105}}), "avisos", {"Vida útil do SSD quase no fim."}},
        {"uso acima de 100 pede atenção", nvme({{"percentage_used", 105}}), "saude", "Atenção"},
        {"sem uso, vida cheia", nvme({{"temperature", 40}}), "vida", 100},
        {"sem unidades escritas", nvme({{"temperature", 40}}), "escrito", 0},
        {"reserva abaixo do limite", nvme({{"available_spare", 5}, {"available_spare_threshold", 10}}), "saude", "Ruim"},
        {"reserva abaixo de 10 sem limite", nvme({{"available_spare", 5}}), "saude", "Ruim"},
        {"reserva no limite", nvme({{"available_spare", 10}, {"available_spare_threshold", 10}}), "saude", "Bom"},
        {"erros de mídia", nvme({{"media_errors", 3}}), "avisos", {"3 erros de mídia registrados."}},
        {"erros de mídia são ruins", nvme({{"media_errors", 3}}), "saude", "Ruim"},
        {"aviso crítico", nvme({{"critical_warning", 4}}), "avisos", {"O SSD está reportando um aviso crítico."}},
        {"horas e ligações do log", nvme({{"power_on_hours", 7}, {"power_cycles", 2}}), "horas", 7},
    };
    verificar(casos);
}

class SmartDetalhado : public ::testing::Test {
protected:
    SmartDetalhado() {
        // The file has to exist for the search to find it, but it is not run: the fake executor
        // answers in its place.
        std::ofstream(pasta / "smartctl.exe") << "";
        f.fakes.ambiente.variaveis["PATH"] = plataforma::utf8(pasta.caminho());
        // The tool is looked for without its ending, which comes from this list; the file above
        // matches the second one.
        f.fakes.ambiente.variaveis["PATHEXT"] = ".com;.exe";
        programa = plataforma::utf8(pasta / "smartctl.exe");
    }
    apoio::ComFakes f;
    apoio::PastaTemporaria pasta;
    std::string programa;
};

TEST_F(SmartDetalhado, LeODiscoPeloNumeroEmTextoOuNumero) {
    f.fakes.executor.responder_programa(programa, [](const std::vector<std::string>&) {
        // Neither a non-zero exit code nor a line of text before the report may stop it from being
        // read. smartctl uses the bits of its exit code as flags, so 4 can come with a complete
        // report.
        return plataforma::Execucao{true, false, 4, "", "aviso antes do relatório\n" + apoio::ler_dado("smart_nvme.json"), ""};
    });
    EXPECT_EQ(backend::achar_smartctl(), programa);
    EXPECT_EQ(backend::smart_detalhado(1)["modelo"], "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(backend::smart_detalhado("1")["saude"], "Bom");
    const auto chamadas = f.fakes.executor.chamadas();
    ASSERT_EQ(chamadas.size(), 2u);
    EXPECT_EQ(chamadas[0], (std::vector<std::string>{programa, "-a", "-j", "/dev/pd1"}));
    // The number and its text form lead to the same command.
    EXPECT_EQ(chamadas[1], chamadas[0]);
    EXPECT_EQ(f.fakes.executor.tempos()[0], std::chrono::seconds(40));
    // A disk that isn't a number is the caller's mistake and throws, while a disk that can't be
    // read comes back as an answer with ok false.
    EXPECT_THROW(backend::smart_detalhado("um"), std::invalid_argument);
}

TEST_F(SmartDetalhado, SaidaSemRelatorioPedeAdministrador) {
    const Json erro = {{"ok", false}, {"erro", "Não consegui ler o disco (abra o app como administrador)."}};
    // Text after the report spoils it, although text before it is accepted, as the test above
    // shows. A report that breaks off and output with no JSON at all end in the same error.
    for (const std::string saida : {"", "sem json aqui", "{\"quebrado\": ", "{\"a\": 1} lixo"}) {
        f.fakes.executor.responder({programa, "-a", "-j", "/dev/pd0"}, 2, saida);
        EXPECT_EQ(backend::smart_detalhado(0), erro) << saida;
    }
    // A tool that did not start gives the same answer as one that printed nothing useful.
    f.fakes.executor.responder({programa, "-a", "-j", "/dev/pd0"}, plataforma::Execucao{false, false, -1, "não iniciou", "", ""});
    EXPECT_EQ(backend::smart_detalhado(0), erro);
}

TEST_F(SmartDetalhado, DiscoQueAFerramentaNaoAbriuNaoTemVeredito) {
    // Without rights smartctl answers with its own messages only.
    f.fakes.executor.responder({programa, "-a", "-j", "/dev/pd0"}, 2, apoio::ler_dado("smart_sem_acesso.json"));
    EXPECT_EQ(backend::smart_detalhado(0),
              (Json{{"ok", false}, {"erro", "Não consegui ler o disco (abra o app como administrador)."}}));
}

TEST(SmartSemFerramenta, NadaRodaSemOSmartctl) {
    apoio::ComFakes f;
    f.fakes.ambiente.variaveis["PATH"] = "";
    // A missing tool is reported by its bare name and not by the sentence about an unreadable
    // disk, so a caller can tell the two apart and offer to install it.
    EXPECT_EQ(backend::smart_detalhado(0), (Json{{"ok", false}, {"erro", "smartctl"}}));
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

TEST(SmartSemFerramenta, InstalarAbreConsoleComWinget) {
    apoio::ComFakes f;
    EXPECT_TRUE(backend::instalar_smartmontools());
    // The installer is started and left to run, so it is recorded in soltos. The /k switch keeps
    // the console open after winget ends, and its result stays on the screen.
    ASSERT_EQ(f.fakes.executor.soltos().size(), 1u);
    EXPECT_EQ(f.fakes.executor.soltos()[0].first,
              "cmd.exe /k " + backend::texto_console("winget install --id smartmontools.smartmontools -e "
                                                     "--accept-source-agreements --accept-package-agreements",
                                                     "Korvana - instalando smartmontools"));
    // Takes over from the Windows fakes above; on this system the install is refused with false.
    apoio::ComFakes linux(false);
    EXPECT_FALSE(backend::instalar_smartmontools());
}

// The real tool of this system answers with the same JSON report format.
TEST(SmartReal, SmartctlDoSistemaResponde) {
    if (plataforma::nativa().windows) GTEST_SKIP() << "smartmontools não está instalado no Windows de teste";
    const auto programa = backend::achar_smartctl();
    // Outside Windows the tool is required: without it this test fails instead of being skipped.
    ASSERT_TRUE(programa) << "smartctl não encontrado no PATH (pacote smartmontools)";
    // --scan asks for the list of devices, not for the state of a disk. The analysis is then given
    // a real report with no disk facts and must still return ok.
    const auto [codigo, saida] = backend::rodar({*programa, "--scan", "-j"}, 40, "utf-8");
    const auto relatorio = backend::ler_relatorio_smart(saida);
    ASSERT_TRUE(relatorio) << codigo << " " << saida;
    EXPECT_TRUE((*relatorio)["smartctl"].is_object());
    // The list may be absent, since a machine can have no device to show; when it is there it must
    // be an array.
    EXPECT_TRUE(!relatorio->contains("devices") || (*relatorio)["devices"].is_array());
    EXPECT_EQ(analisar_smart(*relatorio)["ok"], true);
}

}  // namespace
