#pragma once

namespace plataforma {

class Executor;
class Registro;
class Shell;
class Ambiente;
class Relogio;
class Sistema;
class HospedeJanelas;
class Http;
class Rede;
class Cofre;
class Icones;

// The facilities that the services reach the operating system through.
// `registro` is null where the system has no registry.
struct Plataforma {
    bool windows = false;
    Executor* executor = nullptr;
    Registro* registro = nullptr;
    Shell* shell = nullptr;
    Ambiente* ambiente = nullptr;
    Relogio* relogio = nullptr;
    Sistema* sistema = nullptr;
    HospedeJanelas* janelas = nullptr;
    Http* http = nullptr;
    Rede* rede = nullptr;
    Cofre* cofre = nullptr;
    Icones* icones = nullptr;
};

// The facilities in force: the native ones unless a test installed others.
const Plataforma& atual();

// The native facilities of this build (Linux or Win32), made on first use.
const Plataforma& nativa();

// Replaces the facilities in force. Meant for tests, before any service runs.
void instalar(const Plataforma& p);

}  // namespace plataforma
