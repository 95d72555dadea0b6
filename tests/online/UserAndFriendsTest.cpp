// The user and friends clients: every request text they write, refusals, and replies read
// field by field, with counts believed only as far as the records that came.
#include "OnlineTestSupport.h"

#include "online/OVQorvexUser.h"
#include "online/OVQorvexUserFriend.h"
#include "online/ReplyFields.h"
#include "online/SlimXml.h"

#include <gtest/gtest.h>

#include <functional>

using namespace onlinetestsupport;

namespace {

// Exercises the two clients from both sides: the text that reaches the server, and what the
// accessors return after a reply. The fixture gives both clients the user number 12 and one shared
// observer. Sent runs a whole exchange with the test server and returns the request it decoded,
// while Reply skips the exchange and hands a body straight to the parser. A refused request starts
// no exchange and shows as a return value other than 1, with an observer event of value -100 in
// the refusal cases.
class UserService : public ::testing::Test
{
protected:
    UserService()
    {
        // The constructor body runs after all members exist, so the address of observer, declared
        // last, is already valid.
        user.RegisterObserver(&observer);
        friends.RegisterObserver(&observer);
        // Shows up as u|12 in the expected requests that carry the client's own number.
        user.SetUID("12");
        friends.SetUID("12");
    }

    // Sends through one client and returns the text the server decoded.
    std::string Sent(OVQorvexWebComponent& client, const std::function<int()>& send)
    {
        // Without this count, a send that never reached the server would return the text of an
        // earlier request.
        const size_t before = service.server.RequestCount();
        if (send() != 1)
            return "<refused>";
        ConfiguredService::Run(client);
        return service.server.RequestCount() > before ? service.LastRequest() : "<nothing>";
    }

    // Hands a reply body to a client's parser as the service would.
    static void Reply(OVQorvexWebComponent& client, int fid, const std::string& body)
    {
        // The parser has to take the body in before OnUpdateSuccess, which uses fid to decide how
        // its fields are read. Bodies passed here start after the f|n|r|s| that full replies on
        // the server carry.
        client.StartResponseParser(body.c_str(), int(body.size()));
        client.OnUpdateSuccess(fid);
    }

    // Declared first and therefore destroyed last, so both clients are gone before the service is.
    ConfiguredService service;
    OVQorvexUser user;
    OVQorvexUserFriend friends;
    RecordingObserver observer;
};

TEST_F(UserService, WritesEveryRequestAsTheServiceReadsIt)
{
    struct SCase { const char* expected; std::function<int(OVQorvexUser&)> send; };
    // The closing flag of calls such as sendGetUserUID picks the tag: false writes n|ann|, true
    // writes un|77|. A null name leaves the field out, and requests 63 and 64 then end without a
    // closing bar, so the texts must match to the last character.
    const SCase cases[] = {
        {"f|14|i|4711|u|neo|p|pw|nu|neo2|o|1|", [](OVQorvexUser& u) { return u.sendChangeUserName("neo", "pw", "neo2", true); }},
        {"f|50|i|4711|u|neo|p|a|np|b|vp|b|", [](OVQorvexUser& u) { return u.sendChangePassword("neo", "a", "b", "b"); }},
        {"f|53|i|4711|u|neo|nf|2|", [](OVQorvexUser& u) { return u.sendGetCountry("neo", nullptr, 2); }},
        {"f|57|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetUsedApp(nullptr); }},
        {"f|58|i|4711|u|12|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserUID("ann", false); }},
        {"f|63|i|4711|u|12|d|0|l|0", [](OVQorvexUser& u) { return u.sendGetUserGameList(nullptr, 0, 0, false); }},
        {"f|63|i|4711|u|12|d|1|l|5|un|77|", [](OVQorvexUser& u) { return u.sendGetUserGameList("77", 1, 5, true); }},
        {"f|64|i|4711|u|12", [](OVQorvexUser& u) { return u.sendGetUserState(nullptr, false); }},
        {"f|65|i|4711|u|12|k|slot|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserStoreData("slot", "ann", false); }},
        {"f|66|i|4711|u|12|k|slot|d|data|", [](OVQorvexUser& u) { return u.sendSetUserStoreData("slot", "data"); }},
        {"f|68|i|4711|u|12|un|77|r|5|", [](OVQorvexUser& u) { return u.sendPointUserReputation("77", 5, true); }},
        {"f|70|i|4711|u|12|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserAvatar("ann", false); }},
        {"f|82|i|4711|u|12|email|a@b.test|sex|1|birthday|1999|", [](OVQorvexUser& u) {
             // Null and -1 mean "leave out": of these seven arguments only the email, the 1 for
             // sex and the birthday are written.
             return u.sendUpdateUserInfo("a@b.test", -1, nullptr, nullptr, nullptr, 1, "1999"); }},
        {"f|97|i|4711|u|12|a|3|", [](OVQorvexUser& u) { return u.sendSetUserState(3); }},
        {"f|101|i|4711|u|12|d|k1|", [](OVQorvexUser& u) { return u.sendDownloadUserAvatar("k1"); }},
        {"f|103|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetUserAvatarList(); }},
    };
    // One client sends all the cases in turn, so anything left over from one request would show in
    // the next text.
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, Sent(user, [&] { return c.send(user); })) << c.expected;
}

TEST_F(UserService, RefusesWithTheRequestsOwnFid)
{
    struct SCase { int fid; std::function<int(OVQorvexUser&)> send; };
    // Each row breaks a rule: passwords that differ, missing values, or values the call does not
    // take, such as state 1 where 3 is accepted above. The last two guard the format itself:
    // ann|un|1 would be read as a name followed by a separate un field, and the other holds a line
    // break.
    const SCase cases[] = {
        {50, [](OVQorvexUser& u) { return u.sendChangePassword("neo", "a", "b", "c"); }},
        {53, [](OVQorvexUser& u) { return u.sendGetCountry(nullptr, nullptr, 0); }},
        {65, [](OVQorvexUser& u) { return u.sendGetUserStoreData(nullptr, nullptr, false); }},
        {68, [](OVQorvexUser& u) { return u.sendPointUserReputation("ann", 3, false); }},
        {97, [](OVQorvexUser& u) { return u.sendSetUserState(1); }},
        {101, [](OVQorvexUser& u) { return u.sendDownloadUserAvatar(nullptr); }},
        {82, [](OVQorvexUser& u) { return u.sendUpdateUserInfo(nullptr, -1, nullptr, nullptr, nullptr, -1, nullptr); }},
        {58, [](OVQorvexUser& u) { return u.sendGetUserUID("ann|un|1", false); }},
        {66, [](OVQorvexUser& u) { return u.sendSetUserStoreData("k", "line\r\nbreak"); }},
    };
    for (const SCase& c : cases) {
        // Emptied for each case, so that events[0] can only come from the call below.
        observer.events.clear();
        EXPECT_EQ(0, c.send(user)) << c.fid;
        // Has to be an ASSERT, because the next two checks index the vector.
        ASSERT_EQ(1u, observer.events.size()) << c.fid;
        EXPECT_EQ(c.fid, observer.events[0].fid);
        EXPECT_EQ(-100, observer.events[0].value);
    }
    // None of the refusals may leave the client waiting for an exchange that was never begun.
    EXPECT_FALSE(user.IsBusy());
}

TEST_F(UserService, ReadsStateAvatarGameListAndProfileReplies)
{
    // t is read as the state, x as its text and a as its value.
    Reply(user, 64, "t|2|x|away|a|7|");
    EXPECT_EQ(2, user.getCurrentUserState());
    EXPECT_EQ(7, user.getStateValue());
    EXPECT_EQ("away", user.getStateText());

    Reply(user, 70, "d|mine|t|100|");
    // The name decides where the key goes: with n|ann| it lands in the other user's fields, and
    // the own key from the reply before stays as it was.
    Reply(user, 70, "n|ann|d|hers|t|200|");
    EXPECT_EQ("mine", user.getUserAvatarKey());
    EXPECT_EQ("hers", user.getOtherUserAvatarKey());
    EXPECT_EQ("ann", user.getOtherUserName());

    // A bar closes each record and what follows the last bar counts as one more, so two games give
    // three records. The third has an empty name, not a null one.
    Reply(user, 63, "p1^First^3|p2^Second^12345678|");
    ASSERT_EQ(3, user.getNumberUserGameList());
    EXPECT_EQ(1234567, user.getUserGameTrophy(1));  // seven digits kept
    EXPECT_STREQ("", user.getUserGameName(2));
    // An index outside the list gives -1.
    EXPECT_EQ(-1, user.getUserGameTrophy(-1));

    // Only some fields are checked: b as the user name, d as the email flag, j as the last name
    // and o as the trophy total.
    Reply(user, 81, "a|v1|b|neo|c|n@x.test|d|1|e|FR|f|key|g|stamp|h|4|i|Neo|j|Anderson|k|1|l|1999|m|60|o|9|");
    EXPECT_EQ("neo", user.getUserName());
    EXPECT_TRUE(user.getEmailFlag());
    EXPECT_EQ("Anderson", user.getLastName());
    EXPECT_EQ(9, user.getTotalTrophy());

    // No bar after the last record, so the count is 2, with no empty record as in the game list.
    // The key of 200 characters is cut to 31.
    Reply(user, 103, "k1^s1^1|" + std::string(200, 'k') + "^s2^2");
    ASSERT_EQ(2, user.getAvatarListCount());
    EXPECT_EQ(31u, std::strlen(user.getAvatarKey(1)));
    // Index 2 is past the end; this accessor answers 0 there, where the trophy accessor answers
    // -1.
    EXPECT_EQ(0, user.getAvatarStatus(2));

    // The record without a tag is split at its commas: 4.5 is the reputation and the third number,
    // 8, the good count.
    Reply(user, 67, "n|ann|4.5,2,8|");
    EXPECT_DOUBLE_EQ(4.5, user.getUserReputation());
    EXPECT_EQ(8, user.getUserGoodReputationCount());
}

// The rankings screen downloads one row's avatar after another and reads the avatar data after
// each: a reply that names another user leaves no earlier row's picture there.
TEST_F(UserService, AnAvatarDownloadAboutAnotherUserLeavesNoEarlierPicture)
{
    service.server.SetReply(101, "f|101|r|s|MINE|");
    ASSERT_EQ("f|101|i|4711|u|12|d|k1|", Sent(user, [&] { return user.sendDownloadUserAvatar("k1"); }));
    // Has to hold first: the empty check below proves something only if a picture was there
    // before.
    EXPECT_EQ("MINE", user.getUserAvatarData());

    service.server.SetReply(101, "f|101|r|s|n|ann|HERS|");
    Sent(user, [&] { return user.sendDownloadUserAvatar("k2"); });
    // Unlike the avatar key of reply 70, which survives a reply about someone else, the own
    // picture must be gone once this exchange is over.
    EXPECT_EQ("", user.getUserAvatarData());
    EXPECT_EQ("HERS", user.getOtherUserAvatarData());
    EXPECT_EQ("ann", user.getOtherUserName());
}

TEST_F(UserService, TrophiesIconsAndFeeds)
{
    struct SCase { const char* expected; std::function<int(OVQorvexUser&)> send; };
    const int ids[] = {3, 17};
    // Ids are joined with commas, so {3, 17} with count 2 becomes t|3,17|. The -1 for
    // sendGetAdvRSS and the null for sendGetPromoRss write no field.
    const SCase cases[] = {
        {"f|84|i|4711|u|12|t|5|rt|2|", [](OVQorvexUser& u) { return u.sendGetTrophyIcon(5, 2); }},
        {"f|85|i|4711|u|12|t|3,17|", [&](OVQorvexUser& u) { return u.sendAwardTrophy(ids, 2); }},
        {"f|87|i|4711|u|12|p|2|n|ann|", [](OVQorvexUser& u) { return u.sendGetUserGameTrophyList(2, "ann", false); }},
        {"f|88|i|4711|u|12|", [](OVQorvexUser& u) { return u.sendGetAdvRSS(-1); }},
        {"f|90|i|4711|u|12|p|1|pn|x|", [](OVQorvexUser& u) { return u.sendGetGameIcon(1, "x"); }},
        {"f|204|i|4711|y|1|nid|2|l|EN|", [](OVQorvexUser& u) { return u.sendGetPromoRss(nullptr, 1, 2, "EN"); }},
        {"f|205|i|4711|a|9|u|12|", [](OVQorvexUser& u) { return u.sendGetPromoAttachment("12", 9); }},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, Sent(user, [&] { return c.send(user); })) << c.expected;
    EXPECT_EQ(0, user.sendGetTrophyIcon(1, 3));
    EXPECT_EQ("<refused>", Sent(user, [&] { return user.sendAwardTrophy(nullptr, 0); }));

    // The tag decides the place, not the order: a comes first but fills m_trophyIcon2, and b fills
    // m_trophyIcon1.
    Reply(user, 84, "a|second|b|first|");
    EXPECT_EQ("first", user.m_trophyIcon1);
    EXPECT_EQ("second", user.m_trophyIcon2);
    const std::string feed = "<rss><channel><title>P</title><item><id>4</id></item></channel></rss>";
    Reply(user, 204, feed);
    // A further feed is added to the earlier ones instead of replacing them, so two replies of one
    // channel each leave two channels.
    Reply(user, 204, feed);
    ASSERT_EQ(2u, user.m_promoFeed.channels.size());
    EXPECT_EQ("4", user.m_promoFeed.channels[1].items.at(0).id);
    // An advert feed that is cut off before its end (the rss element never closes) adds nothing.
    service.server.SetReply(88, "f|88|r|s|<rss><channel><title>A</title><item><id>5</id></item></channel>|");
    Sent(user, [&] { return user.sendGetAdvRSS(-1); });
    EXPECT_TRUE(user.m_advFeed.channels.empty());
    // x is the icon, y is cut to seven characters (12345678901 becomes 1234567) and z is read as
    // the number 42.
    Reply(user, 90, "x|icon|y|12345678901|z|42|");
    EXPECT_EQ("icon", user.m_gameIcon);
    EXPECT_EQ("1234567", user.m_gameIconValue3);
    EXPECT_EQ(42, user.m_gameIconValue5);
    // With x where d is expected, d stays empty and t must still be found in the fields that
    // follow.
    Reply(user, 98, "x|t|terms|");
    EXPECT_EQ("", user.m_conditionsD);
    EXPECT_EQ("terms", user.m_conditionsT);  // the "d" test used up only "x"
    Reply(user, 98, "d|rules|t|terms|");
    EXPECT_EQ("rules", user.m_conditionsD);
    EXPECT_EQ("terms", user.m_conditionsT);
}

TEST_F(UserService, FriendListFromTheServiceReachesTheAccessors)
{
    service.server.AddUser("neo", "pw", 12);
    service.server.AddUser("ann", "pw", 13);
    service.server.AddUser("bob", "pw", 14);
    // Only ann is a friend beforehand. The add request below brings in bob, so the list then holds
    // ann at index 0 and bob, number 14, at index 1.
    service.server.AddFriend(12, 13);
    EXPECT_EQ("f|59|i|4711|u|12|n|bob|", Sent(friends, [&] { return friends.sendAddUserFriend("bob", nullptr, false); }));
    EXPECT_EQ("f|61|i|4711|u|12|a|0|c|0|", Sent(friends, [&] { return friends.sendGetUserFriends(0, 0); }));
    ASSERT_EQ(2, friends.GetFriendsCount());
    EXPECT_STREQ("ann", friends.GetName(0));
    EXPECT_STREQ("14", friends.GetUserNumber(1));
    EXPECT_DOUBLE_EQ(4.5, friends.GetReputation(0));
    EXPECT_EQ(9, friends.GetGoodReputationCount(1));
    EXPECT_STREQ("en", friends.GetLanguage(0));
    // Index 2 is one past the end: the name comes back as null and the state as -1, so callers
    // have to check for both.
    EXPECT_EQ(nullptr, friends.GetName(2));
    EXPECT_EQ(-1, friends.GetState(2));
    EXPECT_EQ("f|60|i|4711|u|12|un|13|", Sent(friends, [&] { return friends.sendDelUserFriend("13", true); }));
    // Sent as it stands, the bars in this name would add an un field to the request.
    EXPECT_EQ("<refused>", Sent(friends, [&] { return friends.sendAddUserFriend("x|un|1", nullptr, false); }));
}

TEST_F(UserService, FriendCountsAreBelievedOnlyAsFarAsTheRecords)
{
    struct SCase { const char* body; int count; const char* lastName; };
    // The second field is the claimed count and the records start after the third; the smaller of
    // claim and records wins. A claim of 2000000000 with ann, bob and the empty tail gives 3, a
    // claim of 2 with ann alone gives 1, and a negative claim gives 0.
    const SCase cases[] = {
        {"0|2|0|1^ann|", 2, ""},                 // the empty record after the last "|"
        {"0|2|0|1^ann", 1, "ann"},
        {"0|2000000000|0|1^ann|2^bob|", 3, ""},  // a huge count allocates nothing
        {"0|-5|0|1^ann|", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const SCase& c : cases) {
        Reply(friends, 61, c.body);
        EXPECT_EQ(c.count, friends.GetFriendsCount()) << c.body;
        // For a count of 0 this asks for index -1, which must give null.
        const char* last = friends.GetName(c.count - 1);
        // Compares the two for null first, so the text comparison below runs only when both are
        // present.
        EXPECT_EQ(c.lastName == nullptr, last == nullptr) << c.body;
        if (c.lastName && last) {
            EXPECT_STREQ(c.lastName, last) << c.body;
        }
    }
    // Reply 73 carries a count without records and the count is taken as it is. A count above zero
    // therefore does not promise that GetName returns a name.
    Reply(friends, 73, "5|");
    EXPECT_EQ(5, friends.GetFriendsCount());
    EXPECT_EQ(nullptr, friends.GetName(0));
}

// Replies near the size the exchange accepts, from our server, read in the frame that ends
// them: the lists and feeds they fill stay within a bound, so that frame's work is bounded too.
TEST_F(UserService, RepliesOfAMegabyteFillBoundedListsAndFeeds)
{
    std::string games;
    // Six bytes a record make 600,000 bytes.
    for (int i = 0; i < 100000; ++i)
        games += "p^g^1|";
    std::string feed = "<rss><channel>";
    // Seven bytes an item make 728,000 bytes, each item being an element of its own for the
    // parser.
    for (int i = 0; i < 104000; ++i)
        feed += "<item/>";
    feed += "</channel></rss>";
    struct SCase { const char* name; int fid; std::string body; std::function<int()> send; std::function<size_t()> kept; };
    const SCase cases[] = {
        {"game list of 100,000 records", 63, "f|63|r|s|" + games,
         [&] { return user.sendGetUserGameList(nullptr, 0, 0, false); }, [&] { return size_t(user.getNumberUserGameList()); }},
        {"feed of 104,000 items", 204, "f|204|r|s|" + feed,
         [&] { return user.sendGetPromoRss(nullptr, 1, 2, "EN"); },
         [&] { return user.m_promoFeed.channels.empty() ? 0 : user.m_promoFeed.channels[0].items.size(); }},
    };
    for (const SCase& c : cases) {
        // Keeps the reply under the size limit of the exchange, so that the bounds on lists and
        // feeds are what gets tested.
        ASSERT_LT(c.body.size(), OVQorvexSocket::MaxReplyBytes - 100) << c.name;
        service.server.SetReply(c.fid, c.body);
        observer.events.clear();
        ASSERT_EQ(1, c.send()) << c.name;
        // Update is called once per pass until the client is no longer busy; the observer must
        // then hold exactly one event, a success, even though the content was cut short.
        ASSERT_TRUE(Pump([&] { user.Update(); }, [&] { return !user.IsBusy(); }, 20000)) << c.name;
        ASSERT_EQ(1u, observer.events.size()) << c.name;
        EXPECT_EQ("success", observer.events[0].kind) << c.name;
        // The lower bound rules out a list that passes the limits below merely because the
        // oversized content was dropped.
        EXPECT_GT(c.kept(), 100u) << c.name;
        // Both limits are applied to both cases, so the smaller of MaxNodes and MaxFields has to
        // hold for the game list as well as for the feed.
        EXPECT_LE(c.kept(), size_t(slim::XmlDocument::MaxNodes)) << c.name;
        EXPECT_LE(c.kept(), ReplyFields::MaxFields) << c.name;
    }
}

} // namespace
