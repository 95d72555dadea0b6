/*
 * Obtains the service settings as a map of keys and values, from the web service or, when that
 * can't be reached, from a cache saved earlier. LoadConfig runs first and reads the game's own
 * file, which gives the id for the request, an optional pinned service address and the permitted
 * hosts. SendGetServerConfig then asks the service, and OnUpdateSuccess passes the answer through
 * Insert, which checks each value, and saves a complete map. The map and its loaded flag are
 * static, so one successful load serves every object and later calls send nothing.
 */
#include "online/OVQorvexSereverConfig.h"

#include "online/IOnlineGame.h"
#include "online/OnlineKeys.h"
#include "online/QXApi.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

uint32_t OVQorvexSereverConfig::m_webConfig_ogi = 0;
char OVQorvexSereverConfig::s_GameVersion[50] = {};
std::map<std::string, std::string> OVQorvexSereverConfig::s_urlMap;
// Set once the map holds the required keys, from the service or the cache; m_isConfigured follows
// only the "configured" key of a service answer.
bool OVQorvexSereverConfig::s_isLoadConfig = false;
bool OVQorvexSereverConfig::m_isConfigured = false;
// Empty means that no address is pinned.
std::string OVQorvexSereverConfig::m_ocnf_http_url;
std::vector<std::string> OVQorvexSereverConfig::s_serviceHosts;

namespace {

// GetValue returns a reference, so its "not found" answer needs a string that outlives the call.
const std::string s_emptyUrl;
const char* const LocalConfigName = "oconf.bar";
const char* const CacheName = "serverConfig.sav";
// Neither file is ever this large; a larger one is not read.
const std::streamoff MaxConfigFile = 64 * 1024;

std::string Cut(std::string text)
{
    if (text.size() > OVQorvexSereverConfig::MaxField)
        text.resize(OVQorvexSereverConfig::MaxField);
    return text;
}

// Strips leading spaces only: tabs and trailing spaces stay part of the text.
std::string TrimLeft(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

OVQorvexSereverConfig::OVQorvexSereverConfig(const char* version)
{
    // Cuts a longer version to 49 characters and turns null into an empty one, which
    // SendGetServerConfig refuses.
    std::snprintf(s_GameVersion, sizeof(s_GameVersion), "%s", version ? version : "");
    GetCurTimeDate(&m_currentDate);
    LoadConfig();
    CreateHttp();
}

void OVQorvexSereverConfig::ResetForTests()
{
    // The statics outlive the objects; without this a new object would start with the previous
    // one's map and loaded flag.
    m_webConfig_ogi = 0;
    s_GameVersion[0] = 0;
    s_urlMap.clear();
    s_isLoadConfig = false;
    m_isConfigured = false;
    m_ocnf_http_url.clear();
    s_serviceHosts.clear();
}

// A null or unknown key gives an empty string. That can't be mistaken for a stored value, since
// Insert keeps no empty ones.
const std::string& OVQorvexSereverConfig::GetValue(const char* key)
{
    const auto at = s_urlMap.find(key ? key : "");
    return at == s_urlMap.end() ? s_emptyUrl : at->second;
}

bool OVQorvexSereverConfig::IsComplete()
{
    return s_urlMap.count("QorvexURL") && s_urlMap.count("type") && s_urlMap.count("QXPHPVerNo");
}

bool OVQorvexSereverConfig::IsAcceptableValue(const std::string& key, const std::string& value)
{
    // These values end up in request lines and Host headers: a line break or a space there
    // would let the configuration write headers of its own.
    const bool isUrl = key.find("URL") != std::string::npos;
    // Spaces are refused only under keys containing "URL": "a b" passes for "type" but not for
    // "QorvexURL". Bytes of 0x80 and above pass.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F || (isUrl && c == ' '))
            return false;
    return true;
}

// Reduces an address to its bare host in lower case: "Shop:80/a" gives "shop". The scheme may be
// missing.
std::string OVQorvexSereverConfig::HostOfAddress(const std::string& address)
{
    const size_t scheme = address.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    // The path and query are cut off before the '@' test, so an '@' further along the address
    // doesn't count.
    const size_t end = address.find_first_of("/?#", start);
    const std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A user part ("name@host") is no host the game was set up with, whatever it names.
    if (authority.find('@') != std::string::npos)
        return std::string();
    std::string host = authority.substr(0, authority.find(':'));
    // Both sides of the comparison in IsHeldAddress come through here, so upper and lower case
    // don't matter. The cast is needed because tolower doesn't accept negative values.
    for (char& c : host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// Checks only keys containing "URL"; others pass. The host must equal the configuration host, the
// pinned address's host or a ServiceHosts entry exactly, so a subdomain of a listed host is
// refused.
bool OVQorvexSereverConfig::IsHeldAddress(const std::string& key, const std::string& value)
{
    if (key.find("URL") == std::string::npos)
        return true;
    const std::string host = HostOfAddress(value);
    // Must come before the loop: a ServiceHosts entry with a user part is stored as an empty
    // string and would match an empty host.
    if (host.empty())
        return false;
    if (host == HostOfAddress(OnlineKeys::ConfigHost) ||
        (!m_ocnf_http_url.empty() && host == HostOfAddress(m_ocnf_http_url)))
        return true;
    for (const std::string& held : s_serviceHosts)
        if (host == held)
            return true;
    return false;
}

// The common gate to the map for the service's answer, its error reply and the cache. A refused
// value is dropped and the caller isn't told.
void OVQorvexSereverConfig::Insert(const std::string& key, const std::string& value)
{
    if (key.empty() || value.empty())
        return;
    if (!IsAcceptableValue(key, value)) {
        QX_DEBUG_OUT("[OVQorvexSereverConfig] value of %s not kept\n", key.c_str());
        return;
    }
    if (!IsHeldAddress(key, value)) {
        QX_DEBUG_OUT("[OVQorvexSereverConfig] %s names a host the game was not set up with, not kept\n", key.c_str());
        return;
    }
    s_urlMap.emplace(key, value);  // an existing entry stays: the first value wins
}

bool OVQorvexSereverConfig::ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Checked before the text is sized, so the limit also bounds the memory taken. A negative size
    // means the position couldn't be read.
    if (size < 0 || size > MaxConfigFile)
        return false;
    in.seekg(0);
    text.assign(size_t(size), '\0');
    in.read(&text[0], size);
    return bool(in) || in.gcount() == size;
}

// Calls apply once per "key: value" line, accepting both "\n" and "\r\n" endings.
template <class F> void OVQorvexSereverConfig::ForEachLine(const std::string& text, F&& apply)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            return;  // the first empty line ends the file
        // Only the first colon splits, so an address keeps its own colons. A line without one
        // becomes a key with an empty value.
        const size_t colon = line.find(':');
        const std::string key = TrimLeft(line.substr(0, colon));
        const std::string value = colon == std::string::npos ? std::string() : TrimLeft(line.substr(colon + 1));
        apply(Cut(key), Cut(value));
    }
}

// Returns 1 when the local file was read, whatever it contained, and 0 when it wasn't. The request
// address is set before that, so it doesn't depend on the file.
int OVQorvexSereverConfig::LoadConfig()
{
    m_url = std::string("http://") + OnlineKeys::ConfigHost + OnlineKeys::ConfigPath;
    SplitUrl(m_url, m_host, m_path);
    // Emptied first, or a second load would add the same hosts again.
    s_serviceHosts.clear();
    std::string text;
    if (!ReadFile(OnlineGame::DataFolder() + "/" + LocalConfigName, text)) {
        QX_DEBUG_OUT("[OVQorvexSereverConfig] load config - %s not found \n", LocalConfigName);
        return 0;
    }
    ForEachLine(text, [this](const std::string& key, const std::string& value) {
        if (key == "OGI") {
            // Text that isn't a number gives 0, which SendGetServerConfig treats as no id.
            m_webConfig_ogi = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
            m_ogi = m_webConfig_ogi;
        } else if (key == "QorvexURL") {
            // A pin with unacceptable characters is dropped, which leaves the address unpinned.
            m_ocnf_http_url = IsAcceptableValue(key, value) ? value : std::string();
        } else if (key == "ServiceHosts") {
            // Hosts are separated by white space and reduced to the form IsHeldAddress compares
            // with.
            std::istringstream hosts(value);
            std::string host;
            while (hosts >> host)
                s_serviceHosts.push_back(HostOfAddress(host));
        }
    });
    return 1;
}

// A return of 0 with status -1 means the id or version can't be used. A return of 1 comes with
// status 1 when the settings are already loaded, and no callback follows, or with status 0 when a
// request was made.
int OVQorvexSereverConfig::SendGetServerConfig(int& status)
{
    if (m_ogi == 0 || s_GameVersion[0] == 0 || !QX_IsSafeValue(s_GameVersion)) {
        status = -1;
        return 0;
    }
    status = 1;
    if (s_isLoadConfig)
        return 1;
    // Since the first value wins in Insert, leftovers of an earlier incomplete attempt would
    // otherwise block the new answer.
    s_urlMap.clear();
    const std::string request = "f|" + std::to_string(ConfigFid) + "|i|" + std::to_string(m_ogi) + "|v|" +
                                s_GameVersion + "|";
    QX_DEBUG_OUT("[GetWebConfig] before String2Blob -> buffer = %s\n", request.c_str());
    SendGetRequest(request.c_str(), false);
    status = 0;
    return 1;
}

void OVQorvexSereverConfig::OnUpdateSuccess(int fid)
{
    if (fid != ConfigFid)
        return OVQorvexWebComponent::OnUpdateSuccess(fid);
    // Taken before the token calls move the cursor, so the observer gets the whole body.
    const char* body = m_cursor ? m_cursor : "";
    const int bodyLength = GetResponseRemaining();
    for (;;) {
        // Keys and values alternate; an empty key ends the list.
        const std::string key = Cut(GetNextResponseToken());
        if (key.empty())
            break;
        const std::string value = Cut(GetNextResponseToken());
        if (key == "configured") {
            if (!value.empty())
                m_isConfigured = QX_API_ATOI(value.c_str()) == 1;
        } else if (key == "QorvexURL" && !m_ocnf_http_url.empty()) {
            // The pinned address replaces the one in the answer, and is itself checked by Insert.
            Insert(key, m_ocnf_http_url);
        } else {
            Insert(key, value);
        }
    }
    // Without an observer an incomplete answer ends here, which is why the last branch can use
    // m_observer unchecked.
    if (!m_observer && !IsComplete())
        return;
    if (IsComplete()) {
        s_isLoadConfig = true;
        SaveServerConfig();
        if (m_observer)
            m_observer->OnRequestSuccess(fid, body, bodyLength);
    } else {
        // The exchange worked but a required key is missing. The loaded flag stays unset, so the
        // next SendGetServerConfig asks again.
        m_observer->OnRequestFailure(fid, 40);
    }
}

void OVQorvexSereverConfig::OnUpdateFailure(int fid)
{
    // The error code is the first token and has to be read before the keys that may follow it.
    const int error = GetNextResponseIntToken();
    if (fid == ConfigFid && error == 101) {
        for (;;) {
            const std::string key = Cut(GetNextResponseToken());
            if (key.empty())
                break;
            Insert(key, Cut(GetNextResponseToken()));
        }
    }
    if (m_observer)
        m_observer->OnRequestFailure(fid, error);
}

void OVQorvexSereverConfig::OnExchangeTimeout(int fid)
{
    // A usable cache turns the time-out into a success with an empty body, so the observer has to
    // take the settings from the map.
    if (fid == ConfigFid && loadConfigFromLocal()) {
        if (m_observer)
            m_observer->OnRequestSuccess(ConfigFid, "", 0);
        return;
    }
    OVQorvexWebComponent::OnExchangeTimeout(fid);
}

void OVQorvexSereverConfig::OnExchangeError()
{
    // No request id is passed in here, so success is reported under ConfigFid.
    if (loadConfigFromLocal()) {
        if (m_observer)
            m_observer->OnRequestSuccess(ConfigFid, "", 0);
        return;
    }
    OVQorvexWebComponent::OnExchangeError();
}

int OVQorvexSereverConfig::SaveServerConfig()
{
    std::ostringstream text;
    // Written in the form ForEachLine reads. The date is a year and a day of the year, such as
    // "124-57".
    text << "GameVer: " << s_GameVersion << "\r\nOGI: " << m_ogi << "\r\nDate: " << m_currentDate.year << "-"
         << m_currentDate.day << "\r\n";
    for (const auto& entry : s_urlMap)
        text << entry.first << ": " << entry.second << "\r\n";
    const std::string path = OnlineGame::SaveFolder() + "/" + CacheName;
    // The text goes to a temporary file that is then renamed over the cache, so a failed write
    // leaves the previous cache as it was.
    const std::string temporary = path + ".tmp";
    const std::string content = text.str();
    FILE* f = std::fopen(temporary.c_str(), "wb+");
    if (!f) {
        QX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", CacheName);
        return 0;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // Closed on a line of its own so that it happens after a short write too. Buffered data may
    // fail only at this point, so its result counts as well.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        QX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", CacheName);
        return 0;
    }
    return 1;
}

int OVQorvexSereverConfig::loadConfigFromLocal()
{
    // The file isn't read in this case, so m_savedDate keeps its earlier value.
    if (s_isLoadConfig)
        return 1;
    std::string text;
    if (!ReadFile(OnlineGame::SaveFolder() + "/" + CacheName, text)) {
        QX_DEBUG_OUT("[OVQorvexSereverConfig] loadConfigFromLocal - %s not found \n", CacheName);
        return 0;
    }
    ForEachLine(text, [this](const std::string& key, const std::string& value) {
        // The id from the game's own file stands; the cached one is ignored.
        if (key == "OGI")
            return;
        if (key == "Date") {
            // "124-57" gives year 124 and day 57; without a dash the day is 0.
            const size_t dash = value.find('-');
            m_savedDate.year = QX_API_ATOI(value.substr(0, dash).c_str());
            m_savedDate.day = dash == std::string::npos ? 0 : QX_API_ATOI(value.substr(dash + 1).c_str());
            return;
        }
        // The service address pinned in the game's own configuration file wins over the
        // cached one, as it wins over the service's answer: a cache written before the pin
        // changed must not send the game's requests back to the old address.
        if (key == "QorvexURL" && !m_ocnf_http_url.empty())
            return Insert(key, m_ocnf_http_url);
        Insert(key, value);
    });
    if (!IsComplete())
        return 0;
    s_isLoadConfig = true;
    return 1;
}

// With days 3 and a save on day 57, day 60 of the same year is still current and day 61 is out of
// date. A later year is out of date whatever the days, an earlier one isn't.
bool OVQorvexSereverConfig::isOutOfDate(int days) const
{
    if (m_currentDate.year != m_savedDate.year)
        return m_currentDate.year > m_savedDate.year;
    return m_currentDate.day - m_savedDate.day > days;
}

void OVQorvexSereverConfig::GetCurTimeDate(GameDate* date)
{
    if (!date)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Years count from 1900 and days from 0, matching what SaveServerConfig writes and isOutOfDate
    // compares.
    date->year = local.tm_year;
    date->day = local.tm_yday;
}
