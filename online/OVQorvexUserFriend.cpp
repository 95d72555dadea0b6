/*
 * Sends friend requests by GET and stores the count or list that comes back. Requests naming
 * another user pass through SendWho, which checks the name. OnUpdateSuccess fills m_count and
 * m_friends, which the getters read, before handing over to the base class.
 */
#include "online/OVQorvexUserFriend.h"

#include "online/QXApi.h"
#include "online/ReplyFields.h"

OVQorvexUserFriend::OVQorvexUserFriend()
{
    LoadConfig();
    CreateHttp();
}

int OVQorvexUserFriend::sendGetUserFriendsCount()
{
    const std::string r = RequestHead(FID_COUNT);
    QX_DEBUG_OUT("OVQorvexUserFriend::sendGetUserFriendsCount -> buffer = %s\n", r.c_str());
    return SendByGet(r.c_str());
}

int OVQorvexUserFriend::sendGetUserFriends(int a, int c)
{
    const std::string r = RequestHead(FID_LIST) + "a|" + std::to_string(a) + "|c|" + std::to_string(c) + "|";
    QX_DEBUG_OUT("OVQorvexUserFriend::sendGetUserFriends -> buffer = %s\n", r.c_str());
    return SendByGet(r.c_str());
}

int OVQorvexUserFriend::SendWho(int fid, const char* who, bool byNumber, const std::string& tail)
{
    // Null is tested first so the check gets a real string. A "|" inside the value would split it
    // into extra fields.
    if (!who || !QX_IsSafeValue(who))
        return RefuseRequest(fid);
    const std::string r = RequestHead(fid) + (byNumber ? "un|" : "n|") + who + "|" + tail;
    QX_DEBUG_OUT("OVQorvexUserFriend -> buffer = %s\n", r.c_str());
    return SendByGet(r.c_str());
}

int OVQorvexUserFriend::sendDelUserFriend(const char* who, bool byNumber)
{
    return SendWho(FID_DELETE, who, byNumber, "");
}

int OVQorvexUserFriend::sendConfirmUserFriend(const char* who, int accept, bool byNumber)
{
    return SendWho(FID_CONFIRM, who, byNumber, std::string("c|") + (accept ? "1" : "0") + "|");
}

int OVQorvexUserFriend::sendAddUserFriend(const char* who, const char* message, bool byNumber)
{
    // Tested before the cut, so an unsafe character past the 250th byte still refuses the request.
    // A null message is allowed and leaves out the "m" field.
    if (message && !QX_IsSafeValue(message))
        return RefuseRequest(FID_ADD);
    std::string tail;
    if (message)
        tail = std::string("m|") + std::string(message).substr(0, 250) + "|";
    return SendWho(FID_ADD, who, byNumber, tail);
}

void OVQorvexUserFriend::ParseList(const std::string& body)
{
    clearFriendsList();
    const ReplyFields fields(body, '|');
    const int32_t stated = fields.Int(1, 7);
    // A count is believed only as far as the records that came with it.
    const int32_t present = fields.Count() > 3 ? int32_t(fields.Count() - 3) : 0;
    // Records start at field 3. With 6 fields, 3 are present: a stated 5 gives 3, a stated 2 gives
    // 2, and -1 gives 0.
    m_count = stated < 0 ? 0 : stated < present ? stated : present;
    m_friends.resize(size_t(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        const ReplyFields record(fields.Text(size_t(i) + 3, 511), '^');
        // Field 3 is itself a comma list: "4.5,1,9" means reputation 4.5, 1 bad, 9 good.
        const ReplyFields reputation(record.Text(3, 255), ',');
        SFriend& f = m_friends[size_t(i)];
        f.number = record.Text(0, 127);
        f.name = record.Text(1, 127);
        f.country = record.Text(2, 127);
        f.reputation = reputation.Real(0);
        f.bad = reputation.Int(1);
        f.good = reputation.Int(2);
        f.totalTrophies = record.Int(4);
        f.state = record.Int(5);
        f.game = record.Text(6, 127);
        f.trophies = record.Int(7);
        f.language = record.Text(8, 2);
        f.avatarKey = record.Text(9, 31);
        f.avatarStamp = record.Text(10, 31);
    }
}

void OVQorvexUserFriend::OnUpdateSuccess(int fid)
{
    const std::string body(m_cursor ? m_cursor : "", size_t(GetResponseRemaining()));
    if (fid == FID_COUNT) {
        // After a count reply GetFriendsCount may say 12 while the list is empty; Has also checks
        // the vector's size, so GetName then returns nullptr.
        clearFriendsList();
        m_count = ReplyFields(body, '|').Int(0, 7);
        if (m_count < 0)
            m_count = 0;
    } else if (fid == FID_LIST) {
        ParseList(body);
    }
    // Called last, so the new data is already stored when the base class runs.
    OVQorvexWebComponent::OnUpdateSuccess(fid);
}
