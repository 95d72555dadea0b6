// The friends list from the service's friend reply (names cut to the cell, a 300-byte name
// included) and the invitation, sent only for a row of the list, through our web test server.
#include "game/menus/MenuTable.h"
#include "game/states/GS_OnlineFriendsList.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string FriendRecord(const std::string& number, const std::string& name, int state)
{
    return number + "^" + name + "^FR^4.5,1,9^120^" + std::to_string(state) + "^game^3^en^key^20260101|";
}

TEST(OnlineFriends, RowsFromTheFriendListAndInvitationsOnlyForARowOfIt)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "s3cret", 12);
    service.server.AddUser("ann", "x", 13);
    OVQorvexSereverConfig::ResetForTests();
    QorvexManager manager;
    ASSERT_TRUE(onlinetestsupport::Pump([&] { manager.Update(); }, [&] { return manager.GetLive() != nullptr; }));
    manager.SetUserName("neo");
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    OVQorvexUserFriend& friends = *manager.GetLive()->GetFriends();
    const std::string body = "0|3|0|" + FriendRecord("13", "ann", 3) + FriendRecord("14", std::string(300, 'z'), 2) +
                             FriendRecord("", "nobody", 0);
    friends.StartResponseParser(body.c_str(), int(body.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    ASSERT_EQ(3, friends.GetFriendsCount());

    auto* record = new CTemplateMenuTable();
    record->columns.resize(2);
    CMenuTable table;
    table.Load(record);
    GS_OnlineFriendsList::FillTable(table, friends);
    ASSERT_EQ(3, table.GetUsedRows());
    EXPECT_STREQ("ann", table.GetCellText(0, 0));
    EXPECT_GE(49u, std::strlen(table.GetCellText(1, 0))) << "a long name is cut to the cell";

    GS_OnlineFriendsList screen;
    for (int row : {-1, 3, 1000, 2})  // outside the list, and a friend without a number
        EXPECT_FALSE(screen.InviteFriend(row)) << row;
    EXPECT_EQ(-1, screen.m_invitedIndex);
    ASSERT_TRUE(screen.InviteFriend(0));
    EXPECT_EQ(0, screen.m_invitedIndex);
    EXPECT_STREQ("13", screen.m_invitedNumber);
    ASSERT_TRUE(onlinetestsupport::ConfiguredService::Run(*manager.GetOnline()->GetMessage()));
    const std::string sent = service.LastRequest();
    EXPECT_NE(std::string::npos, sent.find("f|77|")) << sent;
    EXPECT_NE(std::string::npos, sent.find("|t|8|")) << sent;  // an invitation, to the friend's number
    EXPECT_NE(std::string::npos, sent.find("|un|13|")) << sent;
    EXPECT_EQ("neo invite you to play game.", GS_OnlineFriendsList::InvitationText("neo"));

    // The message is formatted within its 256 bytes whatever the user name.
    EXPECT_EQ(255u, GS_OnlineFriendsList::InvitationText(std::string(400, 'u')).size());
}

} // namespace
