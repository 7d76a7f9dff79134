#pragma once
// The program's start-up, from the check of its indispensable components to
// the end of the window loop.
#include <iosfwd>

namespace korvana {

// Runs the whole program on the platform in force and gives its exit code:
// 0 once every window has closed; 1 when a component is missing (after the
// notice) or an error escaped (written to `erros` and shown in a message
// box). `saida` takes the notice when no message box can be shown.
int iniciar_programa(std::ostream& saida, std::ostream& erros);

}  // namespace korvana
