// The sysop's changes to the teams: a team deleted (its record becomes the
// placeholder a new team is founded in, its members teamless), renamed, or
// given a new password. A team is named by its record number or its name.
#pragma once

#include <cstddef>
#include <string>

#include "admin/patience.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/status.h"

namespace admin {

struct TeamResult {
  std::size_t record = 0;
  std::string name;      // as stored before the change, without trailing blanks
  int members = 0;       // members of a deleted team
  std::string password;  // a new password, as stored
};

gamefiles::Status DeleteTeam(const std::string& team, const Patience& patience, TeamResult& result);
gamefiles::Status RenameTeam(const std::string& team, const std::string& newName, const Patience& patience,
                             TeamResult& result);
// An empty `password` draws one of six letters and digits.
gamefiles::Status SetTeamPassword(const std::string& team, const std::string& password,
                                  gamefiles::RandomSource& random, const Patience& patience, TeamResult& result);

}  // namespace admin
