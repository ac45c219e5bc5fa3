#include "admin/visits.h"

namespace admin {

gamefiles::Status PrintWho(std::ostream& out, Form, const Patience&) {
  out << "Nobody is playing now.\n";
  return gamefiles::Status::Ok();
}

gamefiles::Status PrintStats(std::ostream& out, Form, const Patience&) {
  out << "No visits logged yet.\n";
  return gamefiles::Status::Ok();
}

}  // namespace admin
