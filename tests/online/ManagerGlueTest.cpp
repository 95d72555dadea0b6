// The manager and the live glue against our web service: configuration, then login (with the
// user state), the lobby address with the friend list, failures turned into messages, and the
// saved profile.
#include "OnlineTestSupport.h"

#include "online/COVLive.h"
#include "online/OnlineKeys.h"
#include "online/QorvexManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <vector>

using namespace onlinetestsupport;

namespace {

// Runs the manager as the game would, by calling Update once a frame, against a web server run by
// the tests. The manager first fetches the configuration, and its live object is null until that
// is done, so the online tests wait for it before they set a name and log in. Results show in the
// live object's sub-state, which leaves WAITING for DONE or ERROR, and in what the server has
// recorded. The profile tests need no frames: they save and load directly and inspect the files on
// disk.
class ManagerGlue : public ::testing::Test
{
protected:
    ManagerGlue()
    {
        service.server.AddUser("neo", "s3cret", 12);
        service.server.SetLobbyAddress("lobby.test:9100");
        OVQorvexSereverConfig::ResetForTests();  // the manager asks for itself
    }

    // Hides the free function Frames of the support header inside these tests. This one stops as
    // soon as done() holds and returns false if it does not in time.
    bool Frames(QorvexManager& manager, const std::function<bool()>& done)
    {
        return Pump([&] { manager.Update(); }, done);
    }

    ConfiguredService service;
};

TEST_F(ManagerGlue, ConfiguresThenLogsInAndSetsTheUserState)
{
    QorvexManager manager;
    EXPECT_FALSE(manager.IsAvailable());
    // The live object appears once the configuration has arrived, and from then on the manager
    // holds no configuration client, as the null below shows.
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    EXPECT_TRUE(manager.IsAvailable());
    EXPECT_EQ(nullptr, manager.GetServerConfig());

    COVLive& live = *manager.GetLive();
    EXPECT_EQ(1, live.GetLiveState());
    live.SetUserName("neo");
    live.SetPassword("s3cret");
    live.IsHandleEventLogin();
    EXPECT_EQ(ONLINE_SUB_WAITING, live.GetSubState());
    // Waits for any end of the login, not for DONE alone, so a refused login fails the next check
    // at once instead of using up the whole time of the pump.
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    EXPECT_EQ(ONLINE_SUB_DONE, live.GetSubState());
    EXPECT_EQ("12", live.GetUserID());
    EXPECT_EQ(12, live.GetUserNumber()) << "the lobby skin is made with it";
    // The server already has the user's state when DONE is seen, so the wait covers that request
    // as well as the login. The server's 3 and the manager's 1 are separate values.
    EXPECT_EQ(3, service.server.UserState(12));
    EXPECT_EQ(1, manager.GetCurrentUserState());
}

TEST_F(ManagerGlue, LobbyConnectFetchesTheAddressAndPacksTwentyFriends)
{
    for (int i = 0; i < 25; ++i) {
        service.server.AddUser("friend" + std::to_string(i), "x", 100 + i);
        service.server.AddFriend(12, 100 + i);
    }
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    live.SetUserName("neo");
    live.SetPassword("s3cret");
    live.IsHandleEventLogin();
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    live.StartLobbyConnect();
    EXPECT_EQ(2, live.GetLiveState());
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() == ONLINE_SUB_DONE; }));
    EXPECT_EQ("socket://lobby.test:9100", live.GetLobbyAddress());
    const _FRIEND_LIST& list = live.GetFriendList();
    // The list itself keeps all 25 friends; the limit of 20 applies to the packed form. Its size
    // is 40 + 70 + 80 = 190 bytes.
    EXPECT_EQ(25, list.count);
    EXPECT_EQ(25, list.stored);
    // 20 names: 10 of "friendN" (7 bytes) and 10 of "friendNN" (8 bytes), each after 2 bytes.
    EXPECT_EQ(size_t(20 * 2 + 10 * 7 + 10 * 8), list.packed.size());
    // Each name follows its length in two bytes, high byte first: 0 and 7, then the "f" of
    // "friend0".
    EXPECT_EQ(0, list.packed[0]);
    EXPECT_EQ(7, list.packed[1]);
    EXPECT_EQ('f', list.packed[2]);
}

TEST_F(ManagerGlue, FailuresBecomeMessages)
{
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    live.SetUserName("neo");
    live.SetPassword("wrong");
    live.IsHandleEventLogin();
    ASSERT_TRUE(Frames(manager, [&] { return live.GetSubState() != ONLINE_SUB_WAITING; }));
    EXPECT_EQ(ONLINE_SUB_ERROR, live.GetSubState());
    EXPECT_STREQ("Login Live Failed", live.ShowErrorMSG());

    service.server.SetBehaviour(onlinetest::EReplyBehaviour::Stall);
    live.IsHandleEventLogin();
    Pump([&] { manager.Update(); }, [&] { return service.server.RequestCount() >= 3; });
    // Moves the client's clock past the time limit, so a single Update reports the time-out
    // without any real waiting.
    g_now += 18001;
    manager.Update();
    EXPECT_EQ(ONLINE_SUB_ERROR, live.GetSubState());
    EXPECT_STREQ("Request Time Out", live.ShowErrorMSG());
}

// The live object cuts both values before they are sent: the 20 letters end at "o", the 15th, and
// the 16-character password loses its "f".
TEST_F(ManagerGlue, NamesAreKeptToFifteenCharacters)
{
    QorvexManager manager;
    ASSERT_TRUE(Frames(manager, [&] { return manager.GetLive() != nullptr; }));
    COVLive& live = *manager.GetLive();
    live.SetUserName("abcdefghijklmnopqrst");
    live.SetPassword("0123456789abcdef");
    live.IsHandleEventLogin();
    // Pumps the login client directly and not the manager, so the last request the server saw is
    // the login.
    ConfiguredService::Run(*live.GetLogin());
    EXPECT_NE(std::string::npos, service.LastRequest().find("|u|abcdefghijklmno|p|0123456789abcde|"));
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The profile is 64 bytes, 32 for the name and 32 for the password. The 40-character name is cut
// to 32 and fills its half with no room for a closing zero, so loading has to stop at 32. The
// 15-character limit of the live object does not apply here.
TEST_F(ManagerGlue, TheProfileKeepsThePasswordOnlyWhenRemembered)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    {
        QorvexManager manager;
        manager.SetUserName("a-rather-long-user-name-of-40-characters");
        manager.SetPassword("s3cret");
        ASSERT_EQ(1, manager.SaveProfile());
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_EQ(64u, bytes.size());
        EXPECT_EQ('a', bytes[0]);
        for (size_t i = 32; i < 64; ++i)
            EXPECT_EQ(0, bytes[i]) << i;  // not remembered: no password
        struct stat st {};
        ASSERT_EQ(0, ::stat(file.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777u);

        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
        const std::vector<uint8_t> hidden = ReadBytes(file);
        ASSERT_EQ(64u, hidden.size());
        const std::string text(hidden.begin(), hidden.end());
        EXPECT_EQ(std::string::npos, text.find("s3cret"));  // not in the clear
    }
    // A new manager, so the values it returns come from the file and not from memory.
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("a-rather-long-user-name-of-40-ch", again.GetUserName());
    EXPECT_EQ("s3cret", again.GetPassword());
    EXPECT_TRUE(again.GetRememberMe());

    std::ofstream(file, std::ios::binary) << "short";
    // A file of the wrong size still returns 1, but as an empty profile that replaces the name and
    // the remember flag loaded above. A 1 therefore does not mean that a profile was read.
    EXPECT_EQ(1, again.LoadProfile());
    EXPECT_EQ("", again.GetUserName());
    EXPECT_FALSE(again.GetRememberMe());
}

// The password field as profiles hid it before each install had a secret: XOR with the bytes
// of a 32-bit LCG seeded with the built-in seed.
void HideWithBuiltInSeed(uint8_t* field)
{
    // XOR undoes itself, so the same call hides a plain field and uncovers a hidden one.
    uint32_t state = OnlineKeys::ProfilePasswordSeed;
    for (size_t i = 0; i < 32; ++i) {
        // The state steps before its first use, so the first byte comes from the second state. The
        // unsigned product wraps at 32 bits, which the sequence relies on.
        state = state * 1664525u + 1013904223u;
        field[i] ^= uint8_t(state >> 24);
    }
}

// The one key file of the key folder (empty when there is none).
std::filesystem::path KeyFile(const OnlineEnvironment& env)
{
    // With an error code, a missing folder gives an empty loop instead of an exception. That is
    // the state at the start of a test, because the environment removes the key folder and does
    // not create it.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(env.KeyFolder(), error))
        return entry.path();
    return {};
}

TEST_F(ManagerGlue, TheSaveFolderAloneTellsNothingOfTheRememberedPassword)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    {
        QorvexManager manager;
        manager.SetUserName("neo");
        manager.SetPassword("s3cret");
        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
    }
    // The install's secret: 16 bytes in the key folder, outside the save folder, the owner's
    // only; the save folder holds the profile and no key.
    const std::filesystem::path key = KeyFile(service.env);
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(16u, ReadBytes(key).size());
    struct stat st {};
    ASSERT_EQ(0, ::stat(key.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    ASSERT_EQ(0, ::stat(service.env.KeyFolder().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_FALSE(std::filesystem::exists(service.env.Folder() / "profile.key"));
    const std::vector<uint8_t> secret = ReadBytes(key);
    for (const auto& entry : std::filesystem::directory_iterator(service.env.Folder())) {
        if (!entry.is_regular_file())
            continue;
        const std::vector<uint8_t> bytes = ReadBytes(entry.path());
        // Searches for the 16 bytes anywhere in the file, so the secret would also be found inside
        // the profile or the configuration.
        EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end())) << entry.path();
    }
    // The keystream of the program's built-in seed no longer reads the password.
    std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(64u, bytes.size());
    HideWithBuiltInSeed(bytes.data() + 32);
    // Seven bytes are compared, the six letters and the zero after them.
    EXPECT_NE(0, std::memcmp(bytes.data() + 32, "s3cret", 7));
    {
        QorvexManager manager;
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("s3cret", manager.GetPassword());
    }
    // Another install's secret (the save folder copied elsewhere) reads no password.
    const std::vector<uint8_t> otherKey(16, 0x5A);
    // The temporary stream closes at the end of the statement, so the new secret is on disk before
    // the next manager loads.
    std::ofstream(key, std::ios::binary).write(reinterpret_cast<const char*>(otherKey.data()), 16);
    {
        QorvexManager manager;
        // Loading succeeds with the wrong secret too: the name is not hidden and reads as before,
        // and just the password comes out different.
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("neo", manager.GetUserName());
        EXPECT_NE("s3cret", manager.GetPassword());
    }
}

TEST_F(ManagerGlue, AProfileFromBeforeTheSecretKeepsItsPasswordAndIsWrittenWithTheSecret)
{
    const std::filesystem::path file = service.env.Folder() / "profile.sav";
    std::vector<uint8_t> old(64, 0);
    std::memcpy(old.data(), "trinity", 7);
    std::memcpy(old.data() + 32, "hunter2", 7);
    // Hides the whole 32-byte half, including the zeros after "hunter2", as loading needs those
    // zeros back to find the end of the password.
    HideWithBuiltInSeed(old.data() + 32);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 64);
    // With no key file present, the built-in seed is what can read this password.
    ASSERT_TRUE(KeyFile(service.env).empty());

    QorvexManager manager;
    ASSERT_EQ(1, manager.LoadProfile());
    EXPECT_EQ("trinity", manager.GetUserName());
    EXPECT_EQ("hunter2", manager.GetPassword());
    // The file holds a name and a password and no separate flag, so the remember setting follows
    // from the filled password half.
    EXPECT_TRUE(manager.GetRememberMe());
    ASSERT_EQ(1, manager.SaveProfile());
    EXPECT_FALSE(KeyFile(service.env).empty());
    // The name and password are unchanged, so the difference shows that the password was hidden
    // anew with the secret just made.
    EXPECT_NE(old, ReadBytes(file));
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("hunter2", again.GetPassword());
}

// A secret an install before kept beside the profile still reads its password, and moves to the
// key folder at the next save.
TEST_F(ManagerGlue, ASecretBesideTheProfileMovesToTheKeyFolder)
{
    const std::filesystem::path beside = service.env.Folder() / "profile.key";
    {
        QorvexManager manager;
        manager.SetUserName("morpheus");
        manager.SetPassword("red pill");
        manager.SetRememberMe(true);
        ASSERT_EQ(1, manager.SaveProfile());
    }
    // As an install before left it: the secret beside the profile, none in the key folder.
    std::filesystem::rename(KeyFile(service.env), beside);
    const std::vector<uint8_t> secret = ReadBytes(beside);
    {
        QorvexManager manager;
        ASSERT_EQ(1, manager.LoadProfile());
        EXPECT_EQ("red pill", manager.GetPassword());
        // Nothing is set before this save, so the password and the remember setting it writes are
        // those just loaded with the old secret.
        ASSERT_EQ(1, manager.SaveProfile());
    }
    EXPECT_FALSE(std::filesystem::exists(beside));
    // The same 16 bytes must arrive in the key folder. The secret is moved, not replaced by a new
    // one.
    EXPECT_EQ(secret, ReadBytes(KeyFile(service.env)));
    QorvexManager again;
    ASSERT_EQ(1, again.LoadProfile());
    EXPECT_EQ("red pill", again.GetPassword());
}

} // namespace
