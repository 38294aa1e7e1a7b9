#pragma once
// The schema, as numbered steps. A step once released never changes; a change is a new step at
// the end. Every statement runs unchanged on SQLite and PostgreSQL.
#include <string>
#include <vector>

namespace korvani::api {

const std::vector<std::vector<std::string>>& Migrations();

}  // namespace korvani::api
