/*
 * Checks what the engine keeps on disk: plain preferences, protected preferences, single key-value
 * files and a few device facts. A restart is played by destroying the engine, which saves changed
 * preferences, and building another over the same data folder; files are tampered with between
 * those two steps. Save and WriteFileAtomically return a value that is true on failure, so
 * EXPECT_FALSE and ASSERT_FALSE around them mean success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/store.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

class EngineStoreTest : public EngineTest {};

TEST_F(EngineStoreTest, ValuesSurviveARestartAndAbsentKeysReadEmpty) {
    PlayerPrefs::SetString("Name", "Asha");
    PlayerPrefs::SetInt("SoundOn", 1);
    PlayerPrefs::SetFloat("Volume", 0.5);
    EXPECT_EQ(PlayerPrefs::GetString("Missing"), "");
    EXPECT_EQ(PlayerPrefs::GetInt("Missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Name"), 0);  // another type reads as absent
    E().RunFrame();                             // saved at the end of a frame that changed it
    PlayerPrefs::DeleteKey("Volume");
    // The old engine must be gone before the next is made: in a plain assignment MakeEngine would
    // run first and load the files before the shutdown save had written the delete.
    engine_.reset();
    engine_ = MakeEngine();
    EXPECT_EQ(PlayerPrefs::GetString("Name"), "Asha");
    EXPECT_EQ(PlayerPrefs::GetInt("SoundOn"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Volume"));  // the delete was saved on shutdown
}

TEST_F(EngineStoreTest, UnchangedStoresAreNotRewritten) {
    E().RunFrames(2);
    // Frame end, pause and shutdown are gone through in turn; with no key set, none of them may
    // create a file.
    Application::RaisePause(true);
    engine_.reset();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "prefs.json"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "protected.bin"));
    engine_ = MakeEngine();
}

TEST_F(EngineStoreTest, CrashDuringWriteLeavesTheOldFile) {
    const std::string path = (dir_ / "crash.json").string();
    {
        KeyValueStore store(path);
        store.SetString("Login", "old-record");
        ASSERT_FALSE(store.Save());
        store.SetString("Login", std::string(4000, 'n'));
        store.InjectWriteFault(WriteFault{100});
        EXPECT_TRUE(store.Save());  // "crashed"
        // The store stays dirty after a failed write, so the unsaved value is still due for a
        // later Save.
        EXPECT_TRUE(store.Dirty());
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp"));  // half-written temp file left behind
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.GetString("Login"), "old-record");
    // The leftover temp file must not get in the way of the next save.
    reopened.SetString("Login", "new-record");
    ASSERT_FALSE(reopened.Save());
    EXPECT_EQ(KeyValueStore(path).GetString("Login"), "new-record");
}

TEST_F(EngineStoreTest, CorruptFileStartsEmptyWithoutCrashing) {
    const std::string path = (dir_ / "bad.json").string();
    ASSERT_FALSE(WriteFileAtomically(path, "{not json"));
    KeyValueStore store(path);
    EXPECT_EQ(store.Size(), 0u);
}

TEST_F(EngineStoreTest, ProtectedStoreKeepsNoPlainTextAndKeyApart) {
    const std::string secret = "hunter2-very-secret";
    ProtectedPrefs::SetString("LoginData", "{\"password\":\"" + secret + "\"}");
    ProtectedPrefs::Save();
    const std::string data_path = (dir_ / "protected.bin").string();
    auto first = ReadWholeFile(data_path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->find(secret), std::string::npos);
    EXPECT_EQ(first->find("password"), std::string::npos);

    const std::string key_path = dir_.string() + "-keys/store.key";
    struct stat st {};
    ASSERT_EQ(::stat(key_path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode; 0600 leaves reading and writing to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_FALSE(std::filesystem::path(key_path).parent_path() == dir_);

    // A fresh nonce per write: same content, different bytes.
    ProtectedPrefs::SetString("LoginData", "{\"password\":\"" + secret + "\"}");
    ProtectedPrefs::Save();
    EXPECT_NE(*ReadWholeFile(data_path), *first);

    engine_.reset();
    engine_ = MakeEngine();
    EXPECT_EQ(ProtectedPrefs::GetString("LoginData"), "{\"password\":\"" + secret + "\"}");

    // A tampered file reads as empty.
    engine_.reset();
    // With the engine already shut down, nothing writes the file again after the byte is changed.
    // XOR with a nonzero value always alters the byte.
    std::string bytes = *ReadWholeFile(data_path);
    bytes[bytes.size() - 3] ^= 0x5A;
    ASSERT_FALSE(WriteFileAtomically(data_path, bytes));
    engine_ = MakeEngine();
    EXPECT_FALSE(ProtectedPrefs::HasKey("LoginData"));

    // A damaged key is kept aside (not silently overwritten) and a new one is made.
    engine_.reset();
    // Five bytes stand where 32 are expected, so the key counts as damaged.
    ASSERT_FALSE(WriteFileAtomically(key_path, "short", 0600));
    engine_ = MakeEngine();
    EXPECT_TRUE(E().Protected().KeyReady());
    EXPECT_EQ(*ReadWholeFile(key_path + ".damaged"), "short");
    EXPECT_EQ(ReadWholeFile(key_path)->size(), 32u);
}

TEST_F(EngineStoreTest, DeviceFactsAndCache) {
    const std::string id = Application::DeviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(Application::Platform(), "Linux");
    EXPECT_EQ(Application::Version(), "2.1");
    EXPECT_EQ(Application::InternetReachability(), NetworkReachability::kReachableViaLocalArea);
    Application::SetInternetReachability(NetworkReachability::kNotReachable);
    EXPECT_EQ(Application::InternetReachability(), NetworkReachability::kNotReachable);
    const std::string cache = Application::TemporaryCachePath();
    // A file is put in first, or the emptiness check below would prove nothing.
    ASSERT_FALSE(WriteFileAtomically(cache + "/pic.png", "png"));
    Application::ClearTemporaryCache();
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    engine_.reset();
    engine_ = MakeEngine();
    EXPECT_EQ(Application::DeviceUniqueIdentifier(), id);  // kept across runs

    std::vector<bool> notices;
    Application::PauseChanged().Add([&](bool p) { notices.push_back(p); });
    Application::RaisePause(true);
    // Repeating the current state is no change, so three calls give two notices.
    Application::RaisePause(true);
    Application::RaisePause(false);
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace korvani::engine
