/*
 * Creates directories and files that only their owner may use, and sets the mode again on those
 * that already exist.
 */
#include "api/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvani::api {

namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

// Reads errno, so it must run before another call can change it.
std::string Why(const std::filesystem::path& p, const char* what) {
    return std::string("cannot ") + what + " " + p.string() + ": " + std::strerror(errno);
}

}  // namespace

bool MakePrivateDirectory(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    // chmod, not the mode of mkdir: the umask cannot widen or narrow it.
    if (::chmod(dir.c_str(), kDirMode) != 0) {
        error = Why(dir, "protect");
        return false;
    }
    return true;
}

bool MakePrivateFile(const std::filesystem::path& file, CreateIfMissing create,
                     std::string& error) {
    if (create == CreateIfMissing::Yes) {
        // There is no O_TRUNC, so the content of an existing file stays.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            error = Why(file, "create");
            return false;
        }
        ::close(fd);
    }
    if (::chmod(file.c_str(), kFileMode) != 0) {
        // With No, a file that does not exist counts as success, since there is nothing to
        // protect.
        if (errno == ENOENT && create == CreateIfMissing::No) return true;
        error = Why(file, "protect");
        return false;
    }
    return true;
}

int OpenPrivateForAppend(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) return -1;
    struct stat st {};
    // The mode given to open applies only to a file it creates, so one that was there before gets
    // its mode here, through the descriptor and before the caller writes to it.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != kFileMode) ::fchmod(fd, kFileMode);
    return fd;
}

}  // namespace korvani::api
