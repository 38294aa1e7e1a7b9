/*
 * Replaces files as a whole, reads them as a whole and creates folder chains. A write goes to a
 * temporary neighbour first and reaches the real name only through the final rename, so the order
 * write, sync, rename, sync folder is what keeps the old content intact until the new one is
 * complete. Failures come back as values, not exceptions, from the write.
 */
#include "engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvani::engine {
namespace {

// Reads errno, so it has to run before any other call that could change it; the error paths below
// build the text before they close the descriptor.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// One write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the
// remaining 6. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes,
                                               unsigned mode, const WriteFault* fault) {
    // Same folder as the target, so the rename stays within one file system. A leftover from an
    // earlier crash is truncated by the open.
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return ErrnoText("cannot create", tmp);
    // The mode given to open is filtered by the umask; make it exact for key files.
    ::fchmod(fd, mode);
    std::size_t n = bytes.size();
    // With 100 bytes, a fault at 40 writes 40 and a fault at 500 writes all 100; both still end as
    // a simulated crash.
    if (fault) n = std::min(n, fault->fail_after_bytes);
    if (!WriteAll(fd, bytes.data(), n)) {
        const std::string err = ErrnoText("cannot write", tmp);
        ::close(fd);
        return err;
    }
    if (fault) {
        // Simulated crash: the temporary file stays half written, the real one untouched.
        ::close(fd);
        return "simulated crash after " + std::to_string(n) + " bytes";
    }
    // Synced before the rename, otherwise the new name could reach the disk ahead of its content.
    if (::fsync(fd) != 0) {
        const std::string err = ErrnoText("cannot sync", tmp);
        ::close(fd);
        return err;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return ErrnoText("cannot rename", tmp);
    // A bare file name has no parent path, so the current folder is synced instead.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return std::nullopt;
}

// An empty file gives an empty string, which differs from nothing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool MakeDirectories(const std::string& path, unsigned mode) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (std::filesystem::is_directory(p, ec)) return true;
    // Create level by level so every folder made here gets `mode`.
    std::filesystem::path built;
    for (const auto& part : p) {
        built /= part;
        if (built.empty() || std::filesystem::is_directory(built, ec)) continue;
        // EEXIST is tolerated because someone else may create the folder between the check and
        // this call; the last line confirms that the result is a folder.
        if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(p, ec);
}

}  // namespace korvani::engine
