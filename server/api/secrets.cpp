/*
 * Creates the secret file exclusively and then reads it back, the creator included, so that
 * processes starting together end up with the same value.
 */
#include "api/secrets.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace korvani::api {

std::optional<std::string> LoadOrCreateSecret(const std::filesystem::path& file,
                                              RandomSource& random, std::string& error) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // O_EXCL makes the open fail when the file exists, so an existing secret is not overwritten
    // and the code goes straight to reading.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        const std::string secret = random.Hex(32) + "\n";
        const bool ok =
            ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
        ::close(fd);
        if (!ok) {
            error = "cannot write " + file.string();
            return std::nullopt;
        }
    }
    // Another process may have created it a moment ago: wait briefly for its content.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            // A file just created gives no line yet and is read again, up to 50 times 20 ms apart,
            // about one second.
            if (line.size() >= 16) return line;
        }
        ::usleep(20000);
    }
    error = "secret file " + file.string() + " is missing or too short";
    return std::nullopt;
}

}  // namespace korvani::api
