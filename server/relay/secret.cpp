/*
 * Hands the caller the secret kept at a path, making it when the path is new. An exclusive create
 * decides which process writes; the loser polls ReadFirstLine for up to a second (20 tries, 50 ms
 * apart). Failures while making it remove the half-made file, so a later start can create it
 * again.
 */
#include "relay/secret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace korvani::relay {

namespace {

std::optional<std::string> ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace

SecretResult LoadOrCreateSecret(const std::string& path) {
    // O_EXCL makes check and creation one step: of two processes starting together, just one gets
    // a descriptor, the other EEXIST.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            return {std::nullopt, "cannot create " + path + ": " + std::strerror(errno)};
        // The other service may be writing it right now: give it a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (auto line = ReadFirstLine(path)) return {line, ""};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {std::nullopt, path + " holds no secret"};
    }
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled`.
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(path.c_str());
            return {std::nullopt, "no random bytes"};
        }
        filled += static_cast<std::size_t>(got);
    }
    static const char* kHex = "0123456789abcdef";
    std::string secret;
    // High half first: byte 0xaf becomes "af", and 32 bytes become 64 digits.
    for (unsigned char b : bytes) {
        secret += kHex[b >> 4];
        secret += kHex[b & 15];
    }
    std::string line = secret + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return {std::nullopt, "cannot write " + path};
    }
    return {secret, ""};
}

}  // namespace korvani::relay
