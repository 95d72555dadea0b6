// OVQorvexUserFriend: the logged-in user's friends at the web service: the count, the list with
// each friend's name, country, reputation, state and avatar, and friend requests, confirmations
// and removals. Owned by the live glue; the lobby reads the names. Main thread only.
#pragma once

#include "online/OVQorvexWebComponent.h"

#include <string>
#include <vector>

class OVQorvexUserFriend : public OVQorvexWebComponent
{
public:
    enum { FID_ADD = 59, FID_DELETE = 60, FID_LIST = 61, FID_CONFIRM = 62, FID_COUNT = 73 };

    OVQorvexUserFriend();
    void OnUpdateSuccess(int fid) override;

    int sendGetUserFriendsCount();
    int sendGetUserFriends(int a, int c);
    // The other user goes by user number ("un") or by name ("n"); an unsafe or missing name is
    // refused with OnRequestFailure(fid, -100).
    int sendDelUserFriend(const char* who, bool byNumber);
    int sendConfirmUserFriend(const char* who, int accept, bool byNumber);
    int sendAddUserFriend(const char* who, const char* message, bool byNumber);

    int GetFriendsCount() const { return m_count; }
    const char* GetUserNumber(int i) const { return Has(i) ? m_friends[size_t(i)].number.c_str() : nullptr; }
    const char* GetName(int i) const { return Has(i) ? m_friends[size_t(i)].name.c_str() : nullptr; }
    const char* GetCountry(int i) const { return Has(i) ? m_friends[size_t(i)].country.c_str() : nullptr; }
    double GetReputation(int i) const { return Has(i) ? m_friends[size_t(i)].reputation : -1.0; }
    int GetBadReputationCount(int i) const { return Has(i) ? m_friends[size_t(i)].bad : -1; }
    int GetGoodReputationCount(int i) const { return Has(i) ? m_friends[size_t(i)].good : -1; }
    int GetTotalTrophyScore(int i) const { return Has(i) ? m_friends[size_t(i)].totalTrophies : -1; }
    int GetState(int i) const { return Has(i) ? m_friends[size_t(i)].state : -1; }
    const char* GetCurrentGame(int i) const { return Has(i) ? m_friends[size_t(i)].game.c_str() : nullptr; }
    int GetTrophy(int i) const { return Has(i) ? m_friends[size_t(i)].trophies : -1; }
    const char* GetLanguage(int i) const { return Has(i) ? m_friends[size_t(i)].language.c_str() : nullptr; }
    const char* GetAvatarKey(int i) const { return Has(i) ? m_friends[size_t(i)].avatarKey.c_str() : nullptr; }
    const char* GetAvatarLastUpdate(int i) const { return Has(i) ? m_friends[size_t(i)].avatarStamp.c_str() : nullptr; }
    void clearFriendsList() { m_friends.clear(); m_count = 0; }

private:
    struct SFriend
    {
        std::string number, name, country, game, language, avatarKey, avatarStamp;
        double reputation = 0.0;
        int32_t bad = 0, good = 0, totalTrophies = 0, state = 0, trophies = 0;
    };

    bool Has(int i) const { return i >= 0 && size_t(i) < m_friends.size() && i < m_count; }
    int SendWho(int fid, const char* who, bool byNumber, const std::string& tail);
    void ParseList(const std::string& body);

    int32_t m_count = 0;
    std::vector<SFriend> m_friends;
};
