// Preferences over the engine's real stores: what reaches the files on disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/engine_preference_store.h"
#include "backend/new_user_profile.h"
#include "backend/preferences.h"
#include "engine/device.h"
#include "records/constants.h"

namespace korvani {
namespace {

namespace fs = std::filesystem;
using records::Text;

// Reads in binary mode, so the search sees the bytes as they lie on disk. A file that can't be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The folder's name holds the process id and the test's name, so tests running at the same time
// don't share files.
class StoredFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("korvani_prefs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Also covers a test body left early by a failed ASSERT, which would leave Preferences
        // pointing at stores that are already destroyed.
        Preferences::Install(nullptr, nullptr);
        fs::remove_all(dir_);
    }

    fs::path dir_;
};

// Plays two runs of the program. The inner block stores and saves, then its end destroys the
// stores; the second half opens the same paths with new objects, so what it reads can only come
// from the files.
TEST_F(StoredFilesTest, NoPasswordInClearTextAndRecordsSurviveARestart) {
    const std::string password = "Pa55-word-XYZ";
    const fs::path plain_path = dir_ / "prefs.json";
    const fs::path protected_path = dir_ / "protected.bin";
    // The key lies under dir_ too, so the walk over all files below covers it.
    const fs::path key_path = dir_ / "keys" / "prefs.key";
    {
        engine::KeyValueStore plain(plain_path.string());
        engine::ProtectedStore protected_store(protected_path.string(), key_path.string());
        // Stops here when there is no key, since the protected file could not be checked in a
        // useful way without one.
        ASSERT_TRUE(protected_store.KeyReady());
        EnginePreferenceStore plain_adapter(plain);
        EnginePreferenceStore protected_adapter(protected_store);
        Preferences::Install(&plain_adapter, &protected_adapter);

        Preferences::UserProfile profile;
        profile.userId = "42";
        profile.userName = "asha";
        profile.Password = password;
        profile.DepositBal = 10;
        Preferences::SetUserProfile(profile);
        Preferences::LoginInfo login;
        login.UserName = "9876543210";
        login.Password = password;
        login.loginType = records::ModelSocialProfile::LoginType::Login;
        Preferences::SetLoginInfo(login);
        // Brings the password in by a third way, the server's CurrentPassword, after the profile
        // and the login record.
        Preferences::SetUpdateUserProfile(*records::Read<Preferences::UpdatePlayerProfile>(
            R"({"CurrentPassword":")" + password + R"(","CurrentGold":"1250.5","DepositBal":10})"));
        Preferences::SetTokenColor(2);
        // Save returns an optional error, so no value means success.
        ASSERT_FALSE(plain.Save().has_value());
        ASSERT_FALSE(protected_store.Save().has_value());
        // The stores end with this block, so Preferences has to let go of them first.
        Preferences::Install(nullptr, nullptr);
    }

    std::string plain_bytes = ReadFile(plain_path);
    std::string protected_bytes = ReadFile(protected_path);
    // A search in an empty string finds nothing, so the checks below would pass on files that were
    // never written.
    ASSERT_FALSE(plain_bytes.empty());
    ASSERT_FALSE(protected_bytes.empty());
    EXPECT_EQ(plain_bytes.find(password), std::string::npos);
    EXPECT_EQ(protected_bytes.find(password), std::string::npos);
    // The protected file must hide the names of its keys as well as their values.
    EXPECT_EQ(protected_bytes.find("login_info"), std::string::npos);
    // The plain file keeps its key names readable, which shows that a text search like the ones
    // above can find something.
    EXPECT_NE(plain_bytes.find("tokenColor"), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFile(entry.path()).find(password), std::string::npos) << entry.path();
    }

    // The next start reads both records back.
    engine::KeyValueStore plain(plain_path.string());
    // Needs the same key file as the first run to read the protected records.
    engine::ProtectedStore protected_store(protected_path.string(), key_path.string());
    EnginePreferenceStore plain_adapter(plain);
    EnginePreferenceStore protected_adapter(protected_store);
    Preferences::Install(&plain_adapter, &protected_adapter);
    auto login = Preferences::GetLoginInfo();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->Password, password);
    auto profile = Preferences::GetProfile();
    ASSERT_TRUE(profile.has_value());
    // The 1250.5 came from the update, so the merged profile was saved and not just the first one.
    EXPECT_EQ(profile->currentGold, 1250.5);
    EXPECT_EQ(profile->Password, password);
    EXPECT_EQ(Preferences::GetTokenColor(), 2);
}

// Uses the stores the engine itself owns, where the test above built its own, and a profile filled
// from the device.
TEST_F(StoredFilesTest, EngineStoresBackAGuestProfileWithDeviceFacts) {
    engine::EngineConfig config;
    config.data_dir = (dir_ / "data").string();
    // Both folders lie under dir_, so TearDown removes the keys along with the data.
    config.key_dir = (dir_ / "keys").string();
    engine::Engine engine(std::move(config));
    InstallEnginePreferences(engine);
    records::Constants::User_Type = "Guest";
    Preferences::SetString(PrefKeys::kDiviceToken, "push-token");

    auto p = NewDeviceUserProfile();
    EXPECT_EQ(p.registerType, "Guest");
    EXPECT_EQ(p.deviceId, engine::Application::DeviceUniqueIdentifier());
    EXPECT_EQ(p.deviceType, engine::Application::Platform());
    EXPECT_EQ(p.devicetoken, "push-token");
    EXPECT_EQ(p.latitude, "");
    // "yyyy/MM/dd HH:mm:ss", as the backend reads it.
    EXPECT_EQ(p.createDate.size(), 19u);
    // The year fills positions 0 to 3, so the first slash is at 4. Parsing alone wouldn't prove
    // that the separator is a slash.
    EXPECT_EQ(p.createDate.str()[4], '/');
    EXPECT_TRUE(records::DateTime::Parse(p.createDate.str()).has_value()) << p.createDate;

    Preferences::SetUserProfile(p);
    EXPECT_TRUE(engine.Protected().HasKey(PrefKeys::kUserProfile));
    EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::kUserProfile));
    // User_Type is static and would otherwise stay "Guest" for later tests.
    records::Constants::Reset();
    // The engine's stores go away with it.
    Preferences::Install(nullptr, nullptr);
}

}  // namespace
}  // namespace korvani
