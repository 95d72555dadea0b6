// The match overlays of the level's 2D layer: the join and leave list, the notice of a match
// still waiting for players, the event feed at the bottom of the screen and the XP message.
// Everything reads the multiplayer manager's state; nothing is drawn outside a match. Player
// ids come from peers: only ids 0..9 of assigned slots name anybody.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/TextFormat.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchObjects.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the multiplayer manager's state into text and icons, mostly through small helpers that
// return null or an empty string when a font, text, name or sprite cannot be found.
// RenderMultiplayerMessage is the hub: it checks that a match exists, then calls RenderServerText,
// RenderLeaveCountdown and RenderMatchModeNotices, which use the manager without checking it
// again, and draws the event feed last. The connection list, the XP message and the flag markers
// are separate entry points with their own check. Drawing also changes some state: old connection
// messages are removed, and the host's text gets its start time here.
int MatchScreenW() { return g_ScreenW > 0 ? g_ScreenW : 1024; }
int MatchScreenH() { return g_ScreenH > 0 ? g_ScreenH : 600; }

CFont* MatchFont(const char* name)
{
    // The font is asked for only once it is known to exist, so callers have just null to handle.
    if (CSpriteManager::Singleton == nullptr || !CSpriteManager::Singleton->ExistsFont(name))
        return nullptr;
    return CSpriteManager::Singleton->GetFont(name);
}

CFont* MatchBigFont()
{
    // The medium font stands in when the big one is not loaded; the result is null only when both
    // are absent.
    CFont* big = MatchFont("menu_font_big.bsprite");
    return big != nullptr ? big : MatchFont("menu_font_medium.bsprite");
}

std::string MatchString(int id)
{
    // A missing application or text gives an empty string, so the result can be passed on without
    // a test.
    if (!Application::HasInstance())
        return std::string();
    const char* text = Application::GetInstance()->GetString(id);
    return text != nullptr ? text : "";
}

// A translated text with its "%s" places filled in order by the names (a missing name leaves
// the place empty) and "%%" as one "%". The text is never a format: any other "%" stays.
std::string MatchFillNames(const std::string& text, const char* first, const char* second)
{
    // A single pass over the text: the names are copied to the output and not scanned again, so a
    // player called "%s" shows exactly that. A third "%s" finds no name and leaves its place
    // empty.
    const char* names[2] = {first, second};
    // Counts places, not names used. With a null first name and "B" as the second, "%s > %s"
    // becomes " > B", because the missing name still uses up its place.
    int next = 0;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
            if (text[i + 1] == '%')
                out += '%';
            else if (next < 2 && names[next] != nullptr)
                out += names[next++];
            else
                ++next;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The HUD sprite of the weapon of that id in the local player's arsenal, the one its weapon
// selector shows; null for a weapon the arsenal does not hold (the id comes from a peer) or one
// without a HUD sprite.
CSprite* MatchWeaponHudIcon(const CLevel& level, int weaponId)
{
    const PlayerComponent* player = level.GetPlayerComponent();
    const CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
    // Stays -1 without a weapon manager, and the range test below then stops before the null
    // manager is used.
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(weaponId) : -1;
    const CWeaponComponent* weapon =
        index >= 0 && index < weapons->GetWeaponCount() ? weapons->GetEntry(index).component : nullptr;
    const CComponentWeapon* record = weapon != nullptr ? weapon->GetRecord() : nullptr;
    if (record == nullptr || record->m_hudSprite.empty() || CSpriteManager::Singleton == nullptr)
        return nullptr;
    return CSpriteManager::Singleton->GetSprite(record->m_hudSprite.c_str());
}

const char* MatchPlayerName(MpManager& manager, int id)
{
    // The range is tested before the id reaches the manager, since it may come from a peer.
    if (id < 0 || id >= MpManager::MAX_PLAYERS || !manager.MP_IsPlayerAssigned(id))
        return nullptr;
    // Details slots are searched by the player id they hold, because a slot's index need not be
    // that id. The result points at the slot's own text, so use it before the slot changes.
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& slot = manager.GetSlot(i);
        if (slot.used != 0 && slot.playerId == id)
            return slot.name;
    }
    return nullptr;
}

int MatchGameMode(const MpManager& manager)
{
    // The order decides when several flags are set: freeze wins over flag, and flag over plain
    // team play. GetMpFeedLine receives this number.
    return manager.m_freezeGame ? 3 : manager.m_flagGame ? 2 : manager.m_teamGame ? 1 : 0;
}

} // namespace

void CLevel::RenderHudXpMessages()
{
    CFont* font = MatchBigFont();
    // The message's time and alpha are only read here; this method does not count them down.
    if (m_matchManager == nullptr || font == nullptr || m_mpXPMessage.time <= 0)
        return;
    const auto alpha = (unsigned char)int(m_mpXPMessage.alpha);
    const int cx = MatchScreenW() / 2;
    const std::string text = MatchString(m_xpMsgStringId);
    font->DrawString(text.c_str(), cx, 90, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, alpha, 0, CFont::WHOLE_TEXT,
                     nullptr);
    // A value of 50 reads "+50", but with text 848 it reads "50".
    const std::string value = (m_xpMsgStringId == 848 ? "" : "+") + std::to_string(m_xpMsgValue);
    font->DrawString(value.c_str(), cx, 110, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, alpha, 0, CFont::WHOLE_TEXT,
                     nullptr);
}

void CLevel::RenderMultiplayerConnectStatus()
{
    if (m_matchManager == nullptr)
        return;
    MpManager& manager = *m_matchManager;
    CFont* font = MatchFont("menu_font_sm.bsprite");
    // Moves the start of the list from 85 down to 102 on a 1024 by 768 screen; the 15 pixels
    // between lines stay the same.
    const float k = MatchScreenW() == 1024 && MatchScreenH() == 768 ? 1.2f : 1.0f;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    int line = 0;
    for (int i = 0; i < MpManager::CONNECTION_MESSAGES; ++i) {
        const MpManager::SConnectionMessage& slot = manager.GetConnectionMsg(i);
        if (slot.kind == -1)
            continue;
        // The unsigned difference stays right when the timer wraps. A message shows up to an age
        // of 1999 ms and is removed on the first draw after that, even when there is no font to
        // draw with.
        if (now - slot.time > 1999u) {
            manager.RemoveConnectionMsg(i);
            continue;
        }
        if (font != nullptr) {
            // The length is bounded by the array, so a name that fills it without a terminator is
            // not read past its end.
            std::string name(slot.name, strnlen(slot.name, sizeof slot.name));
            std::string text;
            const int id = slot.playerId;
            // In a team game, kind 1 picks a text by the player's team and puts the name inside
            // it. When the player's record is not there, the plain form with the name in front is
            // used.
            if (manager.m_teamGame && slot.kind == 1 && id >= 0 && id < MpManager::MAX_PLAYERS && manager.GetPlayer(id) != nullptr)
                text = MatchFillNames(MatchString(manager.GetPlayer(id)->m_team == 1 ? 823 : 824), name.c_str(), nullptr);
            else
                text = name + " " + MatchString(slot.kind == 1 ? 446 : 445);
            font->DrawString(text.c_str(), 5, int(15.0f * float(line) + 85.0f * k), CFont::ANCHOR_VCENTER, 255, 0,
                             CFont::WHOLE_TEXT, nullptr);
        }
        // Counts only the messages kept, so the list closes up over free and expired slots.
        ++line;
    }
}

void CLevel::RenderMultiplayerMessage()
{
    if (m_matchManager == nullptr)
        return;
    MpManager& manager = *m_matchManager;
    const int w = MatchScreenW();
    const int h = MatchScreenH();
    // The notice does not end the method; the overlays below are drawn along with it.
    if (manager.MP_GetPlayersNb() < 2 && !manager.IsLocal()) {
        if (CFont* big = MatchFont("menu_font_big.bsprite"))
            big->DrawString(MatchString(153).c_str(), w / 2, h / 2, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, 255, 0,
                            CFont::WHOLE_TEXT, nullptr);
    }
    // These come before the feed's time test, so they show even when there is no event to report.
    RenderServerText();
    RenderLeaveCountdown();
    RenderMatchModeNotices();
    if (m_mpMessage.time < 1)
        return;
    // Ten entries, indexed by player id: MAX_PLAYERS must not grow past them.
    bool assigned[10] = {};
    int teams[10] = {};
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        assigned[id] = manager.MP_IsPlayerAssigned(id);
        const MpPlayer* player = manager.GetPlayer(id);
        teams[id] = player != nullptr ? player->m_team : 0;
    }
    const SMpFeedLine line = GetMpFeedLine(MatchGameMode(manager), manager.m_nPlayerIdx, assigned, teams);
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(INTERFACE_SPRITE) : nullptr;
    CFont* font = MatchFont("menu_font_sm.bsprite");
    const int y = h - 39;
    // The strip behind the feed is painted before the text is chosen, so it shows even when no
    // line follows.
    if (sprite != nullptr)
        sprite->PaintFrame(141, w / 2, y, 0, 0, 0, 255);
    if (font == nullptr)
        return;
    const auto alpha = (unsigned char)int(m_mpMessage.alpha);
    const char* nameA = MatchPlayerName(manager, line.nameA);
    const char* nameB = MatchPlayerName(manager, line.nameB);
    if (!line.kill) {
        // A negative id means that the event has no text.
        if (line.stringId < 0)
            return;
        std::string text = MatchString(line.stringId);
        // With a known player the places take the player's name and then the team's; without one,
        // the team's name moves to the first place. The temporary strings live until the call
        // returns, and MatchFillNames has copied them by then.
        if (line.team >= 0)
            text = MatchFillNames(text, nameA != nullptr ? nameA : MatchString(line.team == 1 ? 566 : 565).c_str(),
                                  nameA != nullptr ? MatchString(line.team == 1 ? 566 : 565).c_str() : nullptr);
        else
            text = MatchFillNames(text, nameA, nameB);
        font->DrawString(text.c_str(), w / 2, y, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER, alpha, 0, CFont::WHOLE_TEXT,
                         nullptr);
        return;
    }
    const int limit = int(166.0f * GetDeviceScaleFactor());
    if (line.victimOnly) {
        int nameW = 0, nameH = 0;
        font->GetStringSize(nameB != nullptr ? nameB : "", &nameW, &nameH, nullptr);
        // Name and icon are centred as one block. A name 100 wide gives width 120 and o = 60: the
        // text starts 60 left of the centre and the icon sits 53 right of it. The cap of 202 keeps
        // a long name's block from spreading further.
        const int width = nameW + 20;
        const int o = width > 406 ? 202 : width / 2;
        if (sprite != nullptr)
            sprite->PaintFrame(line.iconFrame, w / 2 - 7 + o, y, 0, 0, 0, 255);
        font->DrawStringLimitWidth(nameB, w / 2 - o, y, CFont::ANCHOR_VCENTER, limit, alpha, 0, CFont::WHOLE_TEXT, nullptr);
        return;
    }
    // A headshot and icon kinds 1, 2 and 7 have a frame of the interface sprite; icon kind 0
    // shows the killing weapon's own HUD icon (the message's parameter is its id); other kinds
    // show no icon.
    if (line.iconFrame >= 0) {
        if (sprite != nullptr)
            sprite->PaintFrame(line.iconFrame, w / 2, y, 0, 0, 0, 255);
    } else if (!m_mpMsgHeadshot && m_mpMsgIcon == 0) {
        if (CSprite* weaponIcon = MatchWeaponHudIcon(*this, m_mpMsgParam))
            weaponIcon->PaintFrame(0, w / 2, y, 0, 0, 0, 255);
    }
    // The first name ends 37 pixels left of the centre and the second starts 37 right of it, which
    // keeps 74 pixels clear for the icon.
    font->DrawStringLimitWidth(nameA, w / 2 - 37, y, CFont::ANCHOR_RIGHT | CFont::ANCHOR_VCENTER, limit, alpha, 0,
                               CFont::WHOLE_TEXT, nullptr);
    font->DrawStringLimitWidth(nameB, w / 2 + 37, y, CFont::ANCHOR_VCENTER, limit, alpha, 0, CFont::WHOLE_TEXT, nullptr);
}

int CLevel::FreezeSecondsLeft(const std::uint32_t stamps[10], std::uint32_t now)
{
    // Works from the stamp that has run longest; a stamp of 0 means that nobody is at work there.
    std::uint32_t longest = 0;
    for (int i = 0; i < 10; ++i) {
        if (stamps[i] != 0 && now - stamps[i] > longest)
            longest = now - stamps[i];
    }
    if (longest < 1 || longest > 3000)
        return 0;
    // Rounds so that the count reads 3, 2, 1 and never 0 while running: 500 ms elapsed gives 2500
    // / 1000 + 1 = 3, and 3000 ms gives 0 + 1 = 1.
    return int(3000 - longest) / 1000 + 1;
}

void CLevel::RenderMatchModeNotices()
{
    MpManager& manager = *m_matchManager;
    const int local = manager.m_nPlayerIdx;
    // The local index is checked before use, and without a player record none of the notices can
    // be worked out.
    MpPlayer* me = local >= 0 && local < MpManager::MAX_PLAYERS ? manager.GetPlayer(local) : nullptr;
    CFont* font = MatchFont("menu_font_sm.bsprite");
    if (me == nullptr || font == nullptr)
        return;
    const int cx = MatchScreenW() / 2;
    const unsigned anchor = CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER;
    if (manager.m_freezeGame) {
        // Frozen: how long until the team mates freeing this player are done; otherwise how
        // long until this player frees somebody.
        std::uint32_t stamps[10] = {};
        if (me->m_frozen) {
            font->DrawString(MatchString(569).c_str(), cx, 25, int(anchor), 255, 0, CFont::WHOLE_TEXT, nullptr);
            // A player's timers are indexed by whoever is doing the freeing. A frozen player
            // therefore takes its own whole array, while a free one collects its own entry from
            // each of the others.
            std::copy(std::begin(me->m_unfreezeTimers), std::end(me->m_unfreezeTimers), stamps);
        } else {
            for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
                const MpPlayer* other = id != local && manager.MP_IsPlayerAssigned(id) ? manager.GetPlayer(id) : nullptr;
                if (other != nullptr)
                    stamps[id] = other->m_unfreezeTimers[local];
            }
        }
        const int seconds = FreezeSecondsLeft(stamps, vantry::os::Timer::getRealTime());
        CFont* big = MatchFont("menu_font_big.bsprite");
        if (seconds > 0 && big != nullptr)
            big->DrawString(std::to_string(seconds).c_str(), cx, 40, int(anchor), 255, 0, CFont::WHOLE_TEXT, nullptr);
    }
    if (manager.m_flagGame) {
        // Any team other than 1 counts as the other side. Both flags can be away at once, so both
        // can be true, and the two texts below have separate rows at 60 and 40.
        bool teamOneCarrier = false;
        bool otherCarrier = false;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
            const MpPlayer* p = manager.MP_IsPlayerAssigned(id) ? manager.GetPlayer(id) : nullptr;
            if (p == nullptr || p->m_carriedFlag <= 0)
                continue;
            (p->m_team == 1 ? teamOneCarrier : otherCarrier) = true;
        }
        // 581: the other side holds this player's flag; 580: this player's side holds theirs.
        if ((teamOneCarrier && me->m_team == 2) || (otherCarrier && me->m_team == 1))
            font->DrawString(MatchString(581).c_str(), cx, 60, int(anchor), 255, 0, CFont::WHOLE_TEXT, nullptr);
        if ((teamOneCarrier && me->m_team == 1) || (otherCarrier && me->m_team == 2))
            font->DrawString(MatchString(580).c_str(), cx, 40, int(anchor), 255, 0, CFont::WHOLE_TEXT, nullptr);
    }
}

void CLevel::DrawFlagsPosition()
{
    if (m_matchManager == nullptr || !m_matchManager->m_flagGame)
        return;
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite(INTERFACE_SPRITE) : nullptr;
    if (sprite == nullptr)
        return;
    MpManager& manager = *m_matchManager;
    MpMatchObjects& objects = manager.GetMatchObjects();
    for (int i = 0; i < 2; ++i) {
        const int team = i + 1;
        CGameObject* flag = FindObjectInRooms(objects.GetFlagId(team));
        if (flag == nullptr)
            continue;
        const auto* component = dynamic_cast<const CFlagComponent*>(flag->GetComponent(CFlagComponent::TYPE));
        // -1 stands for a flag that nobody carries, and also for an object without a flag
        // component.
        const int carrier = component != nullptr ? component->GetCarrier() : -1;
        vantry::core::vector3df at = flag->GetPosition();
        int frame = 0;
        if (carrier >= 0) {
            const MpPlayer* player = carrier < MpManager::MAX_PLAYERS ? manager.GetPlayer(carrier) : nullptr;
            if (carrier == manager.m_nPlayerIdx || player == nullptr)
                continue;  // this player knows where the flag it carries is
            // The marker follows the carrier's position in the match record, not the flag object's
            // own.
            at = player->GetPosition();
            frame = i == 0 ? 237 : 236;
        } else {
            // Within one unit counts as being at home, so a small offset does not change the icon.
            // Team 1's flag lying 3 units away gets frame 235, and 233 at home.
            const bool home = at.getDistanceFrom(objects.GetFlagHome(team)) < 1.0f;
            frame = home ? (i == 0 ? 233 : 232) : (i == 0 ? 235 : 234);
        }
        int x = 0, y = 0;
        if (!GetScreenCoordinatesFrom3DPosition(at, x, y, nullptr, true))
            continue;
        // A position that projects outside the screen is moved back to where its marker can be
        // seen.
        const vantry::core::vector2df p = KeepMarkerOnScreen(vantry::core::vector2df(float(x), float(y)), MatchScreenW(), MatchScreenH());
        sprite->PaintFrame(frame, int(p.X), int(p.Y), 0, 0, 0, 255);
    }
}

void CLevel::RenderServerText()
{
    MpManager& manager = *m_matchManager;
    const std::uint32_t now = vantry::os::Timer::getRealTime();
    // The raised flag is taken down and the clock started on the first draw, so the display time
    // counts from when the text could appear. This happens before the font test, so a missing font
    // does not hold it up.
    if (manager.m_customShown) {
        manager.m_customShown = false;
        manager.m_customTime = int(now);
    }
    CFont* big = MatchFont("menu_font_big.bsprite");
    // The time is stored as an int; casting it back before subtracting keeps the age right across
    // a timer wrap.
    if (big == nullptr || now - std::uint32_t(manager.m_customTime) > SERVER_TEXT_MS)
        return;
    // The host's text is shown as it stands (never a format), wrapped to the screen.
    const std::size_t length = strnlen(manager.m_customMessage, sizeof manager.m_customMessage);
    if (length == 0)
        return;
    // The buffer has twice the text's length and 16 more, as room for what SplitText adds, and its
    // size is passed along as the limit.
    std::vector<char> lines(length * 2 + 16, '\0');
    big->SplitText(std::string(manager.m_customMessage, length).c_str(), lines.data(), int(lines.size()),
                   MatchScreenW() - 40, ' ');
    // Drawn 50 pixels above the middle, where the waiting notice stands.
    big->DrawString(lines.data(), MatchScreenW() / 2, MatchScreenH() / 2 - 50, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER,
                    255, 0, CFont::WHOLE_TEXT, nullptr);
}
