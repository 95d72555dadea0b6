// The manager's writers of the weapons' messages: each appends one whole message of its type to
// the commands packet (device -1) or, in the host's forwarding form, to the forwarded packet of
// every connected slot but the one given; outside a match, for a player id outside 0 to 9 and
// (for the host's messages) on a client nothing is written.
#include "CommsTestSupport.h"

#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

namespace {

// A host with clients in slots 1 and 2 (players 1 and 2), or a client (player 1) of a host.
struct SSendersMatch
{
    // Sets up the transport first, since slots and connection state are entered through the raw
    // comms pointer before the manager takes the object over. A host gets two connected clients. A
    // client only gets its link to slot 0.
    explicit SSendersMatch(bool host)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        if (host) {
            comms->StartServer_BT();
            comms->AddConnected("c1", 5001);
            comms->AddConnected("c2", 5002);
        } else {
            comms->StartClient_BT();
            comms->Connected(0);
        }
        // Ownership moves to the manager here. The raw comms pointer stays usable only as long as
        // mp keeps the object, so it must not be deleted or outlive mp.
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.MP_InitForwardedMessages();
        mp.m_nPlayerIdx = host ? 0 : 1;
        // Each id first gets an entry with device -1. The next loop then binds ids 0 to 2 to the
        // device of the same number, which is why a message from player 1 can be forwarded with
        // device 1 as its sender.
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.SetPlayerObject(id, &players[id]);
        }
    }
    // Counts the bytes behind the packet header, so a packet with nothing appended gives 0. A null
    // packet gives -1, which keeps a packet that does not exist from passing as an empty one.
    static int Written(const GenericDataPacket* p)
    {
        return p != nullptr ? p->getPosition() - GenericDataPacket::HEADER_SIZE : -1;
    }
    // Points at byte i behind the header of the commands packet; byte 0 is the type of the first
    // message. There is no bounds check, so callers compare Written with the expected length
    // first.
    const std::uint8_t* Command(int i = 0)
    {
        return mp.GetCommandsPacket().getMessageBody() + GenericDataPacket::HEADER_SIZE + i;
    }

    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    // The objects' first arguments are 1, 2 and 3 while their player ids are 0, 1 and 2. The
    // offset lets a test tell a written player id from a number taken off the object.
    CGameObject players[3] = {CGameObject(1, 15), CGameObject(2, 15), CGameObject(3, 15)};
};

struct SSenderCase
{
    const char* name;
    int type;
    // Device -1 selects the commands packet; another value is the slot that the forwarding form
    // leaves out.
    std::function<bool(MpManager& mp, int player, int device)> send;
    std::vector<std::uint8_t> fields;  // after the type byte, for player 2
};

// Multi-byte fields are listed with the high byte first: 2510 is 0x09CE, so it is expected as 00
// 00 09 CE, and -1 as four FF bytes. The leading 2 is the player id.
std::vector<SSenderCase> SenderCases()
{
    return {
        {"reload", MP_MESSAGE_RELOAD_WEAPON,
         [](MpManager& mp, int player, int device) { return mp.MP_AddReloadWeaponMessage(player, 2510, device); },
         {2, 0x00, 0x00, 0x09, 0xCE}},
        {"change", MP_MESSAGE_CHANGE_WEAPON,
         [](MpManager& mp, int player, int device) { return mp.MP_AddChangeWeaponMessage(player, -1, device); },
         {2, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"fire stop sound", MP_MESSAGE_FIRE_STOP_SOUND,
         [](MpManager& mp, int player, int device) { return mp.MP_AddPlayFireStopSoundMessage(player, device); }, {2}},
        {"detonate", MP_MESSAGE_DETONATE_MINE,
         [](MpManager& mp, int player, int device) { return mp.MP_AddDetonateMineMessage(player, device); }, {2}},
    };
}

} // namespace

TEST(WeaponSenders, EachWriterQueuesOneWholeMessageInTheCommandsPacket)
{
    for (const SSenderCase& c : SenderCases()) {
        SCOPED_TRACE(c.name);
        // A new match for each case starts with an empty commands packet, so the message under
        // test begins at byte 0.
        SSendersMatch match(false);
        ASSERT_TRUE(c.send(match.mp, 2, -1));
        const std::uint32_t length = MP_MESSAGES_LENGTHS[c.type];
        ASSERT_EQ(int(length), SSendersMatch::Written(&match.mp.GetCommandsPacket()));
        // The buffer starts zeroed at the full table length, so bytes behind the listed fields are
        // expected to be 0. The fields plus the type byte must fit in that length, or the copy
        // below would run past the end.
        std::vector<std::uint8_t> expected(length, 0);
        expected[0] = std::uint8_t(c.type);
        std::copy(c.fields.begin(), c.fields.end(), expected.begin() + 1);
        EXPECT_EQ(expected, std::vector<std::uint8_t>(match.Command(), match.Command() + length));
        EXPECT_TRUE(MpCheckMessage(match.Command(), length));
    }
}

TEST(WeaponSenders, TheForwardingFormSkipsTheSenderAndBadIdsOrNoMatchWriteNothing)
{
    for (const SSenderCase& c : SenderCases()) {
        SCOPED_TRACE(c.name);
        SSendersMatch host(true);
        // Player 1 sends from slot 1, so only slot 2 may receive the message. Slot 1's packet and
        // the host's own commands packet must stay at 0 bytes.
        ASSERT_TRUE(c.send(host.mp, 1, 1));
        EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket()));
        EXPECT_EQ(0, SSendersMatch::Written(host.mp.GetForwardedPacket(1)));
        EXPECT_EQ(int(MP_MESSAGES_LENGTHS[c.type]), SSendersMatch::Written(host.mp.GetForwardedPacket(2)));

        // -1 and 10 are the nearest values on either side of the valid ids 0 to 9; 255 is the
        // largest value a single byte can hold.
        for (int bad : {-1, 10, 255}) {
            EXPECT_FALSE(c.send(host.mp, bad, -1)) << bad;
            EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket())) << bad;
        }
        SFakeClock clock;
        MpManager alone;
        EXPECT_FALSE(c.send(alone, 1, -1));
    }
}

TEST(WeaponSenders, TheHostsMessagesAreNotWrittenOnAClientNorForAnObjectOfNoPlayer)
{
    CDamage damage;
    damage.m_amount = 20.0f;
    damage.m_type = DAMAGE_SHOT;
    CGameObject stranger(50, 15);
    SSendersMatch client(false);
    // The object is a registered player, so the refusal comes from the client role and not from
    // the object.
    EXPECT_FALSE(client.mp.MP_ServerAddDamageMessage(&client.players[0], damage, vector3df()));
    EXPECT_FALSE(client.mp.MP_ServerAddActivatTrigger(77));
    EXPECT_EQ(0, SSendersMatch::Written(&client.mp.GetCommandsPacket()));

    SSendersMatch host(true);
    EXPECT_FALSE(host.mp.MP_ServerAddDamageMessage(&stranger, damage, vector3df()));
    EXPECT_FALSE(host.mp.MP_ServerAddDamageMessage(nullptr, damage, vector3df()));
    EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket()));
    EXPECT_TRUE(host.mp.MP_ServerAddDamageMessage(&host.players[2], damage, vector3df()));
    EXPECT_TRUE(host.mp.MP_ServerAddActivatTrigger(77));
    // Both messages share one packet, so the written size is the sum of the two lengths. The
    // damage message was queued first and therefore starts at byte 0.
    EXPECT_EQ(int(MP_MESSAGES_LENGTHS[MP_MESSAGE_DAMAGE] + MP_MESSAGES_LENGTHS[MP_MESSAGE_ACTIVATE_TRIGGER]),
              SSendersMatch::Written(&host.mp.GetCommandsPacket()));
    // Byte 1 is the player id 2, although that player's object was constructed with 3.
    EXPECT_EQ(2, host.Command()[1]);
    EXPECT_EQ(DAMAGE_SHOT, host.Command()[3]);
}

TEST(WeaponSenders, AShotAtAPlayerOutsideTheIdsNamesNone)
{
    // A receiver drops a whole launch whose target is neither a player id nor 255.
    SSendersMatch client(false);
    ASSERT_TRUE(client.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), 2510, 2, &client.players[1], 310,
                                                    40, vector3df(), -1, -1));
    MpLaunchBullet m;
    // The decode has to succeed before the target is looked at, because otherwise m would not hold
    // the message's values.
    ASSERT_TRUE(MpDecode(client.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_LAUNCH_BULLET], m));
    EXPECT_EQ(MP_PLAYER_NONE, m.target);
}
