// GS_OnlineMenu (kind 50): the hub of the online service after the login. It shows the player's
// avatar (or the default picture) and leads to quick play, the room search, the rankings and the
// evolution screen, makes a room from the match choices of the menus (or changes the player's
// room after a match) and opens the skin screen; leaving it leaves the lobby and the online
// session. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class CMenuTexturePreview;
class IMenuObject;

class GS_OnlineMenu : public GS_NewBaseMenu
{
public:
    static constexpr int KIND = 50;
    static constexpr int AVATAR_VIEW = 31904;
    static constexpr int DEFAULT_AVATAR = 31119;

    GS_OnlineMenu();
    bool isKindOf(int kind) const override { return kind == KIND; }
    int Create() override { return 1; }
    void Update() override;

private:
    void ShowAvatar();
    // True when the event replaced or covered this state (the walk ends).
    bool HandleEvent(const std::string& event);
    void AskForRooms();
    // "ChangeState: Continue": makes a room from the menus' choices and goes on to the loadout
    // (or straight to the room in rage mode and the fourth mode); back from a match, the room
    // the player made takes the new choices instead.
    void CreateOrUpdateRoom();
    void Leave();

    CMenuTexturePreview* m_avatarView = nullptr;
    IMenuObject* m_defaultAvatar = nullptr;
};
