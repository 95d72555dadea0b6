// Helpers of the online client's tests: a clock the tests move, a name resolver that knows our
// test hosts (and one that stalls until released), an observer that records, frame pumping.
#pragma once

#include "online/HostLookup.h"
#include "online/IOnlineGame.h"
#include "online/OVQorvexHttp.h"
#include "online/OVQorvexWebComponent.h"
#include "online/QXApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onlinetestsupport {

// Catches what the client prints while it lives. The client prints from more than one thread
// (a host lookup runs on its own, and may still print after its caller stopped), so the text
// is kept under a lock and read as a copy.
class PrintCatcher
{
public:
    PrintCatcher()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
        QX_DEBUG_SetSinkForTests(&PrintCatcher::Sink);
    }
    ~PrintCatcher() { QX_DEBUG_SetSinkForTests(nullptr); }
    PrintCatcher(const PrintCatcher&) = delete;
    PrintCatcher& operator=(const PrintCatcher&) = delete;

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::string& Store()
    {
        static std::string text;
        return text;
    }
    static void Sink(const char* text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store() += text;
    }
};

inline std::atomic<uint32_t> g_now{1000000};
inline uint32_t Now() { return g_now.load(); }

inline std::atomic<int> g_lookups{0};
inline std::mutex g_stallMutex;
inline std::condition_variable g_stallCv;
inline bool g_stallReleased = true;

// "stall.test" blocks until ReleaseStall; "*.test", "localhost" and dotted loopback names resolve
// to 127.0.0.1; anything else is unknown.
inline bool Resolve(const char* name, uint8_t address[4])
{
    ++g_lookups;
    const std::string n = name;
    if (n == "stall.test") {
        std::unique_lock<std::mutex> lock(g_stallMutex);
        g_stallCv.wait(lock, [] { return g_stallReleased; });
        return false;
    }
    const bool known = n == "localhost" || n == "127.0.0.1" ||
                       (n.size() > 5 && n.compare(n.size() - 5, 5, ".test") == 0);
    if (!known)
        return false;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(address, loopback, 4);
    return true;
}

inline void HoldStall()
{
    std::lock_guard<std::mutex> lock(g_stallMutex);
    g_stallReleased = false;
}

inline void ReleaseStall()
{
    {
        std::lock_guard<std::mutex> lock(g_stallMutex);
        g_stallReleased = true;
    }
    g_stallCv.notify_all();
}

// Installs the clock, the resolver and the port seam for one test, and a scratch folder that
// stands for the game's data and save folders.
class OnlineEnvironment : public IOnlineGame
{
public:
    explicit OnlineEnvironment(int webPort)
    {
        QX_API_SetTimeSourceForTests(Now);
        HostLookup::SetResolverForTests(Resolve);
        HostLookup::ClearCache();
        OVQorvexHttp::SetPortForTests(webPort);
        m_folder = std::filesystem::current_path() / ("online_" + std::to_string(++s_count));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_keyFolder = std::filesystem::current_path() / ("online_keys_" + std::to_string(s_count));
        std::filesystem::remove_all(m_keyFolder);
        OnlineGame::Install(this);
    }
    ~OnlineEnvironment()
    {
        OnlineGame::Install(nullptr);
        OVQorvexHttp::SetPortForTests(0);
        QX_API_SetTimeSourceForTests(nullptr);
    }
    std::string GetDataFolder() const override { return m_folder.string(); }
    std::string GetSaveFolder() const override { return m_folder.string(); }
    // Beside the save folder, never in it.
    std::string GetKeyFolder() const override { return m_keyFolder.string(); }
    std::filesystem::path KeyFolder() const { return m_keyFolder; }
    std::string GetVersion() const override { return "1.0.2"; }
    std::filesystem::path Folder() const { return m_folder; }

    // The game's progression as the leaderboard leaves it.
    int32_t GetMaxLevelXp() const override { return maxXp; }
    void SetProgression(int32_t xp, int32_t evolve) override { totalXp = xp; evolveCount = evolve; }
    void SetTotalXp(int32_t xp) override { totalXp = xp; }
    void GrantAchievementBonus(int id) override { grantedAchievement = id; }
    int32_t maxXp = 0;
    int32_t totalXp = -1;
    int32_t evolveCount = -1;
    int grantedAchievement = -1;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_keyFolder;
    static inline int s_count = 0;
};

// Calls step once per frame until done() holds; a frame waits at most 1 ms for the network (the
// clock of the client stays where the test put it). False only after maxFrames frames and half a
// minute of real time: the threads of the servers and lookups it waits for may be slow to run on
// a loaded machine, so a count of frames alone is no proof that the state never comes.
inline bool Pump(const std::function<void()>& step, const std::function<bool()>& done, int maxFrames = 5000)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int frame = 0;; ++frame) {
        step();
        if (done())
            return true;
        if (frame >= maxFrames && std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// Calls step for a number of frames, half a millisecond apart.
inline void Frames(const std::function<void()>& step, int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

struct SEvent
{
    std::string kind;  // "network", "timeout", "success", "failure"
    int fid = 0;
    int value = 0;     // error code, or body length
    std::string body;
};

class RecordingObserver : public OVQorvexObserver
{
public:
    void OnNetworkError() override { events.push_back({"network", 0, 0, ""}); }
    void OnRequestTimeout(int fid) override { events.push_back({"timeout", fid, 0, ""}); }
    void OnRequestSuccess(int fid, const char* body, int length) override
    {
        events.push_back({"success", fid, length, body ? std::string(body, size_t(length)) : ""});
    }
    void OnRequestFailure(int fid, int error) override { events.push_back({"failure", fid, error, ""}); }
    std::vector<SEvent> events;
};

} // namespace onlinetestsupport

#include "online/OVQorvexSereverConfig.h"
#include "online/OVQorvexSocket.h"
#include "tools/onlineserver/lib/TestCertificate.h"
#include "tools/onlineserver/lib/WebTestServer.h"

#include <fstream>

namespace onlinetestsupport {

// Our web test server, the test environment pointing at it, and a configuration fetched from it:
// the state in which the service clients begin.
class ConfiguredService
{
public:
    // The configuration is asked in plain HTTP, as of the machine the client runs on; the service
    // names its address "https://svc.test/...", which the same server answers with TLS on a
    // second port, with a certificate for svc.test that the test made and the client trusts,
    // since a password goes to an "https" address only. A plain service (secure false) names
    // "http://svc.test/..." and has no TLS port.
    explicit ConfiguredService(bool secure = true) : port(server.Start()), env(port)
    {
        OVQorvexSereverConfig::ResetForTests();
        onlinetest::STestCertificate certificate;
        if (secure && onlinetest::MakeTestCertificate("svc.test", certificate)) {
            securePort = server.StartSecure(certificate.certificatePem, certificate.keyPem);
            const std::filesystem::path trusted = env.Folder() / "service-authority.pem";
            std::ofstream(trusted, std::ios::binary) << certificate.certificatePem;
            CAndroidSocket::SetTrustedCertificatesForTests(trusted.c_str());
            OVQorvexHttp::SetPortForTests(port, securePort);
        }
        server.SetConfig({{"QorvexURL", secure ? "https://svc.test/qx/service.php" : "http://svc.test/qx/service.php"},
                          {"type", "2"},
                          {"QXPHPVerNo", "7"},
                          {"QorvexMPURL", "http://lobby.test:9000/"}});
        std::ofstream(env.Folder() / "oconf.bar", std::ios::binary) << "OGI: 4711\r\nServiceHosts: svc.test lobby.test\r\n";
        OVQorvexSereverConfig config("1.0.2");
        int status = 0;
        config.SendGetServerConfig(status);
        Pump([&] { config.Update(); }, [&] { return !config.IsBusy(); });
        configured = OVQorvexSereverConfig::IsLoaded() && (!secure || securePort > 0);
    }
    ~ConfiguredService()
    {
        CAndroidSocket::SetTrustedCertificatesForTests(nullptr);
        OVQorvexSereverConfig::ResetForTests();
    }

    // Runs a client's frames until its request has ended.
    static bool Run(OVQorvexWebComponent& client)
    {
        return Pump([&] { client.Update(); }, [&] { return !client.IsBusy(); });
    }
    // The decoded text of the last request the server saw.
    std::string LastRequest() const
    {
        const auto all = server.Requests();
        return all.empty() ? std::string() : all.back().text;
    }

    onlinetest::WebTestServer server;
    int port;
    OnlineEnvironment env;
    int securePort = -1;  // the service's TLS port (secure), else -1
    bool configured = false;
};

} // namespace onlinetestsupport
