// Shared pieces of the tests that play over 127.0.0.1: the address stand-in answering the
// loopback address (so discovery probes 127.0.0.h only) and a client manager stepped as the
// game's in-game state steps it.
#pragma once

#include "game/multiplayer/MpManager.h"
#include "platform/DeviceServices.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lantest {

struct SLanMatchLoopback
{
    SLanMatchLoopback()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
    }
    ~SLanMatchLoopback() { platform::SetIPv4Addresses(nullptr); }
};

// A client manager that discovers on the local network; `makeTransport`, when given, makes
// the transport it plays over instead of the game's own.
struct SLanMatchClient
{
    explicit SLanMatchClient(const char* name, Comms* (*makeTransport)(MpManager&) = nullptr)
    {
        if (makeTransport)
            mp.AdoptComms(std::unique_ptr<Comms>(makeTransport(mp)));
        else
            mp.MP_BeginCommunication();
        mp.GetComms()->SetLogPriority(4);
        mp.GetComms()->SetLocalDeviceName(name);
        Comms::s_nextProbeHost = 1;
        mp.GetComms()->StartClient_WiFi(true);
    }
    // One client frame of the in-game state.
    void Frame()
    {
        Comms* c = mp.GetComms();
        if (!c)
            return;
        c->update();
        // The waiting screen's part: the start of loading.
        std::uint32_t length = 0;
        int device = -1;
        std::vector<std::pair<std::vector<std::uint8_t>, int>> rest;
        while (const std::uint8_t* m = c->RecvData(length, device)) {
            if (m[0] == MP_MESSAGE_STARTLOADING)
                mp.MP_ClientApplyStartLoading(m, length, device);
            else
                rest.emplace_back(std::vector<std::uint8_t>(m, m + length), device);
        }
        for (const auto& r : rest)
            c->QueuePut(r.first.data(), std::uint32_t(r.first.size()), r.second);
        if (mp.m_nPlayerIdx >= 0 && !started)
            started = mp.MP_ClientSync();
        else
            mp.MP_HandleIncomingMessages();
        if (!mp.GetComms())
            return;
        mp.MP_ClientSendPositionsMessage();
        mp.MP_SendCommandsMessage();
        mp.MP_InitCommandsMessage();
    }
    MpManager mp;
    bool started = false;
};

} // namespace lantest
