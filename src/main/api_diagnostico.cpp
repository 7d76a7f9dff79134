// Bridge methods of the PC check-up and the post-install program lists: each
// forwards to its service and returns what it gives.
#include "main/api.hpp"
#include "turbo/checkup.hpp"
#include "turbo/pos_instalacao.hpp"

namespace korvana {

Json Api::checkup() { return turbo::checkup(); }

Json Api::pos_lista() { return turbo::pos_lista(); }

bool Api::pos_instalar(const Json& ids) { return turbo::pos_instalar(ids); }

}  // namespace korvana
