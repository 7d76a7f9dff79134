// The scan for real, inside a network namespace of the test's own: a veth
// pair whose ends hold three addresses of 10.77.0.0/24. Nothing can leave it.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "antilag/aparelhos.hpp"
#include "apoio/porta.hpp"

TEST(AparelhosNamespace, VarreduraDeVerdadeNumaRedeIsolada) {
    if (geteuid() != 0) GTEST_SKIP() << "precisa de root para criar um namespace de rede";
    if (!std::filesystem::exists("/usr/bin/ping")) GTEST_SKIP() << "sem /usr/bin/ping (iputils-ping)";
    const std::set<std::string> esperados{"10.77.0.1", "10.77.0.5", "10.77.0.9"};
    auto online = [](const Json& r) {
        std::set<std::string> ips;
        for (const auto& a : r["aparelhos"])
            if (a["online"] == true) ips.insert(a["ip"]);
        return ips;
    };
    std::vector<Json> varreduras;
    std::string pulo;
    // Namespaces belong to threads: this one, its children and the threads it starts.
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            pulo = "unshare(CLONE_NEWNET) recusado";
            return;
        }
        const char* passos[] = {
            "ip link set lo up",
            "ip link add kv0 type veth peer name kv1",
            "ip addr add 10.77.0.1/24 dev kv0",
            "ip addr add 10.77.0.5/24 dev kv1",
            "ip addr add 10.77.0.9/24 dev kv1",
            "ip link set kv0 up",
            "ip link set kv1 up",
        };
        for (const char* p : passos) {
            if (std::system((std::string(p) + " 2>/dev/null").c_str()) != 0) {
                pulo = std::string("falhou: ") + p;
                return;
            }
        }
        // Each ping of the sweep waits 400 ms: on a busy machine a reply can
        // be read too late and its device missed. No scan finds more than is
        // there, and one of three finds all of it.
        for (int i = 0; i < 3 && (varreduras.empty() || online(varreduras.back()) != esperados); ++i)
            varreduras.push_back(antilag::aparelhos_na_rede());
    }).join();
    // The name lookups that the sweep gave up on end before the next test.
    EXPECT_TRUE(apoio::sem_fundo()) << "buscas de nomes ainda rodando";
    if (!pulo.empty()) GTEST_SKIP() << pulo;
    for (const Json& r : varreduras) {
        ASSERT_EQ(r["ok"], true) << r.dump();
        EXPECT_EQ(r["rede"], "10.77.0.0/24");
        const auto achados = online(r);
        EXPECT_TRUE(std::includes(esperados.begin(), esperados.end(), achados.begin(), achados.end())) << r.dump();
        int estes = 0;
        for (const auto& a : r["aparelhos"]) estes += a["este"] == true;
        EXPECT_EQ(estes, 1);
    }
    ASSERT_FALSE(varreduras.empty());
    EXPECT_EQ(online(varreduras.back()), esperados);
}
#endif
