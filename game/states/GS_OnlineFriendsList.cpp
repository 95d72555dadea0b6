/*
 * Shows the live client's friend list as a two-column menu table and sends an invitation to the
 * friend in the selected row. The list is looked up through the manager singleton at each use, so
 * a row number stands for the same friend as long as the client's list is unchanged. Create fills
 * the table once, and Update then follows the selection, switches the invite button and handles
 * the queued menu events.
 */
#include "game/states/GS_OnlineFriendsList.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const OVQorvexUserFriend* FriendsListOfLive()
{
    const COVLive* live = QorvexManager::Singleton ? QorvexManager::Singleton->GetLive() : nullptr;
    return live ? live->GetFriends() : nullptr;
}

} // namespace

GS_OnlineFriendsList::GS_OnlineFriendsList()
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_table = dynamic_cast<CMenuTable*>(menus->FindObject(TABLE));
        m_inviteButton = menus->FindObject(INVITE_BUTTON);
    }
}

int GS_OnlineFriendsList::Create()
{
    UpdateFriendsList();
    return 1;
}

void GS_OnlineFriendsList::UpdateFriendsList()
{
    const OVQorvexUserFriend* friends = FriendsListOfLive();
    if (m_table && friends)
        FillTable(*m_table, *friends);
}

void GS_OnlineFriendsList::FillTable(CMenuTable& table, const OVQorvexUserFriend& friends)
{
    // A negative count is taken as an empty list: -1 gives 0 rows.
    const int n = std::max(friends.GetFriendsCount(), 0);
    table.SetUsedRows(n);
    const Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    // The table's own row count is tested as well, because it may hold fewer rows than asked for:
    // with 40 friends and 30 usable rows the loop ends after row 29.
    for (int i = 0; i < n && i < table.GetUsedRows(); ++i) {
        table.SetCellText(i, 0, OnlineLobbyTexts::NameBeforeLastBar(friends.GetName(i)).c_str());
        const int state = friends.GetState(i);
        const int id = state == 2 ? 318 : state == 3 ? 321 : 317;
        const char* text = app ? app->GetString(id) : nullptr;
        table.SetCellText(i, 1, text ? text : "");
    }
}

std::string GS_OnlineFriendsList::InvitationText(const std::string& userName)
{
    char message[MESSAGE_BYTES] = {};
    // The fixed words take 25 bytes and the terminator one, so a name of up to 230 bytes fits
    // whole; a longer one cuts the sentence at its end.
    std::snprintf(message, sizeof(message), "%s invite you to play game.", userName.c_str());
    return message;
}

bool GS_OnlineFriendsList::InviteFriend(int row)
{
    const OVQorvexUserFriend* friends = FriendsListOfLive();
    QorvexManager* manager = QorvexManager::Singleton;
    COnline* online = manager ? manager->GetOnline() : nullptr;
    // Checked before the manager's invited friend is touched, so a refused row leaves the earlier
    // invitation's data as it was.
    if (!friends || !online || row < 0 || row >= friends->GetFriendsCount())
        return false;
    const char* name = friends->GetName(row);
    const char* number = friends->GetUserNumber(row);
    if (!number || !*number)
        return false;
    QorvexManager::SInvitedFriend& invited = manager->GetInvitedFriend();
    invited.index = row;
    std::memset(invited.name, 0, sizeof(invited.name));
    std::memset(invited.userNumber, 0, sizeof(invited.userNumber));
    std::snprintf(invited.name, sizeof(invited.name), "%s", name ? name : "");
    std::snprintf(invited.userNumber, sizeof(invited.userNumber), "%s", number);
    const std::string message = InvitationText(manager->GetPlayerName());
    online->GetMessage()->SendOnlineMessage(invited.userNumber, 8, "Invite to play game", message.c_str(), true);
    return true;
}

void GS_OnlineFriendsList::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    const int selected = m_table ? m_table->GetSelected() : -1;
    const bool rowSelected = m_table && selected >= 0 && selected < m_table->GetUsedRows();
    if (m_inviteButton)
        m_inviteButton->SetEnabled(rowSelected);
    std::vector<std::string> events;
    // The queue is emptied into a local first: "PopState" deletes this state, and the loop must
    // not be walking a member then.
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return;
        }
        if (e == "InviteSelectedFriend") {
            if (rowSelected)
                InviteFriend(selected);
            // The rest of this frame's events are dropped, so two queued invitations send one
            // message.
            return;
        }
    }
}
