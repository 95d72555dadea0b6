// Helpers of the online client's fuzz targets: a quiet diagnostic output, a scratch folder for
// the game's data and save folders (removed when the fuzzer exits), and a socket whose network
// is a script of received chunks.
#pragma once

#include "fuzz/ScratchFolder.h"
#include "online/IOnlineGame.h"
#include "online/OVQorvexSocket.h"
#include "online/QXApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace onlinefuzz {

inline void Quiet(const char*) {}

class ScratchGame : public IOnlineGame
{
public:
    // The folder's path without its closing '/', as the client joins names to it.
    ScratchGame() : m_folder(fuzzscratch::ScratchFolder("ov_online_fuzz"))
    {
        m_folder.pop_back();
        QX_DEBUG_SetSinkForTests(Quiet);
        OnlineGame::Install(this);
    }
    std::string GetDataFolder() const override { return m_folder; }
    std::string GetSaveFolder() const override { return m_folder; }
    std::string GetVersion() const override { return "1.0.2"; }
    const std::string& Folder() const { return m_folder; }
    // Called at the start of each input: files the client saved for an earlier input are gone.
    void StartInput() const { fuzzscratch::EmptyScratchFolder(); }

private:
    std::string m_folder;
};

// Every socket call succeeds at once; what arrives is the script, chunk by chunk.
class ScriptedSocket : public CAndroidSocket
{
public:
    ScriptedSocket(OVQorvexSocketObserver* observer, std::vector<std::string> chunks)
        : CAndroidSocket("script.test", 80, observer), m_chunks(std::move(chunks))
    {
    }
    ~ScriptedSocket() override { m_descriptor = -1; }

    const SHostRecord* GetHostByName(const char* name) override
    {
        m_resolved.name = name ? name : "";
        m_hasResolved = true;
        return &m_resolved;
    }
    int CreateSocket() override { m_descriptor = 1 << 20; return 1; }
    int Connect() override { return 1; }
    int Select(XSocketSelectFlag) override { return 1; }
    int Send(const char*, int n) override { return n; }
    int CloseSocket() override { m_descriptor = -1; return 1; }
    int Recv(char* buffer, int n) override
    {
        if (m_next >= m_chunks.size())
            return 0;
        const std::string& chunk = m_chunks[m_next++];
        const int k = int(chunk.size()) < n ? int(chunk.size()) : n;
        std::copy(chunk.begin(), chunk.begin() + k, buffer);
        return k;
    }

private:
    std::vector<std::string> m_chunks;
    size_t m_next = 0;
};

} // namespace onlinefuzz
