// Who plays now (from the visit records the game keeps while a visit runs)
// and how the game goes (from the visit log). Neither says anything of the
// solution.
#pragma once

#include <ostream>

#include "admin/patience.h"
#include "admin/reports.h"
#include "gamefiles/status.h"

namespace admin {

gamefiles::Status PrintWho(std::ostream& out, Form form, const Patience& patience);
gamefiles::Status PrintStats(std::ostream& out, Form form, const Patience& patience);

}  // namespace admin
