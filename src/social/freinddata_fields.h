#pragma once

#include <string>

namespace korvani::social {

// One row of the friends popup. Its statics say whether the next private table the player
// creates is a challenge to a friend, and to whom: set by a row's challenge button, read by the
// private-table dialog when it creates the table, cleared whenever a row is created.
class FreinddataFields {
  public:
    static inline bool FbFreindChallengeActive = false;
    static inline std::string IdOfFreindToWhomChallenged;
};

}  // namespace korvani::social
