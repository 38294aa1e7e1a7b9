// The shared secret of the internal hop: one line in a file readable by the user only. The first
// of the relay and the backend to start creates it with 32 random bytes in hex.
#pragma once

#include <optional>
#include <string>

namespace korvani::relay {

struct SecretResult {
    std::optional<std::string> secret;
    std::string error;  // why there is none
};

SecretResult LoadOrCreateSecret(const std::string& path);

}  // namespace korvani::relay
