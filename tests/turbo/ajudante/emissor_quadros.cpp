// Stands in for the frame-time tool: checks its command line, then streams a
// CSV header and frame lines as a game running at 62.5 FPS would, and stays
// alive until it is ended.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    const char* esperados[] = {"--output_stdout", "--stop_existing_session", "--session_name", "KorvanaFPS",
                               "--no_console_stats"};
    bool certos = argc == 6;
    for (int i = 1; certos && i < argc; ++i) certos = std::strcmp(argv[i], esperados[i - 1]) == 0;
    std::printf("Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,MsBetweenPresents\n");
    std::printf("\xff\xfe lixo que nao decodifica,1,2\n");
    for (int i = 0; i < 40; ++i) {
        std::printf("%s,1234,0x1,DXGI,0,0,16.000\n", certos ? "jogo.exe" : "argumentos-errados.exe");
        std::printf("dwm.exe,88,0x2,Other,0,0,6.944\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
