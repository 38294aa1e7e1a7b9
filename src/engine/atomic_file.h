#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvani::engine {

// For crash tests: makes a write stop after `fail_after_bytes` bytes of the temporary file, as
// if the process died there (nothing is renamed, the temporary file is left behind).
struct WriteFault {
    std::size_t fail_after_bytes = 0;
};

// Replaces `path` with `bytes` so that a crash at any point leaves either the old or the new
// content: write "<path>.tmp", fsync it, rename over `path`, fsync the folder. `mode` is the
// new file's permission bits. Returns an error text on failure.
std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes,
                                               unsigned mode = 0644,
                                               const WriteFault* fault = nullptr);
// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Creates the folder and its parents; `mode` for the folders made here.
bool MakeDirectories(const std::string& path, unsigned mode = 0755);

}  // namespace korvani::engine
