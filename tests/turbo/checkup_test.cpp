// The PC check-up through the fake platform: the facts each step reads, its
// findings and the score.
#include "turbo/checkup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>

#include "apoio/apoio.hpp"
#include "backend/inicializacao.hpp"
#include "backend/modulo.hpp"
#include "backend/sistema.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using plataforma::Execucao;
using plataforma::Raiz;
using plataforma::ValorRegistro;

// A double, so that fractional sizes such as 6.5 * GIB can be written directly. Where an integer
// count of bytes is needed, as for the free disk space, the result is cast.
constexpr double GIB = 1073741824.0;

// Local noon of the day the tests take as today.
double hoje_meio_dia() {
    // tm_year counts from 1900 and tm_mon from zero, so month 2 is March and the date is 2 March
    // 2026. With tm_isdst at -1, mktime works out by itself whether daylight saving applies.
    // dias_atras() starts from the same date: move one without the other and the driver ages in
    // the tests shift.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 2;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// "yyyy-MM-dd" of the day `dias` days before the tests' today.
std::string dias_atras(int dias) {
    using namespace std::chrono;
    // Works on calendar days alone, so neither time zone nor daylight saving can move the result.
    // For 59 it gives 2026-01-02, for 61 it crosses the year and gives 2025-12-31.
    const year_month_day d{sys_days{2026y / 3 / 2} - days{dias}};
    char texto[16];
    // The date takes ten characters and a terminator, which fit in the 16 of the buffer.
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return texto;
}

// Builds the entry expected in "nao_verificado" for a check that could not run. It has a reason in
// place of a status, and so carries nothing that nota_checkup() could weigh.
Json pulado(const std::string& grupo, const std::string& titulo, const std::string& motivo) {
    return {{"grupo", grupo}, {"titulo", titulo}, {"motivo", motivo}};
}

// Shared by two tests, because the report gives this same reason on Windows without a reading and
// outside Windows, where the other skipped checks give a reason of their own.
const std::string SEM_TEMPERATURA = "A placa de vídeo não informou a temperatura (só placas NVIDIA a informam aqui).";

// Joins the titles in report order so that one string comparison covers both presence and order.
// The separator also follows the last title, which lets a search for a title plus " | " match it
// at any position, the end included.
std::string titulos_itens(const Json& itens) {
    std::string s;
    for (const auto& i : itens) s += i["titulo"].get<std::string>() + " | ";
    return s;
}

// Fixture that runs turbo::checkup() on fakes. The tests change the members below or the fakes,
// then call the check-up again; the PowerShell answer is built from the members at the moment of
// the call, so a change takes effect on the next run without registering anything anew.
class Checkup : public ::testing::Test {
protected:
    // The system state kept by the backend is dropped here and again in the destructor, so that
    // what one test made it read does not reach the next.
    explicit Checkup(bool windows = true) : f(windows) {
        backend::detalhe::esquecer_estado_sistema();
        // SystemRoot points into f.appdata and PATH is empty, so nvidia-smi is found only once
        // gpu() has put a file there, whatever the machine running the tests has installed.
        f.fakes.ambiente.variaveis["SystemRoot"] = plataforma::utf8(f.appdata / "Windows");
        f.fakes.ambiente.variaveis["PATH"] = "";
        f.fakes.relogio.acertar(hoje_meio_dia());
        // One hour of uptime, well below the three-day limit: tests that leave the boot time alone
        // get no item about it.
        f.fakes.sistema.boot = hoje_meio_dia() - 3600;
        // One responder serves the different PowerShell queries and tells them apart by the CIM
        // class or cmdlet named in the script. It captures this, not copies, which is what lets a
        // test swap the data between two check-ups.
        f.fakes.executor.responder_programa("powershell", [this](const std::vector<std::string>& argv) {
            // Relies on the script being the last argument of the command line.
            const std::string& script = argv.back();
            // Failures are looked up before any answer is built, so a class listed in falham fails
            // even if its data is filled in. The run then counts as started but ends with code 1
            // and an error text, and its script is not added to scripts.
            for (const auto& classe : falham)
                if (script.find(classe) != std::string::npos)
                    return Execucao{true, false, 1, "", "", classe + " : Falha genérica\r\n"};
            // A script that matches none of the names below is answered with "[]", a successful
            // query with no rows.
            Json r = Json::array();
            if (script.find("Win32_Processor") != std::string::npos)
                r = {{"cpu", "  AMD Ryzen 5 5600  "}, {"gpu", "GPU"}, {"win", "Windows 11"}, {"mb", "X"}};
            else if (script.find("Win32_PhysicalMemory") != std::string::npos)
                r = pentes;
            else if (script.find("Win32_VideoController") != std::string::npos)
                r = placas;
            else if (script.find("Get-PhysicalDisk") != std::string::npos)
                r = discos;
            scripts.push_back(script);
            return Execucao{true, false, 0, "", r.dump(), ""};
        });
    }
    ~Checkup() override { backend::detalhe::esquecer_estado_sistema(); }

    void plano(const std::string& saida) { f.fakes.executor.responder({"powercfg", "/getactivescheme"}, 0, saida); }
    // Makes a video card reading available. It needs both halves: the file, so that the tool is
    // found, and an answer registered for exactly this command line. The csv follows the order of
    // the query, so "30, 77, ..." means 30% of use at 77 °C.
    void gpu(const std::string& csv) {
        const fs::path smi = f.appdata / "Windows" / "System32" / "nvidia-smi.exe";
        fs::create_directories(smi.parent_path());
        // The content does not matter, since the fake executor answers in place of the program;
        // the file only has to exist.
        std::ofstream(smi) << "x";
        f.fakes.executor.responder(
            {plataforma::utf8(smi), "--query-gpu=utilization.gpu,temperature.gpu,clocks.gr,memory.used,memory.total,name",
             "--format=csv,noheader,nounits"},
            0, csv);
    }
    // Writes entries App0 to App(n-1). The names repeat between calls, so inicio(9) after
    // inicio(8) rewrites eight entries and adds one: the total is 9, not 17. It cannot lower the
    // count, as it removes nothing.
    void inicio(int ligados) {
        for (int i = 0; i < ligados; ++i)
            f.fakes.registro.gravar(Raiz::usuario_atual, backend::RUN, "App" + std::to_string(i),
                                    ValorRegistro::texto("C:\\App" + std::to_string(i) + ".exe"));
    }

    // Runs a full check-up on each call and keeps the group's items in report order, so comparing
    // the result with an array also checks their order.
    Json itens_de(const std::string& grupo) {
        // The copy has a name because the loop cannot iterate over checkup()["itens"] directly:
        // that is a reference into a temporary which would be gone before the first step.
        const Json todos = turbo::checkup()["itens"];
        Json r = Json::array();
        for (const auto& i : todos)
            if (i["grupo"] == grupo) r.push_back(i);
        return r;
    }
    // Also a full check-up per call. Gives the first item with this exact title, or a null Json if
    // there is none, which is how the tests assert that an item was left out.
    Json item(const std::string& titulo) {
        const Json todos = turbo::checkup()["itens"];
        for (const auto& i : todos)
            if (i["titulo"] == titulo) return i;
        return nullptr;
    }

    apoio::ComFakes f;
    // Started as arrays because a default Json is null: a query the test did not fill must print
    // "[]", not "null".
    Json pentes = Json::array(), placas = Json::array(), discos = Json::array();
    std::vector<std::string> falham;  // CIM classes whose query fails
    // Scripts that got a successful answer, in order of arrival. Outside Windows it has to stay
    // empty.
    std::vector<std::string> scripts;
};

// The score is the mean of the weights times 100, with ok and info worth 1, aviso 0.5 and ruim 0.
// Two ok, one aviso and one ruim give 2.5 / 4, or 62.5. The two ties are both needed: 62.5 goes
// down to 62 and 87.5 up to 88, which neither rounding halves up nor rounding them down would
// give.
TEST(NotaCheckup, MediaDosPesosComMeiosParaOPar) {
    struct Caso {
        std::vector<const char*> status;
        int nota;
    };
    const std::vector<Caso> casos = {
        {{"ok"}, 100},
        {{"ok", "info", "info"}, 100},
        {{"ok", "ok", "aviso", "ruim"}, 62},  // 62.5
        {{"ok", "aviso"}, 75},
        {{"ok", "ok", "ok", "aviso"}, 88},  // 87.5
        {{"ok", "aviso", "aviso"}, 67},
        {{"ruim", "ruim"}, 0},
        {{"aviso"}, 50},
    };
    for (const auto& c : casos) {
        Json itens = Json::array();
        // Only the status varies; group, title and text play no part in the score.
        for (const char* s : c.status) itens.push_back(turbo::_item("Windows", "x", s, "y"));
        EXPECT_EQ(turbo::nota_checkup(itens), c.nota) << itens.dump();
    }
}

// Walks the keys in the order they are stored, so the test fails if they are sorted or moved, not
// only if one is missing. Without a button the two action keys are still there, with null in them.
TEST(ItemCheckup, SeisChavesNaOrdemEAcaoNulaSemBotao) {
    const Json sem = turbo::_item("Discos", "Sem SSD", "aviso", "t");
    std::vector<std::string> chaves;
    for (const auto& [k, v] : sem.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"grupo", "titulo", "status", "texto", "acao", "acao_txt"}));
    EXPECT_TRUE(sem["acao"].is_null());
    EXPECT_TRUE(sem["acao_txt"].is_null());
    const Json com = turbo::_item("Windows", "a", "aviso", "b", "inicio2", "Ver lista");
    EXPECT_EQ(com["acao"], "inicio2");
    EXPECT_EQ(com["acao_txt"], "Ver lista");
}

TEST_F(Checkup, ProcessadorPrimeiroENotaDosItens) {
    f.fakes.sistema.fisicos = 6;
    f.fakes.sistema.logicos = 12;
    plano("GUID do Esquema de Energia: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (Alto desempenho)\n");
    const Json r = turbo::checkup();
    ASSERT_FALSE(r["itens"].empty());
    // The fake query returns the name with spaces around it, so this also checks that they are
    // trimmed. The core and thread counts come from the system fake, not from the query.
    EXPECT_EQ(r["itens"][0], turbo::_item("Processador", "AMD Ryzen 5 5600", "ok", "6 núcleos / 12 threads."));
    // Recomputes the score from the items returned, so the report cannot give a score that
    // disagrees with its own list.
    EXPECT_EQ(r["nota"], turbo::nota_checkup(r["itens"]));
    std::vector<std::string> chaves;
    for (const auto& [k, v] : r.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"nota", "itens", "nao_verificado"}));
    // Nothing changed: no setting written, no registry write.
    EXPECT_FALSE(fs::exists(backend::ARQ_CONFIG()));
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
}

// The running speed is the lowest among the modules, and one that reports no configured speed, or
// 0, counts with its rated speed. In the fourth case the first module counts as 3600 and the
// second as 3000: the PC runs at 3000 of a rated 3600 and gets the XMP item. A small gap is
// tolerated: 3150 of 3200 passes, 2666 does not.
TEST_F(Checkup, PentesDeMemoria) {
    struct Caso {
        const char* nome;
        Json pentes;
        std::vector<std::string> titulos;
        std::string m1;
        std::string m2;  // empty: no M2
    };
    // Sizes go through a double and halves round to even, hence 6 GB for the 6.5 GB module further
    // down.
    const double oito = 8 * GIB;
    const std::vector<Caso> casos = {
        {"3150 de 3200: sem XMP desligado",
         {{{"Capacity", oito}, {"Speed", 3200}, {"ConfiguredClockSpeed", 3150}},
          {{"Capacity", oito}, {"Speed", 3200}, {"ConfiguredClockSpeed", 3150}}},
         {"Memória RAM"},
         "2 pente(s), 16 GB, rodando a 3150 MT/s",
         ""},
        {"2666 de 3200: XMP desligado",
         {{{"Capacity", oito}, {"Speed", 3200}, {"ConfiguredClockSpeed", 2666}},
          {{"Capacity", oito}, {"Speed", 3200}, {"ConfiguredClockSpeed", 2666}}},
         {"Memória RAM", "XMP/DOCP/EXPO desligado"},
         "2 pente(s), 16 GB, rodando a 2666 MT/s",
         "Sua memória aguenta 3200 MT/s mas está rodando a 2666. Ative o perfil XMP (Intel) ou DOCP/EXPO (AMD) na "
         "BIOS: ganho grátis de FPS."},
        {"sem velocidades: 0 em tudo",
         {{{"Capacity", oito}, {"Speed", nullptr}, {"ConfiguredClockSpeed", nullptr}}, {{"Capacity", oito}}},
         {"Memória RAM"},
         "2 pente(s), 16 GB, rodando a 0 MT/s",
         ""},
        {"configurada zero conta a nominal; a menor vale",
         {{{"Capacity", oito}, {"Speed", 3600}, {"ConfiguredClockSpeed", 0}},
          {{"Capacity", oito}, {"Speed", 3200}, {"ConfiguredClockSpeed", 3000}}},
         {"Memória RAM", "XMP/DOCP/EXPO desligado"},
         "2 pente(s), 16 GB, rodando a 3000 MT/s",
         "Sua memória aguenta 3600 MT/s mas está rodando a 3000. Ative o perfil XMP (Intel) ou DOCP/EXPO (AMD) na "
         "BIOS: ganho grátis de FPS."},
        {"um pente de 6,5 GB: canal único, metade vai para o par",
         {{{"Capacity", 6.5 * GIB}, {"Speed", 2400}, {"ConfiguredClockSpeed", 2400}}},
         {"Memória RAM", "Memória em canal único"},
         "1 pente(s), 6 GB, rodando a 2400 MT/s",
         ""},
        {"consulta vazia: nada", Json::array(), {}, "", ""},
    };
    for (const auto& c : casos) {
        // Must come before itens_de(), which runs the query that reads it.
        pentes = c.pentes;
        const Json m = itens_de("Memória");
        std::vector<std::string> t;
        for (const auto& i : m) t.push_back(i["titulo"]);
        // Comparing the list of titles also catches an item too many, which the checks by index
        // below would not notice.
        EXPECT_EQ(t, c.titulos) << c.nome;
        if (!c.m1.empty()) {
            EXPECT_EQ(m[0], turbo::_item("Memória", "Memória RAM", "ok", c.m1)) << c.nome;
        }
        // The single-channel case also has a second item, but a different one, so its m2 is empty
        // and its text is checked after the loop.
        if (!c.m2.empty()) {
            EXPECT_EQ(m[1], turbo::_item("Memória", "XMP/DOCP/EXPO desligado", "ruim", c.m2)) << c.nome;
        }
    }
    // Index 4 is the case with a single module; a case inserted above it would have to change this
    // number.
    pentes = casos[4].pentes;
    const Json unico = item("Memória em canal único");
    EXPECT_EQ(unico["status"], "aviso");
    EXPECT_NE(unico["texto"].get<std::string>().find("dual channel"), std::string::npos);
}

// The limit is exactly 12 GiB, 12884901888 bytes, and is compared in bytes before rounding: one
// byte less brings the item, though its text still says 12 GB. The size comes from the system's
// total, not from the modules, which add up to 8 GB here and raise nothing while the total is 12
// GiB.
TEST_F(Checkup, PoucaMemoriaAbaixoDe12GiB) {
    pentes = {{{"Capacity", 4 * GIB}}, {{"Capacity", 4 * GIB}}};
    f.fakes.sistema.mem.total = 12884901888ull;
    EXPECT_TRUE(item("Pouca memória para jogos atuais").is_null());
    f.fakes.sistema.mem.total = 12884901887ull;
    EXPECT_EQ(item("Pouca memória para jogos atuais"),
              turbo::_item("Memória", "Pouca memória para jogos atuais", "aviso",
                           "12 GB. Hoje o ideal para jogar é 16 GB."));
    // The module query failing leaves this item alone.
    pentes = Json::array();
    f.fakes.sistema.mem.total = 8ull << 30;
    // A size of 1 shows that the empty query removed the module items and left just this one.
    const Json m = itens_de("Memória");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["texto"], "8 GB. Hoje o ideal para jogar é 16 GB.");
}

// The maximum is taken from modes with the current resolution: at 1920x1080 it is 144 Hz, and the
// 165 Hz of 2560x1440 does not count. One hertz of difference is accepted, so 143 is ok and 142 is
// ruim.
TEST_F(Checkup, TaxaDoMonitor) {
    f.fakes.sistema.telas = {{1920, 1080, 60}, {1920, 1080, 144}, {2560, 1440, 165}};
    f.fakes.sistema.tela_atual = plataforma::ModoTela{1920, 1080, 143};
    EXPECT_EQ(itens_de("Monitor"),
              Json::array({turbo::_item("Monitor", "Taxa de atualização", "ok",
                                        "1920x1080 a 143 Hz (o máximo do monitor).")}));
    f.fakes.sistema.tela_atual = plataforma::ModoTela{1920, 1080, 142};
    EXPECT_EQ(itens_de("Monitor"),
              Json::array({turbo::_item("Monitor", "Monitor de 144 Hz rodando a 142 Hz", "ruim",
                                        "Você está perdendo fluidez. Em Configurações > Sistema > Tela > Tela "
                                        "avançada, escolha 144 Hz.",
                                        "ms-settings:display", "Abrir configurações de tela")}));
    // Without a current mode there is nothing to compare, and the group ends up with no item at
    // all.
    f.fakes.sistema.tela_atual.reset();
    EXPECT_EQ(itens_de("Monitor"), Json::array());
}

TEST_F(Checkup, PlacasDeVideoEIdadeDoDriver) {
    struct Caso {
        Json placa;
        Json item;
    };
    const char* ATUALIZE = " Atualize para ter mais FPS e correções.";
    // Where cards that are not NVIDIA are sent for a driver; an old NVIDIA driver gets the action
    // "nvidia" instead.
    const char* OPCIONAIS = "ms-settings:windowsupdate-optionalupdates";
    // The last three cases show that a date that does not exist, one in another format and a
    // missing one leave out the age without losing the item. Null name and version fall back to a
    // generic title and an empty version.
    const std::vector<Caso> casos = {
        {{{"Name", "Microsoft Basic Display Adapter"}, {"DriverVersion", "10.0.1"}, {"Data", dias_atras(900)}},
         turbo::_item("Placa de vídeo", "Microsoft Basic Display Adapter", "ruim",
                      "Sem driver da placa de vídeo! Instale o driver oficial.", OPCIONAIS, "Procurar driver")},
        {{{"Name", "NVIDIA GeForce RTX 4060"}, {"DriverVersion", "32.0.15.6094"}, {"Data", dias_atras(59)}},
         turbo::_item("Placa de vídeo", "NVIDIA GeForce RTX 4060", "ok", "Driver 560.94.")},
        {{{"Name", "NVIDIA GeForce GTX 1060"}, {"DriverVersion", "31.0.15"}, {"Data", dias_atras(61)}},
         turbo::_item("Placa de vídeo", "NVIDIA GeForce GTX 1060", "ok", "Driver 31.0.15, de 2 meses atrás.")},
        {{{"Name", "NVIDIA GeForce RTX 3070"}, {"DriverVersion", "31.0.15.5222"}, {"Data", dias_atras(241)}},
         turbo::_item("Placa de vídeo", "NVIDIA GeForce RTX 3070", "aviso",
                      std::string("Driver 552.22, de 8 meses atrás.") + ATUALIZE, "nvidia", "Abrir NVIDIA App")},
        {{{"Name", "AMD Radeon RX 6600"}, {"DriverVersion", "31.0.21001.45002"}, {"Data", dias_atras(241)}},
         turbo::_item("Placa de vídeo", "AMD Radeon RX 6600", "aviso",
                      std::string("Driver 31.0.21001.45002, de 8 meses atrás.") + ATUALIZE, OPCIONAIS,
                      "Procurar driver")},
        {{{"Name", "Intel UHD 630"}, {"DriverVersion", "27.20"}, {"Data", dias_atras(239)}},
         turbo::_item("Placa de vídeo", "Intel UHD 630", "ok", "Driver 27.20, de 7 meses atrás.")},
        {{{"Name", nullptr}, {"DriverVersion", nullptr}, {"Data", "2025-02-30"}},
         turbo::_item("Placa de vídeo", "Placa de vídeo", "ok", "Driver .")},
        {{{"Name", "Intel Arc"}, {"DriverVersion", "1.2"}, {"Data", "02/03/2020"}},
         turbo::_item("Placa de vídeo", "Intel Arc", "ok", "Driver 1.2.")},
        {{{"Name", "Intel Arc"}, {"DriverVersion", "1.2"}},
         turbo::_item("Placa de vídeo", "Intel Arc", "ok", "Driver 1.2.")},
    };
    for (const auto& c : casos) {
        // One adapter at a time, so that item 0 of the group is its own. at() throws if the group
        // is empty, and other items of the group may come after it.
        placas = Json::array({c.placa});
        EXPECT_EQ(itens_de("Placa de vídeo").at(0), c.item) << c.placa.dump();
    }
    // One item per adapter, in the query's order.
    placas = Json::array();
    for (const auto& c : casos) placas.push_back(c.placa);
    Json esperado = Json::array();
    for (const auto& c : casos) esperado.push_back(c.item);
    // The group also holds the temperature and the GPU scheduling items, which are filtered out by
    // title so that the comparison covers the drivers alone.
    Json achados = Json::array();
    for (const auto& i : itens_de("Placa de vídeo"))
        if (i["titulo"] != "Temperatura da placa de vídeo" && i["titulo"] != "Agendamento de GPU por hardware")
            achados.push_back(i);
    EXPECT_EQ(achados, esperado);
}

// Up to 77 °C is ok, from 78 aviso and from 85 ruim. The two fields fail differently: unknown use
// is shown as "?" and the item stays, while an unknown temperature removes the item.
TEST_F(Checkup, TemperaturaDaPlaca) {
    struct Caso {
        const char* csv;
        const char* status;
        const char* texto;  // null: no item
    };
    const char* QUENTE = " Muito quente: limpe a poeira e melhore a ventilação.";
    const std::vector<Caso> casos = {
        {"30, 77, 1500, 1000, 6144, RTX", "ok", "77 °C agora, 30% de uso."},
        {"99, 78, 1500, 1000, 6144, RTX", "aviso", "78 °C agora, 99% de uso."},
        {"99, 85, 1500, 1000, 6144, RTX", "ruim", "85 °C agora, 99% de uso."},
        {"[N/A], 60, 1500, 1000, 6144, RTX", "ok", "60 °C agora, ?% de uso."},
        {"40, [N/A], 1500, 1000, 6144, RTX", nullptr, nullptr},
    };
    for (const auto& c : casos) {
        gpu(c.csv);
        const Json i = item("Temperatura da placa de vídeo");
        if (!c.texto) {
            EXPECT_TRUE(i.is_null()) << c.csv;
            continue;
        }
        // The advice about dust is expected for both bad statuses and not for ok, so the table
        // holds only the part that differs.
        const std::string texto = std::string(c.texto) + (std::string(c.status) == "ok" ? "" : QUENTE);
        EXPECT_EQ(i, turbo::_item("Placa de vídeo", "Temperatura da placa de vídeo", c.status, texto)) << c.csv;
    }
}

// The name decides, not the GUID: the same GUID gives three different statuses in the table.
// Saving is tested before performance, so "Economia com desempenho" is ruim. The name runs from
// the first opening parenthesis to the last closing one on that line, which keeps "Meu plano
// (alto)" whole and ignores the second line.
TEST_F(Checkup, PlanoDeEnergia) {
    struct Caso {
        std::string saida;  // as powercfg prints it, in code page 850
        std::string nome;
        const char* status;
    };
    const std::string GUID = "GUID do Esquema de Energia: 381b4222-f694-41f0-9685-ff5bb260df2e  ";
    // In code page 850 the byte b5 is "Á", so that case also checks the conversion to UTF-8 and
    // the comparison without regard to capitals.
    const std::vector<Caso> casos = {
        {GUID + "(Economia de energia)\n", "Economia de energia", "ruim"},
        {"Power Scheme GUID: a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)\n", "Power saver", "ruim"},
        {GUID + "(Equilibrado)\n", "Equilibrado", "info"},
        {GUID + "(Balanced)\n", "Balanced", "info"},
        {GUID + "(Alto desempenho)\n", "Alto desempenho", "ok"},
        {GUID + "(High performance)\n", "High performance", "ok"},
        {GUID + "(DESEMPENHO M\xb5XIMO)\n", "DESEMPENHO MÁXIMO", "ok"},
        {GUID + "(Ultimate Performance)\n", "Ultimate Performance", "ok"},
        {GUID + "(Economia com desempenho)\n", "Economia com desempenho", "ruim"},
        {GUID + "(Meu plano (alto))\n(outra linha)\n", "Meu plano (alto)", "ok"},
    };
    for (const auto& c : casos) {
        plano(c.saida);
        const std::string& nome = c.nome;
        // Only ok goes without advice and button; info has both, though it costs nothing in the
        // score.
        const Json esperado =
            std::string(c.status) == "ok"
                ? turbo::_item("Windows", "Plano de energia", "ok", nome + ".")
                : turbo::_item("Windows", "Plano de energia", c.status,
                               nome + ". Use Alto desempenho para jogar (o Modo Jogo troca sozinho).", "energia",
                               "Opções de energia");
        EXPECT_EQ(item("Plano de energia"), esperado) << c.saida;
    }
}

// Game mode has both of its values set to 1 and reads as on. The other two have nothing in the
// registry and count as off, with an "ajuste:" action that names the setting to switch on.
TEST_F(Checkup, AjustesDoCatalogoComBotaoDeLigar) {
    const char* GAMEBAR = "Software\\Microsoft\\GameBar";
    f.fakes.registro.gravar(Raiz::usuario_atual, GAMEBAR, "AutoGameModeEnabled", ValorRegistro::dword(1));
    f.fakes.registro.gravar(Raiz::usuario_atual, GAMEBAR, "AllowAutoGameMode", ValorRegistro::dword(1));
    const Json r = turbo::checkup();
    // Filtering one report, instead of calling item() three times, also checks the order: GPU
    // scheduling comes after the two Windows items although it belongs to the video card group.
    Json achados = Json::array();
    for (const auto& i : r["itens"])
        if (i["titulo"] == "Modo de Jogo do Windows sempre ligado" ||
            i["titulo"] == "Desligar gravação do Xbox em segundo plano" ||
            i["titulo"] == "Agendamento de GPU por hardware")
            achados.push_back(i);
    EXPECT_EQ(achados,
              Json::array({turbo::_item("Windows", "Modo de Jogo do Windows sempre ligado", "ok", "Ligado."),
                           turbo::_item("Windows", "Desligar gravação do Xbox em segundo plano", "aviso",
                                        "A gravação automática da Game Bar rouba FPS.", "ajuste:dvr", "Ligar"),
                           turbo::_item("Placa de vídeo", "Agendamento de GPU por hardware", "aviso",
                                        "A placa de vídeo organiza a própria fila: menos atraso em placas modernas.",
                                        "ajuste:hags", "Ligar")}));
}

// The title joins the name and the kind of disk, with "Disco" standing in for a missing name. A
// temperature of 0 is treated like a missing one and left out of the text. A health value without
// a translation is shown as it came, with status info, so it does not lower the score.
TEST_F(Checkup, DiscosParticoesESSD) {
    discos = {{{"nome", "Samsung 970"}, {"tipo", "SSD"}, {"barramento", "NVMe"}, {"saude", "Healthy"}, {"temperatura", 41}},
              {{"nome", "WD Blue"}, {"tipo", "HDD"}, {"barramento", "SATA"}, {"saude", "Warning"}, {"temperatura", 0}},
              {{"nome", "Velho"}, {"tipo", "HDD"}, {"barramento", "SATA"}, {"saude", "Unhealthy"}},
              {{"tipo", "Unspecified"}, {"barramento", "USB"}, {"saude", "Lost Communication"}}};
    const Json esperados = Json::array({
        turbo::_item("Discos", "Samsung 970 (SSD NVMe)", "ok", "Saúde: Saudável, 41 °C."),
        turbo::_item("Discos", "WD Blue (HD)", "aviso", "Saúde: Atenção."),
        turbo::_item("Discos", "Velho (HD)", "ruim", "Saúde: Com defeito."),
        turbo::_item("Discos", "Disco (Disco USB)", "info", "Saúde: Lost Communication."),
    });
    EXPECT_EQ(itens_de("Discos"), esperados);  // an SSD among them: no advice

    // Partitions by their use; only hard disks: the SSD advice after the rest.
    discos.erase(0);
    // A single fixed partition; its use comes from sistema.disco, which the loop changes.
    f.fakes.sistema.lista_particoes = {{"C:\\", "C:\\", "NTFS", "rw,fixed"}};
    struct Caso {
        double pct;
        const char* status;  // null: no item
    };
    // The limits are inclusive: 89.9 gives nothing, 90 is aviso and 95 is ruim.
    for (const Caso c : {Caso{89.9, nullptr}, Caso{90, "aviso"}, Caso{95, "ruim"}}) {
        // The free space of 2.5 GiB is a tie that rounds to the even 2, as the text below expects.
        f.fakes.sistema.disco = plataforma::UsoDisco{100ull << 30, 0, static_cast<std::uint64_t>(2.5 * GIB), c.pct};
        const Json d = itens_de("Discos");
        // Three disks and the SSD advice make 4, and a nearly full partition makes 5. It is an
        // ASSERT because d[3] and back() are read next.
        ASSERT_EQ(d.size(), c.status ? 5u : 4u) << c.pct;
        EXPECT_EQ(d.back(), turbo::_item("Discos", "Sem SSD", "aviso",
                                         "Instalar o Windows e os jogos num SSD é a maior melhoria de velocidade "
                                         "possível."));
        if (c.status) {
            EXPECT_EQ(d[3], turbo::_item("Discos", "Disco C:\\ quase cheio", c.status,
                                         "Só 2 GB livres. Disco cheio deixa o PC e os jogos lentos.", "limpeza",
                                         "Abrir Limpeza"))
                << c.pct;
        }
    }
    discos = Json::array();
    // Half full, so the partition gives no item and an empty group can only mean that the advice
    // was left out too.
    f.fakes.sistema.disco->percentual = 50;
    EXPECT_EQ(itens_de("Discos"), Json::array());  // no physical disks: no SSD advice
}

// The disk query answers and only the partition listing throws, yet the whole group is dropped,
// the healthy disk included. The uptime and start-up items come later in the report, so finding
// them shows that the check-up went on after the error.
TEST_F(Checkup, FalhaNosDiscosNaoDerrubaORelatorio) {
    discos = {{{"nome", "WD Blue"}, {"tipo", "HDD"}, {"barramento", "SATA"}, {"saude", "Healthy"}}};
    f.fakes.sistema.erro_particoes = plataforma::ErroSistema(5, "negado");
    // About 4.6 days, above the three-day limit, so that the uptime item has to appear.
    f.fakes.sistema.boot = hoje_meio_dia() - 400000;
    const Json r = turbo::checkup();
    EXPECT_NE(titulos_itens(r["itens"]).find("PC ligado há muitos dias"), std::string::npos);
    EXPECT_NE(titulos_itens(r["itens"]).find("Apps que abrem com o Windows"), std::string::npos);
    for (const auto& i : r["itens"]) EXPECT_NE(i["grupo"], "Discos");
}

// The limit is three days, 259200 seconds, and has to be exceeded: exactly that gives nothing, one
// second more gives the item. The text shows whole days, hence 3. This works to the second because
// the fake clock is set to the same noon the boot time is counted from.
TEST_F(Checkup, TempoLigadoEProgramasDoInicio) {
    f.fakes.sistema.boot = hoje_meio_dia() - 259200;
    EXPECT_TRUE(item("PC ligado há muitos dias").is_null());
    f.fakes.sistema.boot = hoje_meio_dia() - 259201;
    EXPECT_EQ(item("PC ligado há muitos dias"),
              turbo::_item("Windows", "PC ligado há muitos dias", "aviso",
                           "Ligado há 3 dias: reinicie para limpar a memória."));

    // Eight is the last count that passes; nine brings the warning and its button.
    inicio(8);
    EXPECT_EQ(item("Apps que abrem com o Windows"),
              turbo::_item("Windows", "Apps que abrem com o Windows", "ok", "8 ligados."));
    inicio(9);
    EXPECT_EQ(item("Apps que abrem com o Windows"),
              turbo::_item("Windows", "Apps que abrem com o Windows", "aviso", "9 ligados.", "inicio2", "Ver lista"));
    // A switched-off item does not count.
    f.fakes.registro.gravar(Raiz::usuario_atual, backend::APROV_RUN, "App0",
                            ValorRegistro::binario({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The nine entries are still in the RUN key, but App0 is now marked as off in APROV_RUN, so 9
    // - 1 = 8 are counted.
    EXPECT_EQ(item("Apps que abrem com o Windows")["texto"], "8 ligados.");

    // A start-up listing that fails leaves out its own item only.
    const fs::path pasta = f.appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    // Only the parent is created, as the next line puts a file where the Startup folder should be,
    // which makes the listing fail.
    fs::create_directories(pasta.parent_path());
    std::ofstream(pasta) << "não é pasta";
    // Confirms that the listing really throws, so that the missing item below is due to the
    // failure and not to an empty list.
    EXPECT_THROW(backend::inicializacao(), std::exception);
    EXPECT_TRUE(item("Apps que abrem com o Windows").is_null());
    EXPECT_FALSE(item("PC ligado há muitos dias").is_null());
}

// Sets up a PC that gets an item from each step, several of them bad, and compares the full list
// of titles. Any item added, removed or moved in the check-up changes this string and usually the
// score as well.
TEST_F(Checkup, OrdemDosGruposNoRelatorio) {
    // One slow module of 4 GB gives three items at once: the RAM itself, the XMP and the single
    // channel. The total on the next line adds the fourth of the group.
    pentes = {{{"Capacity", 4 * GIB}, {"Speed", 3200}, {"ConfiguredClockSpeed", 2400}}};
    f.fakes.sistema.mem.total = 4ull << 30;
    f.fakes.sistema.telas = {{1920, 1080, 144}};
    f.fakes.sistema.tela_atual = plataforma::ModoTela{1920, 1080, 60};
    placas = {{{"Name", "NVIDIA GeForce RTX 3070"}, {"DriverVersion", "31.0.15.5222"}, {"Data", dias_atras(10)}}};
    gpu("30, 50, 1500, 1000, 6144, RTX");
    plano("(Equilibrado)");
    discos = {{{"nome", "WD"}, {"tipo", "HDD"}, {"saude", "Healthy"}}};
    f.fakes.sistema.boot = hoje_meio_dia() - 5 * 86400;
    inicio(2);
    const Json r = turbo::checkup();
    EXPECT_EQ(titulos_itens(r["itens"]),
              "AMD Ryzen 5 5600 | Memória RAM | XMP/DOCP/EXPO desligado | Memória em canal único | "
              "Pouca memória para jogos atuais | Monitor de 144 Hz rodando a 60 Hz | NVIDIA GeForce RTX 3070 | "
              "Temperatura da placa de vídeo | Plano de energia | Modo de Jogo do Windows sempre ligado | "
              "Desligar gravação do Xbox em segundo plano | Agendamento de GPU por hardware | WD (HD) | Sem SSD | "
              "PC ligado há muitos dias | Apps que abrem com o Windows | ");
    // ok ×6 (processor, RAM, driver, temperature, disk, start-up list) and info ×1 (the plan)
    // weigh 7, aviso ×7 weigh 3.5, ruim ×2 (XMP, display) nothing: 10.5 / 16 is 65.625.
    EXPECT_EQ(r["nota"], 66);
}

TEST_F(Checkup, VerificacaoQueNaoRodouFicaNaoVerificadaEForaDaNota) {
    // A PC on which every check runs.
    const auto tudo_responde = [&] {
        falham.clear();
        // Without a configured speed the rated one counts, so no XMP item appears.
        pentes = {{{"Capacity", 8 * GIB}, {"Speed", 3200}}, {{"Capacity", 8 * GIB}, {"Speed", 3200}}};
        placas = {{{"Name", "AMD Radeon RX 6600"}, {"DriverVersion", "31.0.21001.45002"}, {"Data", dias_atras(10)}}};
        gpu("30, 50, 1500, 1000, 6144, RX");
        plano("GUID do Esquema de Energia: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (Alto desempenho)\n");
        f.fakes.sistema.telas = {{1920, 1080, 144}};
        f.fakes.sistema.tela_atual = plataforma::ModoTela{1920, 1080, 144};
        discos = {{{"nome", "Samsung 970"}, {"tipo", "SSD"}, {"barramento", "NVMe"}, {"saude", "Healthy"}}};
    };
    tudo_responde();
    // The starting point: with nothing broken the list is empty, so the one entry found in each
    // case below comes from what that case broke.
    EXPECT_EQ(turbo::checkup()["nao_verificado"], Json::array());

    struct Caso {
        const char* nome;
        // Called inside the loop, not when the table is built. It captures by reference and so
        // acts on the fixture itself, after tudo_responde() has restored it.
        std::function<void()> quebrar;
        Json pulado;
        const char* titulo_do_item;  // the item the check gives when it runs
    };
    const std::vector<Caso> casos = {
        {"consulta dos pentes falha", [&] { falham = {"Win32_PhysicalMemory"}; },
         pulado("Memória", "Pentes de memória", "O Windows não informou os pentes de memória."), "Memória RAM"},
        {"consulta dos pentes vazia", [&] { pentes = Json::array(); },
         pulado("Memória", "Pentes de memória", "O Windows não informou os pentes de memória."), "Memória RAM"},
        {"consulta das placas falha", [&] { falham = {"Win32_VideoController"}; },
         pulado("Placa de vídeo", "Driver da placa de vídeo", "O Windows não informou as placas de vídeo."),
         "AMD Radeon RX 6600"},
        {"tela sem modo", [&] { f.fakes.sistema.tela_atual.reset(); },
         pulado("Monitor", "Taxa de atualização", "Não consegui ler a taxa de atualização da tela."),
         "Taxa de atualização"},
        {"sem leitura da placa", [&] { gpu("40, [N/A], 1500, 1000, 6144, RX"); },
         pulado("Placa de vídeo", "Temperatura da placa de vídeo", SEM_TEMPERATURA), "Temperatura da placa de vídeo"},
        {"powercfg não inicia", [&] { f.fakes.executor.responder({"powercfg", "/getactivescheme"}, f.fakes.executor.padrao); },
         pulado("Windows", "Plano de energia", "O Windows não informou o plano de energia ativo."), "Plano de energia"},
        {"powercfg sem nome de plano", [&] { plano("Nenhum plano ativo.\n"); },
         pulado("Windows", "Plano de energia", "O Windows não informou o plano de energia ativo."), "Plano de energia"},
        {"consulta dos discos vazia", [&] { discos = Json::array(); },
         pulado("Discos", "Saúde dos discos", "O Windows não informou os discos físicos."), "Samsung 970 (SSD NVMe)"},
        {"lista de inicialização falha",
         [&] {
             // Same trick as in the start-up test: a file in place of the folder makes the listing
             // throw.
             const fs::path pasta = f.appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
             fs::create_directories(pasta.parent_path());
             std::ofstream(pasta) << "não é pasta";
         },
         pulado("Windows", "Apps que abrem com o Windows", "Não consegui ler os programas que abrem com o Windows."),
         "Apps que abrem com o Windows"},
    };
    for (const auto& c : casos) {
        // The order matters: restoring after breaking would undo the fault and leave nothing to
        // check.
        tudo_responde();
        c.quebrar();
        const Json r = turbo::checkup();
        // Comparing with an array of one also shows that a failed check does not drag others
        // along.
        EXPECT_EQ(r["nao_verificado"], Json::array({c.pulado})) << c.nome;
        // The check must not be reported twice, as unverified and as an item with a status.
        EXPECT_EQ(titulos_itens(r["itens"]).find(std::string(c.titulo_do_item) + " | "), std::string::npos) << c.nome;
        // A skipped check neither lowers nor raises the score, as the mean is taken over the items
        // that remain.
        EXPECT_EQ(r["nota"], turbo::nota_checkup(r["itens"])) << c.nome;
        // Needed after the start-up case, whose file would make the listing fail from then on. In
        // the other cases there is nothing to remove, and fs::remove just returns false.
        fs::remove(f.appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup");
    }
}

// The same fixture with the fakes told that the platform is not Windows. The PowerShell and
// powercfg answers stay registered, so a step that wrongly asked for them would get data and show
// up in the report.
class CheckupForaDoWindows : public Checkup {
protected:
    CheckupForaDoWindows() : Checkup(false) {}
};

// Fills in modules, a video card and a bad power plan on purpose: on Windows they would give
// items, and here they must be ignored. Three items remain, from the processor, the total memory
// and the uptime, which come from the system fake.
TEST_F(CheckupForaDoWindows, SoOsPassosQueNaoDependemDoWindows) {
    pentes = {{{"Capacity", 4 * GIB}}};
    placas = {{{"Name", "AMD"}}};
    plano("(Economia de energia)");
    f.fakes.sistema.cpu_nome = "Processador Linux";
    f.fakes.sistema.mem.total = 8ull << 30;
    f.fakes.sistema.boot = hoje_meio_dia() - 4 * 86400;
    const Json r = turbo::checkup();
    EXPECT_EQ(titulos_itens(r["itens"]), "Processador Linux | Pouca memória para jogos atuais | PC ligado há muitos dias | ");
    EXPECT_TRUE(scripts.empty());
    // Wider than the check above: no program of any kind was started, powercfg and nvidia-smi
    // included.
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
    // What only Windows can tell is said to be unchecked, not passed.
    const std::string SO = "Só dá para verificar no Windows.";
    // The order is part of the check. The settings from the catalogue, which give an item each on
    // Windows, are covered by a single entry here, and the temperature keeps its own reason
    // instead of the Windows one.
    const Json esperado = {
        pulado("Memória", "Pentes de memória", SO),
        pulado("Monitor", "Taxa de atualização", SO),
        pulado("Placa de vídeo", "Driver da placa de vídeo", SO),
        pulado("Placa de vídeo", "Temperatura da placa de vídeo", SEM_TEMPERATURA),
        pulado("Windows", "Plano de energia", SO),
        pulado("Windows", "Ajustes do Windows para jogos", SO),
        pulado("Discos", "Saúde dos discos", SO),
        pulado("Windows", "Apps que abrem com o Windows", SO),
    };
    EXPECT_EQ(r["nao_verificado"], esperado);
}

}  // namespace
