#include "online/QorvexManager.h"

#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/IOnlineGame.h"
#include "online/OVQorvexSocket.h"
#include "online/OnlineKeys.h"
#include "online/QXApi.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QorvexManager* QorvexManager::Singleton = nullptr;

namespace {

const char* const ProfileName = "profile.sav";
// The install's secret: 16 random bytes, made with the first remembered password, mode 0600, in
// the key folder, never beside the profile. Installs before kept it beside the profile as
// "profile.key", which is read and moved at the next save.
const char* const ProfileKeyName = "profile key";
const char* const LegacyProfileKeyName = "profile.key";
const size_t ProfileKeyBytes = 16;

// XORs the password field with the keystream of profiles written before the install's secret
// (its own inverse); only read.
void HidePasswordWithBuiltInSeed(uint8_t* field, size_t n)
{
    uint32_t state = OnlineKeys::ProfilePasswordSeed;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        field[i] ^= uint8_t(state >> 24);
    }
}

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void SipRound(uint64_t v[4])
{
    v[0] += v[1]; v[1] = Rotl(v[1], 13); v[1] ^= v[0]; v[0] = Rotl(v[0], 32);
    v[2] += v[3]; v[3] = Rotl(v[3], 16); v[3] ^= v[2];
    v[0] += v[3]; v[3] = Rotl(v[3], 21); v[3] ^= v[0];
    v[2] += v[1]; v[1] = Rotl(v[1], 17); v[1] ^= v[2]; v[2] = Rotl(v[2], 32);
}

// SipHash-2-4 of one 64-bit block under a 128-bit key: a keyed pseudo-random function, so the
// keystream it makes tells nothing of the key, and nothing of the password, without the key.
uint64_t SipHashBlock(const uint8_t key[16], uint64_t block)
{
    uint64_t k0 = 0, k1 = 0;
    for (int i = 7; i >= 0; --i) {
        k0 = (k0 << 8) | key[i];
        k1 = (k1 << 8) | key[8 + i];
    }
    uint64_t v[4] = {k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
                     k1 ^ 0x7465646279746573ull};
    const uint64_t words[2] = {block, uint64_t(8) << 56};  // the block, then the length word
    for (uint64_t m : words) {
        v[3] ^= m;
        SipRound(v);
        SipRound(v);
        v[0] ^= m;
    }
    v[2] ^= 0xff;
    for (int i = 0; i < 4; ++i)
        SipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

// XORs the password field with the keystream of the install's secret (its own inverse).
void HidePassword(uint8_t* field, size_t n, const uint8_t key[16])
{
    for (size_t i = 0; i < n; ++i)
        field[i] ^= uint8_t(SipHashBlock(key, i / 8) >> (8 * (i % 8)));
}

// One secret per save folder, named by a hash (FNV-1a) of the folder's absolute path.
std::string ProfileKeyPath()
{
    std::string save = OnlineGame::SaveFolder();
    char resolved[PATH_MAX];
    if (::realpath(save.c_str(), resolved) != nullptr)
        save = resolved;
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : save) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof(name), "profile-%016llx.key", static_cast<unsigned long long>(hash));
    return OnlineGame::KeyFolder() + "/" + name;
}

std::string LegacyProfileKeyPath() { return OnlineGame::SaveFolder() + "/" + LegacyProfileKeyName; }

// The key folder, the owner's only, with the folders above it.
bool MakeKeyFolder()
{
    std::error_code error;
    const std::filesystem::path folder = OnlineGame::KeyFolder();
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error) && ::chmod(folder.c_str(), 0700) == 0;
}

// Writes a file of the owner's only, whole or not at all.
bool WritePrivateFile(const std::string& path, const uint8_t* bytes, size_t n)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && ::write(fd, bytes, n) == ssize_t(n);
    if (fd >= 0)
        ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

bool ReadKeyFile(const std::string& path, uint8_t key[16])
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(key, 1, ProfileKeyBytes, f);
    std::fclose(f);
    return got == ProfileKeyBytes;
}

// The install's secret (from the key folder, else from beside the profile where installs before
// kept it); false when there is none (or it is damaged).
bool ReadProfileKey(uint8_t key[16])
{
    return ReadKeyFile(ProfileKeyPath(), key) || ReadKeyFile(LegacyProfileKeyPath(), key);
}

// The install's secret in the key folder: the one there, else the one beside the profile moved
// there, else one made from the system's random source.
bool ProfileKey(uint8_t key[16])
{
    if (ReadKeyFile(ProfileKeyPath(), key))
        return true;
    if (!ReadKeyFile(LegacyProfileKeyPath(), key)) {
        try {
            std::random_device random;
            for (size_t i = 0; i < ProfileKeyBytes; i += 4) {
                const uint32_t r = random();
                std::memcpy(key + i, &r, 4);
            }
        } catch (...) {
            return false;
        }
    }
    if (!MakeKeyFolder() || !WritePrivateFile(ProfileKeyPath(), key, ProfileKeyBytes))
        return false;
    std::remove(LegacyProfileKeyPath().c_str());
    return true;
}

// A remembered password read back is text; anything else (a profile whose secret was lost)
// is no password.
bool IsPasswordText(const uint8_t* field, size_t n)
{
    for (size_t i = 0; i < n && field[i]; ++i)
        if (field[i] < 0x20 || field[i] == 0x7F)
            return false;
    return true;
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

std::string QorvexManager::GetPlayerName() const
{
    if (GetCurrentUserState() == 1 && !m_live->GetAccountName().empty())
        return m_live->GetAccountName();
    return m_userName;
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

std::string QorvexManager::ReadProfileUserName() const
{
    uint8_t bytes[ProfileBytes] = {};
    FILE* f = std::fopen(ProfilePath().c_str(), "rb");
    if (!f)
        return std::string();
    const size_t got = std::fread(bytes, 1, sizeof(bytes), f);
    std::fclose(f);
    if (got != sizeof(bytes))
        return std::string();  // a damaged profile reads as none, as LoadProfile takes it
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), ProfileField));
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
        // Profiles written before the install had its secret used the built-in seed; the next
        // save writes them with the secret.
        uint8_t key[ProfileKeyBytes];
        if (ReadProfileKey(key))
            HidePassword(password, ProfileField, key);
        else
            HidePasswordWithBuiltInSeed(password, ProfileField);
        if (IsPasswordText(password, ProfileField))
            m_password.assign(reinterpret_cast<const char*>(password),
                              strnlen(reinterpret_cast<const char*>(password), ProfileField));
        else
            QX_DEBUG_OUT("LoadProfile(), the remembered password cannot be read \n");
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
        uint8_t key[ProfileKeyBytes];
        if (!ProfileKey(key)) {
            // Without the secret the password is not kept at all, never with a known keystream.
            QX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", ProfileKeyName);
        } else {
            std::memcpy(bytes + ProfileField, m_password.data(), std::min(m_password.size(), ProfileField));
            HidePassword(bytes + ProfileField, ProfileField, key);
        }
    }
    if (!WritePrivateFile(ProfilePath(), bytes, sizeof(bytes))) {
        QX_DEBUG_OUT("SaveProfile(), Error creating file %s \n", ProfileName);
        return 0;
    }
    return 1;
}
