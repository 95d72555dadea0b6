// What the LAN match tests share: a process's record and the road from the main menu into a
// local match by touch, where the sample menus put their buttons.
#pragma once

#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// The process's record: "top <state>", "screen <id>" and "fact <key>=<value>" lines.
class CLanRecord
{
public:
    explicit CLanRecord(const std::string& path) : m_out(path) {}
    bool Good() const { return m_out.good(); }
    void Line(const std::string& line) { m_out << line << "\n" << std::flush; }
    // A fact, written once.
    void Fact(const std::string& key, const std::string& value)
    {
        if (std::find(m_written.begin(), m_written.end(), key) != m_written.end())
            return;
        m_written.push_back(key);
        Line("fact " + key + "=" + value);
    }

private:
    std::ofstream m_out;
    std::vector<std::string> m_written;
};

// A player going to the match by touches alone, where the sample menus put their buttons:
// LOCAL GAME on the main menu, then HOST A MATCH; or JOIN A MATCH, the host's row of the host
// list once it is listed, and JOIN (REFRESH when the list stays empty). Each touch waits until
// the menus' top screen has stood for a while and the touch before has been handled. Each
// screen the menus show is written to the record.
struct SLanMenuRoad
{
    int lastScreen = -1;
    int screenFrames = 0;
    int lastTapFrame = -100;
    long long listedSince = -1;
    int refreshes = 0;

    void Step(bool host, const std::string& top, int frame, long long nowMs, CLanRecord& out)
    {
        CMenuManager* menus = CMenuManager::Singleton;
        const int screen = menus != nullptr ? menus->GetTopScreenId() : 0;
        screenFrames = screen == lastScreen ? screenFrames + 1 : 0;
        if (screen != lastScreen && screen != 0)
            out.Line("screen " + std::to_string(screen));
        lastScreen = screen;
        if (menus == nullptr || screenFrames < 10 || frame - lastTapFrame < 10)
            return;
        auto tap = [&](const sampledata::SButtonCentre& at) {
            Finger(platform::SScriptStep::Tap, at.x, at.y);
            lastTapFrame = frame;
        };
        if (top == "menu" && screen == sampledata::MainScreenId) {
            tap(sampledata::MainLocalGameButton);
        } else if (top == "menu" && screen == sampledata::LocalGameScreenId) {
            // What HOST A MATCH says it hosts.
            const Application* app = Application::GetInstance();
            const CStrings* strings = app != nullptr ? app->m_currentStrings : nullptr;
            const char* hint = strings != nullptr
                                   ? strings->GetString(strings->GetStringIdFromName("STR_MP_LOCAL_HOST_HINT"))
                                   : nullptr;
            out.Fact("host-hint", hint != nullptr ? hint : "");
            tap(host ? sampledata::LocalHostButton : sampledata::LocalJoinButton);
        } else if (top == "host-list") {
            const auto* table = dynamic_cast<const CMenuTable*>(menus->FindObject(GS_ClientWaitingRoom::TABLE));
            const IMenuObject* refresh = menus->FindObject(GS_ClientWaitingRoom::REFRESH_BUTTON);
            if (listedSince < 0)
                listedSince = nowMs;
            if (table != nullptr && table->GetUsedRows() >= 1 && table->GetSelected() < 0) {
                out.Fact("rows", std::to_string(table->GetUsedRows()));
                const char* mode = table->GetCellText(0, 3);
                out.Fact("listed-mode", mode != nullptr ? mode : "");
                tap(sampledata::HostListFirstRow);
            } else if (table != nullptr && table->GetSelected() >= 0) {
                tap(sampledata::HostListJoinButton);
            } else if (refresh != nullptr && refresh->m_enabled && nowMs - listedSince > 3000) {
                // The discovery's bursts were spent before the host answered: REFRESH.
                listedSince = nowMs;
                ++refreshes;
                tap({512, 558});
            }
        }
    }
};

} // namespace e2e
