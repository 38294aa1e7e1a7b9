#pragma once
// The data directory holds live sign-up codes, temporary passwords and the database: it and
// those files are owner-only (0700 directories, 0600 files) whatever the process's umask, and
// older installations are tightened when the server starts.
#include <filesystem>
#include <string>

namespace korvani::api {

// Creates dir (with any missing parents) and sets it to 0700.
bool MakePrivateDirectory(const std::filesystem::path& dir, std::string& error);
// Sets an existing file to 0600; creates it empty with that mode when create is set.
enum class CreateIfMissing { No, Yes };
bool MakePrivateFile(const std::filesystem::path& file, CreateIfMissing create, std::string& error);
// Opens a file for appending, created 0600 (and set to 0600 if it was not). -1 on failure.
int OpenPrivateForAppend(const std::filesystem::path& file);

}  // namespace korvani::api
