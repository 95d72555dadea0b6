#include "online/QorvexManager.h"

#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/IOnlineGame.h"
#include "online/OVQorvexSocket.h"
#include "online/OnlineKeys.h"
#include "online/QXApi.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QorvexManager* QorvexManager::Singleton = nullptr;

namespace {

const char* const ProfileName = "profile.sav";

// XORs the password field with the profile keystream (its own inverse).
void HidePassword(uint8_t* field, size_t n)
{
    uint32_t state = OnlineKeys::ProfilePasswordSeed;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        field[i] ^= uint8_t(state >> 24);
    }
}

bool AllZero(const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (bytes[i])
            return false;
    return true;
}

std::string ProfilePath() { return OnlineGame::SaveFolder() + "/" + ProfileName; }

} // namespace

QorvexManager::QorvexManager()
{
    Singleton = this;
    CAndroidSocket::Startup();
    m_serverConfig.reset(new CServerConfig());
    m_serverConfig->Configure();
}

QorvexManager::~QorvexManager()
{
    m_serverConfig.reset();
    m_live.reset();
    m_online.reset();
    m_lobbySkin.reset();
    CAndroidSocket::Clearup();
    if (Singleton == this)
        Singleton = nullptr;
}

void QorvexManager::SetLobbySkin(std::unique_ptr<CLobbySkin> lobby)
{
    m_lobbySkin = std::move(lobby);
}

void QorvexManager::Update()
{
    if (m_serverConfig) {
        m_serverConfig->Update();
        if (m_serverConfig->GetState() == CServerConfig::STATE_CONFIGURED) {
            Init();
            m_available = true;
            m_serverConfig.reset();
        }
    }
    if (m_live)
        m_live->Update();
    if (m_online)
        m_online->Update();
    if (m_lobbySkin)
        m_lobbySkin->Update();
}

void QorvexManager::SetOnline(std::unique_ptr<COnline> online)
{
    m_online = std::move(online);
}

int QorvexManager::Init()
{
    m_live.reset(new COVLive());
    m_live->SetOnlineState(1, COVLive::LIVE_REST);
    return LoadProfile();
}

bool QorvexManager::IsAvailable()
{
    if (!m_serverConfig)
        return m_available;
    switch (m_serverConfig->GetState()) {
    case CServerConfig::STATE_NONE: return m_serverConfig->Configure();
    case CServerConfig::STATE_CONFIGURED: return true;
    default: return m_available;
    }
}

int QorvexManager::GetCurrentUserState() const
{
    return m_live && m_live->GetLogin()->IsLoggedIn() ? 1 : 0;
}

void QorvexManager::SetUserName(const char* name)
{
    m_userName = std::string(name ? name : "").substr(0, 63);
    if (m_live)
        m_live->SetUserName(m_userName.c_str());
}

void QorvexManager::SetPassword(const char* password)
{
    m_password = std::string(password ? password : "").substr(0, 63);
    if (m_live)
        m_live->SetPassword(m_password.c_str());
}

int QorvexManager::LoadProfile()
{
    m_userName.clear();
    m_password.clear();
    uint8_t bytes[ProfileBytes] = {};
    FILE* f = std::fopen(ProfilePath().c_str(), "rb");
    if (!f) {
        QX_DEBUG_OUT("LoadProfile(), File %s not found \n", ProfileName);
        return 0;
    }
    const size_t got = std::fread(bytes, 1, sizeof(bytes), f);
    std::fclose(f);
    if (got != sizeof(bytes))
        std::memset(bytes, 0, sizeof(bytes));  // a damaged profile reads as none
    m_userName.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), ProfileField));
    uint8_t* password = bytes + ProfileField;
    m_rememberMe = !AllZero(password, ProfileField);
    if (m_rememberMe) {
        HidePassword(password, ProfileField);
        m_password.assign(reinterpret_cast<const char*>(password),
                          strnlen(reinterpret_cast<const char*>(password), ProfileField));
    }
    if (m_live) {
        m_live->SetUserName(m_userName.c_str());
        m_live->SetPassword(m_password.c_str());
    }
    return 1;
}

int QorvexManager::SaveProfile()
{
    uint8_t bytes[ProfileBytes] = {};
    std::memcpy(bytes, m_userName.data(), std::min(m_userName.size(), ProfileField));
    if (m_rememberMe && !m_password.empty()) {
        std::memcpy(bytes + ProfileField, m_password.data(), std::min(m_password.size(), ProfileField));
        HidePassword(bytes + ProfileField, ProfileField);
    }
    const std::string path = ProfilePath();
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && ::write(fd, bytes, sizeof(bytes)) == ssize_t(sizeof(bytes));
    if (fd >= 0)
        ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        QX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", ProfileName);
        return 0;
    }
    return 1;
}
