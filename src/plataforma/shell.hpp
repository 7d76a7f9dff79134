#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plataforma {

// Why no program can be started with the signed-in user's unelevated rights
// from a process that runs elevated.
enum class Impedimento {
    nenhum,
    // The desktop's shell, or with none the session's signed-in user, is
    // another account, or no program of this session runs unelevated as this
    // process's: it was elevated with another account's credentials.
    outra_conta,
    // The account's unelevated programs here are all sandboxed, in a job
    // (a program started under one would join it, and could end with it) or
    // closed to this process.
    sem_programa_livre,
    // The desktop's shell is not running or could not be read, nor the
    // session's signed-in user: nothing tells as whom, nor with what rights,
    // the desktop runs. So too when this process's own rights could not be
    // read: a plain start might hand them on.
    sem_desktop,
};

// A start with the user's unelevated rights, found before it is made.
class InicioSemElevacao {
public:
    virtual ~InicioSemElevacao() = default;

    virtual Impedimento impedimento() const = 0;

    // Starts a program as the desktop would for the signed-in user (its own
    // windows, neither waited for nor tracked), with the user's unelevated
    // rights, never this process's elevated ones. When the start under the
    // program chosen fails, one more is tried, under another one chosen
    // afresh where there was one to choose. Throws ErroSistema when it cannot
    // start, and when `impedimento` is not `nenhum`.
    virtual void iniciar(const std::vector<std::string>& argv) = 0;
};

// The Windows shell: default-action open, elevated start, the elevation check,
// and the two start-up niceties (taskbar identity, message box).
class Shell {
public:
    virtual ~Shell() = default;

    // Whether this process runs elevated; false whenever the check itself fails.
    virtual bool is_admin() = 0;

    // Opens a file, program, link or settings page with its default action.
    // Throws ErroSistema with the system's message when the shell refuses.
    virtual void abrir(const std::string& alvo) = 0;

    // Starts a program as a double-click would (its own windows, no output
    // captured, no time-out, neither waited for nor tracked): argv[0] with the
    // further arguments each passed as one, in `pasta` (this process's own
    // working folder when empty). Throws ErroSistema when it cannot start.
    virtual void iniciar(const std::vector<std::string>& argv, const std::string& pasta) = 0;

    // Prepares starts with the signed-in user's unelevated rights. Where this
    // process runs elevated, a program is started under one of the user's own
    // unelevated programs, whose rights it takes: that one is found now, and
    // is never one named in `exceto` (file names, any letter case), such as a
    // program about to be ended. Elevated on a token that is not split, a plain
    // start does only where the desktop runs so too. Elevated either way, only
    // where the desktop's shell runs as this process's account, as read now:
    // prepare before ending it. Where no shell runs, the user signed in to the
    // session must be this process's account, and then, on a token that is
    // not split, a plain start does. Not elevated, a plain start does; with
    // this process's rights unread, none.
    virtual std::unique_ptr<InicioSemElevacao> preparar_sem_elevacao(const std::vector<std::string>& exceto) = 0;

    // Starts a program elevated ("runas"). True when the shell accepted;
    // false when it refused (the user declined the prompt, for one).
    virtual bool executar_elevado(const std::string& arquivo, const std::string& parametros,
                                  const std::string& pasta) = 0;

    // Sets the process's taskbar identity; false when the system refused.
    virtual bool definir_identidade(const std::string& id) = 0;

    // A modal error box. False when no box could be shown.
    virtual bool mensagem_erro(const std::string& titulo, const std::string& texto) = 0;

    // Whether the file carries a valid code signature (Authenticode) whose
    // signer's name is exactly `editor`. False whenever it cannot be checked.
    virtual bool assinado_por(const std::string& arquivo, const std::string& editor) = 0;

    // Hands Windows a changed user setting at once (SystemParametersInfoW),
    // saved to the user's profile and announced to every window. `acao` is the
    // SPI action, `valor` its number and `dados`, when not empty, the array of
    // 32-bit integers it points at. What Windows answers is not looked at;
    // where there is no such thing, nothing happens.
    virtual void parametros_sistema(unsigned acao, unsigned valor, const std::vector<int>& dados) = 0;

    // Bytes held by the recycle bins of all drives; 0 when the system cannot
    // tell or has no recycle bin.
    virtual std::int64_t tamanho_lixeira() = 0;

    // Empties the recycle bins of all drives, with no confirmation, progress
    // window or sound. True when they are empty afterwards (already empty
    // included); false when the system refused or has no recycle bin.
    virtual bool esvaziar_lixeira() = 0;
};

}  // namespace plataforma
