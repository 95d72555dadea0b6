// OVQorvexUser: user accounts and profiles at the web service: name, password, e-mail and
// country changes, lost passwords, user lookups, the profile, the online state, reputation, best
// score, a key-value store, the games a user played, and avatars. Requests about another user
// name them by user number ("un") or by name ("n"); replies about another user begin with "n"
// and that name. Every value enters a request only when it is safe (no "|", no control
// character); otherwise OnRequestFailure(fid, -100) and nothing is sent. Main thread only.
#pragma once

#include "online/OVQorvexWebComponent.h"
#include "online/RssFeed.h"

#include <string>
#include <vector>

// Keeps the account and profile data the web service last returned and offers the send methods
// that ask for it. The fid joins the two halves: it stands in the request text that Head starts,
// and it comes back to OnUpdateSuccess to tell which reply has arrived. Results therefore make
// sense only after the matching reply. They are read through the getters or, for icons, feeds and
// conditions, from the public fields. A getter sends nothing; until something has been stored it
// gives the member's starting value, such as an empty string, 0 or -1.
class OVQorvexUser : public OVQorvexWebComponent
{
public:
    // These numbers go out in the request text, so they are part of the protocol: renumbering one
    // would ask the service for something else. The values have gaps and are not in order, so a
    // new entry needs its number written out.
    enum { FID_CHANGE_NAME = 14, FID_CHANGE_PASSWORD = 50, FID_CHANGE_EMAIL = 51, FID_RETRIEVE_PASSWORD = 52,
           FID_GET_COUNTRY = 53, FID_CHANGE_COUNTRY = 54, FID_USED_APP = 57, FID_USER_UID = 58,
           FID_GAME_LIST = 63, FID_GET_STATE = 64, FID_GET_STORE = 65, FID_SET_STORE = 66, FID_REPUTATION = 67,
           FID_POINT_REPUTATION = 68, FID_BEST_SCORE = 69, FID_AVATAR = 70, FID_UPLOAD_AVATAR = 71,
           FID_DEL_STORE = 72, FID_USER_INFO = 81, FID_UPDATE_INFO = 82, FID_SET_STATE = 97,
           FID_DOWNLOAD_AVATAR = 101, FID_DEL_AVATAR = 102, FID_AVATAR_LIST = 103,
           FID_TROPHY_ICON = 84, FID_AWARD_TROPHY = 85, FID_GAME_TROPHIES = 86, FID_USER_TROPHIES = 87,
           FID_ADV_RSS = 88, FID_ADV_ATTACHMENT = 89, FID_GAME_ICON = 90, FID_CONDITIONS = 98,
           FID_CHAT_WARNING = 99, FID_PROMO_RSS = 204, FID_PROMO_ATTACHMENT = 205 };

    OVQorvexUser();
    void OnUpdateSuccess(int fid) override;

    int sendChangeUserName(const char* user, const char* password, const char* newName, bool o);
    int sendChangePassword(const char* user, const char* password, const char* newPassword, const char* verify);
    int sendChangeEmail(const char* user, const char* password, const char* newEmail);
    int sendRetrievalPassword(const char* user);
    int sendGetCountry(const char* user, const char* name, int nf);
    int sendChangeCountry(const char* user, const char* password, const char* newCountry);
    int sendGetUsedApp(const char* user);
    int sendGetUserUID(const char* who, bool byNumber);
    int sendGetUserGameList(const char* who, int d, int l, bool byNumber);
    int sendGetUserState(const char* who, bool byNumber);
    int sendGetUserStoreData(const char* key, const char* who, bool byNumber);
    // Takes no user, unlike sendGetUserStoreData, and the same goes for sendDelUserStoreData:
    // through this class another user's store can be read but not written or deleted.
    int sendSetUserStoreData(const char* key, const char* data);
    int sendGetReputation(const char* who, bool byNumber);
    int sendPointUserReputation(const char* who, int r, bool byNumber);
    int sendGetUserBestScore(const char* who, bool byNumber);
    int sendGetUserAvatar(const char* who, bool byNumber);
    int sendUploadUserAvatar(const char* data);
    int sendDelUserStoreData(const char* key);
    int sendGetUserInfo(const char* who, bool byNumber);
    // emailFlag and sex are ints here, while the stored copies behind getEmailFlag and getSex are
    // bools, so a value other than 0 or 1 would not come back unchanged from those getters.
    int sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                           const char* lastName, int sex, const char* birthday);
    int sendSetUserState(int a);
    int sendDownloadUserAvatar(const char* key);
    int sendDelUserAvatar(const char* key);
    int sendGetUserAvatarList();

    // Trophies, icons, feeds and their attachments; the owner reads the results from the public
    // fields below.
    int sendGetTrophyIcon(int t, int rt);
    // The pointer carries no length, so n is the only bound: ids must point to at least n readable
    // ints.
    int sendAwardTrophy(const int* ids, int n);
    int sendGetGameTrophyList(int p);
    int sendGetUserGameTrophyList(int p, const char* who, bool byNumber);
    int sendGetAdvRSS(int p);
    int sendGetAdvAttachment(int a);
    int sendGetGameIcon(int p, const char* pn);
    int sendGetGeneralConditions(const char* l);
    int sendGetChatWarning();
    int sendGetPromoRss(const char* u, int y, int nid, const char* l);
    int sendGetPromoAttachment(const char* u, int a);

    // Each of these fields holds a single result, not one per request, so copy a value before
    // asking for another of the same kind.
    std::string m_gameIcon;
    std::string m_trophyIcon1;
    std::string m_trophyIcon2;
    int32_t m_requestedIconType = -1;
    std::string m_gameIconValue3;  // at most 7 characters
    int32_t m_gameIconValue5 = 0;
    rss m_advFeed;
    std::string m_advAttachment;
    rss m_promoFeed;
    std::string m_promoAttachment;
    std::string m_chatWarning;
    std::string m_conditionsD;
    std::string m_conditionsT;

    // Null becomes an empty string, because assigning a null char pointer to std::string is
    // undefined. This changes only the local copy and sends nothing to the service.
    void setPassword(const char* password) { m_password = password ? password : ""; }
    void processUserTrophy(const char* body);
    void processUploadAvatar(const char*) {}

    // The string getters return references to the members, not copies. The text changes under the
    // caller when the member is next written, so keep a copy if the old value matters.
    const std::string& getLookedUpUID() const { return m_lookedUpUid; }
    const std::string& getProfileValue() const { return m_profileValue; }
    const std::string& getUserName() const { return m_userName; }
    const std::string& getPassword() const { return m_password; }
    const std::string& getEmail() const { return m_email; }
    bool getEmailFlag() const { return m_emailFlag; }
    const std::string& getCountry() const { return m_country; }
    const std::string& getFirstName() const { return m_firstName; }
    const std::string& getLastName() const { return m_lastName; }
    bool getSex() const { return m_sex; }
    const std::string& getBirthday() const { return m_birthday; }
    int getOnlineTime() const { return m_onlineTime; }
    int getTotalTrophy() const { return m_totalTrophies; }
    int getNumberUserGameList() const { return int(m_games.size()); }
    // The pointer belongs to the entry in m_games and dangles once the list is cleared or
    // refilled. With 3 games, indexes 0 to 2 give text, while -1 and 3 give nullptr.
    const char* getUserGamePID(int i) const { return HasGame(i) ? m_games[size_t(i)].pid.c_str() : nullptr; }
    const char* getUserGameName(int i) const { return HasGame(i) ? m_games[size_t(i)].name.c_str() : nullptr; }
    // -1 means there is no such entry, which keeps it apart from a listed game with 0 trophies.
    int getUserGameTrophy(int i) const { return HasGame(i) ? m_games[size_t(i)].trophies : -1; }
    int getStateValue() const { return m_stateValue; }
    int getCurrentUserState() const { return m_currentState; }
    const std::string& getStateText() const { return m_stateText; }
    double getUserReputation() const { return m_reputation; }
    int getUserBadReputationCount() const { return m_bad; }
    int getUserGoodReputationCount() const { return m_good; }
    int getUserTrophy() const { return m_userTrophies; }
    int getUserBestScore() const { return m_bestScore; }
    // The avatar key and stamp of the last avatar entry about the player and about the named
    // user, each empty when that entry had none (the user has no avatar).
    const std::string& getUserAvatarKey() const { return m_avatarKey; }
    const std::string& getUserAvatarLastUpdate() const { return m_avatarStamp; }
    const std::string& getOtherUserAvatarKey() const { return m_otherAvatarKey; }
    const std::string& getOtherUserAvatarLastUpdate() const { return m_otherAvatarStamp; }
    const std::string& getUserAvatarData() const { return m_avatarData; }
    const std::string& getOtherUserAvatarData() const { return m_otherAvatarData; }
    const std::string& getUserData() const { return m_storeData; }
    const std::string& getOtherUserName() const { return m_otherName; }
    int getAvatarListCount() const { return int(m_avatars.size()); }
    // Same lifetime as the game strings: the pointer is good only until m_avatars changes, for
    // example by clearAvatarList.
    const char* getAvatarKey(int i) const { return HasAvatar(i) ? m_avatars[size_t(i)].key.c_str() : nullptr; }
    const char* getAvatarLastUpdate(int i) const { return HasAvatar(i) ? m_avatars[size_t(i)].stamp.c_str() : nullptr; }
    // Returns 0 for a bad index, which is also the starting status of a real entry. To tell the
    // two apart, check the index against getAvatarListCount first.
    int getAvatarStatus(int i) const { return HasAvatar(i) ? m_avatars[size_t(i)].status : 0; }

    void clearUserInformation();
    void clearUserState();
    // Invalidates every pointer that getUserGamePID and getUserGameName have handed out.
    void clearUserGameList() { m_games.clear(); }
    void clearAvatarList() { m_avatars.clear(); }

private:
    struct SGame { std::string pid, name; int32_t trophies = 0; };
    struct SAvatar { std::string key, stamp; int32_t status = 0; };

    // The sign is tested before the cast, so a negative index is turned away before it could
    // become a huge size_t. An empty list refuses every index.
    bool HasGame(int i) const { return i >= 0 && size_t(i) < m_games.size(); }
    bool HasAvatar(int i) const { return i >= 0 && size_t(i) < m_avatars.size(); }
    // A caller that leaves out post gets false, so a request that needs it must say so.
    int Send(int fid, const std::string& request, bool post = false);
    // The head "f|fid|i|game|u|" with user (the stored id when null).
    std::string Head(int fid, const char* user) const;
    // Static, so the result depends on the two arguments alone and not on the stored user.
    static std::string Who(const char* who, bool byNumber);
    // The index of the first data field: 2 after an other-user prefix ("n", name), else 0.
    size_t OtherUserPrefix(const class ReplyFields& fields);
    void ParseGameList(const std::string& body);
    void ParseState(const std::string& body);
    void ParseAvatar(const std::string& body);
    void ParseInfo(const std::string& body);
    // One parser serves several kinds of reply, so it needs the fid to know which one the body
    // belongs to; the parsers above each take the body alone.
    void ParseFeedsAndIcons(int fid, const std::string& body);

    std::string m_lookedUpUid, m_profileValue, m_userName, m_password, m_email, m_country, m_firstName,
        m_lastName, m_birthday;
    bool m_emailFlag = false;
    bool m_sex = false;
    int32_t m_onlineTime = 0;
    int32_t m_totalTrophies = 0;
    std::vector<SGame> m_games;
    // Starts at -1, as do the current state and the best score, so that a value never received
    // differs from a real 0. The trophy totals and reputation counts start at 0 and give no such
    // hint.
    int32_t m_stateValue = -1;
    int32_t m_currentState = -1;
    std::string m_stateText;
    double m_reputation = 0.0;
    int32_t m_bad = 0;
    int32_t m_good = 0;
    int32_t m_userTrophies = 0;
    int32_t m_bestScore = -1;
    // The player's avatar values and those of another user have separate members, so looking up
    // someone else does not overwrite the player's own.
    std::string m_avatarKey, m_otherAvatarKey, m_avatarStamp, m_otherAvatarStamp, m_avatarData,
        m_otherAvatarData, m_storeData, m_otherName;
    std::vector<SAvatar> m_avatars;
};
