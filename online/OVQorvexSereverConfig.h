// OVQorvexSereverConfig: where the online services are. Reads "oconf.bar" in the data folder
// (the game id, an optional service URL), asks the configuration service (fid 1) for the game's
// configuration, keeps it as one process-wide map, saves it to "serverConfig.sav" in the save
// folder and falls back to that file when the service cannot be reached. Every web client takes
// its URL, service version and game id from here. Main thread only.
#pragma once

#include "online/OVQorvexWebComponent.h"

#include <map>
#include <string>
#include <vector>

struct GameDate
{
    int32_t year = 0;  // years since 1900
    int32_t day = 0;   // day of the year, 0..365
};

class OVQorvexSereverConfig : public OVQorvexWebComponent
{
public:
    static constexpr int ConfigFid = 1;
    // Keys and values of both files and of the reply are cut to this many characters.
    static constexpr size_t MaxField = 255;

    explicit OVQorvexSereverConfig(const char* version);

    // 0 with status -1 without game id or version; 1 with status 1 when already complete; 1
    // with status 0 when the request went out.
    int SendGetServerConfig(int& status);
    void OnUpdateSuccess(int fid) override;
    void OnUpdateFailure(int fid) override;
    // Reads "oconf.bar"; 0 when it is missing.
    int LoadConfig() override;
    // Writes "serverConfig.sav" whole or not at all; 0 when it cannot.
    int SaveServerConfig();
    int loadConfigFromLocal();
    bool isOutOfDate(int days) const;
    static void GetCurTimeDate(GameDate* date);

    static const std::string& GetValue(const char* key);
    static const std::string& GetGameMinVersion() { return GetValue("min"); }
    static const std::string& GetGameLatestVersion() { return GetValue("latest"); }
    static const std::string& GetChatRoomDomain() { return GetValue("ChatRoomDomain"); }
    static const std::string& GetChatDomain() { return GetValue("ChatDomain"); }
    static const std::string& GetChatServer() { return GetValue("ChatServer"); }
    static const std::string& GetwebURLType() { return GetValue("type"); }
    static const std::string& GetPhpVer() { return GetValue("QXPHPVerNo"); }
    static const std::string& GetQorvexMPURL() { return GetValue("QorvexMPURL"); }
    static const std::string& GetQorvexDWURL() { return GetValue("QorvexDWURL"); }
    static const std::string& GetQorvexURL() { return GetValue("QorvexURL"); }
    static uint32_t GetOgi() { return m_webConfig_ogi; }
    static const char* GetGameVersion() { return s_GameVersion; }
    static bool IsLoaded() { return s_isLoadConfig; }
    static bool IsComplete();
    // A value may be kept when it holds no control character, and, for a URL, no space.
    static bool IsAcceptableValue(const std::string& key, const std::string& value);
    // The configuration travels in plain HTTP, so an address it names (a key with "URL") is
    // kept only on a host the game was set up with: the configuration's own host, the host of
    // the service address pinned in "oconf.bar", and the hosts "oconf.bar" lists under
    // "ServiceHosts" (separated by spaces). A changed answer cannot send the password elsewhere.
    static bool IsHeldAddress(const std::string& key, const std::string& value);
    // The host of an address ("scheme://host:port/path" or "host:port"), in lower case.
    static std::string HostOfAddress(const std::string& address);
    // Back to the state of a process that never configured (tests).
    static void ResetForTests();

    const GameDate& GetSavedDate() const { return m_savedDate; }

protected:
    void OnExchangeTimeout(int fid) override;
    void OnExchangeError() override;

private:
    static void Insert(const std::string& key, const std::string& value);
    // Splits text into "key: value" lines up to the first empty one.
    template <class F> static void ForEachLine(const std::string& text, F&& apply);
    static bool ReadFile(const std::string& path, std::string& text);

    GameDate m_savedDate;
    GameDate m_currentDate;

    static uint32_t m_webConfig_ogi;
    static char s_GameVersion[50];
    static std::map<std::string, std::string> s_urlMap;
    static bool s_isLoadConfig;
    static bool m_isConfigured;
    static std::string m_ocnf_http_url;
    static std::vector<std::string> s_serviceHosts;
};
