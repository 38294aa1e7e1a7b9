#pragma once
// Shared secrets kept in files readable by their owner only (the internal hop's secret, the
// payment signing key). The first process to need a missing file creates it atomically, so the
// relay and the backend starting together agree on one value.
#include <filesystem>
#include <optional>
#include <string>

#include "api/environment.h"

namespace korvani::api {

std::optional<std::string> LoadOrCreateSecret(const std::filesystem::path& file,
                                              RandomSource& random, std::string& error);

}  // namespace korvani::api
