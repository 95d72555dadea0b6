/*
 * Turns account, profile, avatar, trophy and feed calls into "key|value|" request text and turns
 * the replies back into members. The send methods check what they are given, put Head in front of
 * their own pieces and pass the result to Send, which goes out by GET or POST. When a reply is in,
 * OnUpdateSuccess picks a parser by fid, fills the members and then hands over to the base class.
 * Replies about another player start with "n" and a name, which OtherUserPrefix strips into
 * m_otherName. That member is shared by many replies, so it must be read before the next one
 * arrives.
 */
#include "online/OVQorvexUser.h"

#include "online/QXApi.h"
#include "online/ReplyFields.h"

#include <initializer_list>

namespace {

// Store data and avatar data are bounded only by the reply itself.
const size_t WholeField = OVQorvexSocket::MaxReplyBytes;

std::string Num(int value) { return std::to_string(value); }

} // namespace

OVQorvexUser::OVQorvexUser()
{
    // LoadConfig is virtual, and a virtual call made during construction does not reach an
    // override in a class derived from this one. Such a class would have to load its own settings
    // in its own constructor.
    LoadConfig();
    CreateHttp();
}

// fid is not used here because the request text already carries it. The return value is that of
// SendByPost or SendByGet, unchanged.
int OVQorvexUser::Send(int fid, const std::string& request, bool post)
{
    (void)fid;
    // Requests of the change methods hold passwords in plain text, so the log line must keep going
    // through QX_MaskSecrets.
    QX_DEBUG_OUT("OVQorvexUser -> buffer = %s\n", QX_MaskSecrets(request.c_str()).c_str());
    return post ? SendByPost(request.c_str()) : SendByGet(request.c_str());
}

// Builds the common start of a request without a closing bar, so the next piece has to begin with
// "|". A null user means the uid this object holds: for fid 7, game 12 and uid "ab" the text is
// "f|7|i|12|u|ab".
std::string OVQorvexUser::Head(int fid, const char* user) const
{
    return "f|" + Num(fid) + "|i|" + std::to_string(m_ogi) + "|u|" + (user ? std::string(user) : m_uid);
}

// Names the player a request is about, with a bar on both sides: Who("Bob", false) gives
// "|n|Bob|", and byNumber swaps the key for "|un|". A null who gives an empty string, so the
// request then names nobody but the uid in Head and ends without a closing bar.
std::string OVQorvexUser::Who(const char* who, bool byNumber)
{
    return who ? std::string(byNumber ? "|un|" : "|n|") + who + "|" : std::string();
}

int OVQorvexUser::sendChangeUserName(const char* user, const char* password, const char* newName, bool o)
{
    // The null tests must stay first, since adding a null pointer to a std::string is undefined.
    // The values are then joined between bars without escaping, so they are checked before that: a
    // "|" inside a name would be read as the start of another field. A request with a password
    // also needs IsSecureService.
    if (!user || !password || !newName || !QX_AreSafeValues({user, password, newName}) ||
        !IsSecureService())
        return RefuseRequest(FID_CHANGE_NAME);
    return Send(FID_CHANGE_NAME, Head(FID_CHANGE_NAME, user) + "|p|" + password + "|nu|" + newName + "|o|" +
                                     (o ? "1" : "0") + "|");
}

int OVQorvexUser::sendChangePassword(const char* user, const char* password, const char* newPassword,
                                     const char* verify)
{
    // Wrapping newPassword in a std::string makes this compare the characters, not the two
    // pointers. The null tests to its left guard that construction. A mismatch is refused here,
    // before anything is sent.
    if (!user || !password || !newPassword || !verify || std::string(newPassword) != verify ||
        !QX_AreSafeValues({user, password, newPassword}) ||
        !IsSecureService())
        return RefuseRequest(FID_CHANGE_PASSWORD);
    return Send(FID_CHANGE_PASSWORD, Head(FID_CHANGE_PASSWORD, user) + "|p|" + password + "|np|" + newPassword +
                                         "|vp|" + verify + "|");
}

int OVQorvexUser::sendChangeEmail(const char* user, const char* password, const char* newEmail)
{
    if (!user || !password || !newEmail || !QX_AreSafeValues({user, password, newEmail}) ||
        !IsSecureService())
        return RefuseRequest(FID_CHANGE_EMAIL);
    return Send(FID_CHANGE_EMAIL, Head(FID_CHANGE_EMAIL, user) + "|p|" + password + "|ne|" + newEmail + "|");
}

int OVQorvexUser::sendRetrievalPassword(const char* user)
{
    // No IsSecureService test as in the change methods, because this request carries no password.
    if (!user || !QX_IsSafeValue(user))
        return RefuseRequest(FID_RETRIEVE_PASSWORD);
    return Send(FID_RETRIEVE_PASSWORD, Head(FID_RETRIEVE_PASSWORD, user) + "|");
}

int OVQorvexUser::sendGetCountry(const char* user, const char* name, int nf)
{
    // Here user must be given, although Head could fall back to the held uid. Only name is
    // optional, and a null name leaves out its whole "|n|" piece.
    if (!user || !QX_AreSafeValues({user, name}))
        return RefuseRequest(FID_GET_COUNTRY);
    return Send(FID_GET_COUNTRY, Head(FID_GET_COUNTRY, user) + (name ? std::string("|n|") + name : "") + "|nf|" +
                                     Num(nf) + "|");
}

int OVQorvexUser::sendChangeCountry(const char* user, const char* password, const char* newCountry)
{
    if (!user || !password || !newCountry || !QX_AreSafeValues({user, password, newCountry}) ||
        !IsSecureService())
        return RefuseRequest(FID_CHANGE_COUNTRY);
    return Send(FID_CHANGE_COUNTRY, Head(FID_CHANGE_COUNTRY, user) + "|p|" + password + "|nc|" + newCountry + "|");
}

int OVQorvexUser::sendGetUsedApp(const char* user)
{
    // A null user that passes the check is not an error: Head then puts in the held uid.
    if (!QX_IsSafeValue(user))
        return RefuseRequest(FID_USED_APP);
    return Send(FID_USED_APP, Head(FID_USED_APP, user) + "|");
}

int OVQorvexUser::sendGetUserUID(const char* who, bool byNumber)
{
    if (!who || !QX_IsSafeValue(who))
        return RefuseRequest(FID_USER_UID);
    return Send(FID_USER_UID, Head(FID_USER_UID, nullptr) + Who(who, byNumber));
}

int OVQorvexUser::sendGetUserGameList(const char* who, int d, int l, bool byNumber)
{
    if (d < 0 || l < 0 || !QX_IsSafeValue(who))
        return RefuseRequest(FID_GAME_LIST);
    return Send(FID_GAME_LIST, Head(FID_GAME_LIST, nullptr) + "|d|" + Num(d) + "|l|" + Num(l) + Who(who, byNumber));
}

int OVQorvexUser::sendGetUserState(const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_GET_STATE);
    return Send(FID_GET_STATE, Head(FID_GET_STATE, nullptr) + Who(who, byNumber));
}

int OVQorvexUser::sendGetUserStoreData(const char* key, const char* who, bool byNumber)
{
    if (!key || !QX_AreSafeValues({key, who}))
        return RefuseRequest(FID_GET_STORE);
    return Send(FID_GET_STORE, Head(FID_GET_STORE, nullptr) + "|k|" + key + Who(who, byNumber));
}

int OVQorvexUser::sendSetUserStoreData(const char* key, const char* data)
{
    if (!key || !QX_AreSafeValues({key, data}))
        return RefuseRequest(FID_SET_STORE);
    // Null data is sent as an empty value, "|d||", so the key still goes out. The data is not cut
    // to a length here, and the request goes by POST.
    return Send(FID_SET_STORE, Head(FID_SET_STORE, nullptr) + "|k|" + key + "|d|" + (data ? data : "") + "|", true);
}

int OVQorvexUser::sendGetReputation(const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_REPUTATION);
    return Send(FID_REPUTATION, Head(FID_REPUTATION, nullptr) + Who(who, byNumber));
}

int OVQorvexUser::sendPointUserReputation(const char* who, int r, bool byNumber)
{
    // Only 1 and 5 are accepted for r. The test for a null who also protects the format below: the
    // "r|" piece has no leading bar and relies on the one that closes Who, as in "|n|Bob|r|5|".
    // With an empty Who it would run into the uid.
    if (!who || (r != 1 && r != 5) || !QX_IsSafeValue(who))
        return RefuseRequest(FID_POINT_REPUTATION);
    return Send(FID_POINT_REPUTATION, Head(FID_POINT_REPUTATION, nullptr) + Who(who, byNumber) + "r|" + Num(r) + "|");
}

int OVQorvexUser::sendGetUserBestScore(const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_BEST_SCORE);
    return Send(FID_BEST_SCORE, Head(FID_BEST_SCORE, nullptr) + Who(who, byNumber));
}

int OVQorvexUser::sendGetUserAvatar(const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_AVATAR);
    // Who is not used because this request always has a bar after Head, even for a null who. Who
    // starts with its own bar, so adding it here would give "||n|".
    return Send(FID_AVATAR, Head(FID_AVATAR, nullptr) + "|" +
                                (who ? std::string(byNumber ? "un|" : "n|") + who + "|" : ""));
}

int OVQorvexUser::sendUploadUserAvatar(const char* data)
{
    if (!data || !QX_IsSafeValue(data))
        return RefuseRequest(FID_UPLOAD_AVATAR);
    return Send(FID_UPLOAD_AVATAR, Head(FID_UPLOAD_AVATAR, nullptr) + "|d|" + data + "|", true);
}

int OVQorvexUser::sendDelUserStoreData(const char* key)
{
    if (!key || !QX_IsSafeValue(key))
        return RefuseRequest(FID_DEL_STORE);
    return Send(FID_DEL_STORE, Head(FID_DEL_STORE, nullptr) + "|k|" + key + "|");
}

int OVQorvexUser::sendGetUserInfo(const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_USER_INFO);
    return Send(FID_USER_INFO, Head(FID_USER_INFO, nullptr) + Who(who, byNumber));
}

int OVQorvexUser::sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                                     const char* lastName, int sex, const char* birthday)
{
    // Null marks a text as not given and -1 marks a number as not given. A call that gives nothing
    // at all is refused. An empty string counts as given and is sent as an empty value.
    if ((!email && emailFlag == -1 && !country && !firstName && !lastName && sex == -1 && !birthday) ||
        !QX_AreSafeValues({email, country, firstName, lastName, birthday}))
        return RefuseRequest(FID_UPDATE_INFO);
    // Each piece keeps at most 127 characters of its value.
    const auto piece = [](const char* key, const char* value) {
        // Each piece opens with a bar and does not close with one, so pieces can follow one
        // another in any combination: country "X" and sex 1 give "|country|X|sex|1". Only the
        // birthday, which comes last, adds a closing bar.
        return value ? std::string("|") + key + "|" + std::string(value).substr(0, 127) : std::string();
    };
    std::string r = Head(FID_UPDATE_INFO, nullptr) + piece("email", email);
    if (emailFlag != -1)
        r += "|email_flag|" + Num(emailFlag);
    r += piece("country", country) + piece("firstname", firstName) + piece("lastname", lastName);
    if (sex != -1)
        r += "|sex|" + Num(sex);
    if (birthday)
        r += piece("birthday", birthday) + "|";
    return Send(FID_UPDATE_INFO, r);
}

int OVQorvexUser::sendSetUserState(int a)
{
    // Values other than 2 and 3 are refused before a request is built.
    if (a != 2 && a != 3)
        return RefuseRequest(FID_SET_STATE);
    return Send(FID_SET_STATE, Head(FID_SET_STATE, nullptr) + "|a|" + Num(a) + "|");
}

int OVQorvexUser::sendDownloadUserAvatar(const char* key)
{
    if (!key || !QX_IsSafeValue(key))
        return RefuseRequest(FID_DOWNLOAD_AVATAR);
    // The key travels under "d", the same label after which ParseAvatar finds it in a reply.
    return Send(FID_DOWNLOAD_AVATAR, Head(FID_DOWNLOAD_AVATAR, nullptr) + "|d|" + key + "|");
}

int OVQorvexUser::sendDelUserAvatar(const char* key)
{
    if (!key || !QX_IsSafeValue(key))
        return RefuseRequest(FID_DEL_AVATAR);
    return Send(FID_DEL_AVATAR, Head(FID_DEL_AVATAR, nullptr) + "|d|" + key + "|");
}

int OVQorvexUser::sendGetUserAvatarList()
{
    return Send(FID_AVATAR_LIST, Head(FID_AVATAR_LIST, nullptr) + "|");
}

// Leaves m_reputation alone, as well as the avatar data and store data. ParseInfo overwrites the
// reputation itself, right after calling this.
void OVQorvexUser::clearUserInformation()
{
    m_profileValue.clear();
    m_userName.clear();
    m_email.clear();
    m_country.clear();
    m_firstName.clear();
    m_lastName.clear();
    m_birthday.clear();
    m_otherName.clear();
    m_avatarKey.clear();
    m_avatarStamp.clear();
    m_emailFlag = false;
    m_sex = false;
    m_onlineTime = 0;
    m_totalTrophies = 0;
}

void OVQorvexUser::clearUserState()
{
    m_stateText.clear();
    m_otherName.clear();
    // -1 stands for "not read": ParseState leaves it in place for a part the reply does not hold.
    m_stateValue = -1;
    m_currentState = -1;
}

// Returns the index of the first field that holds real data: 2 for "n|Bob|...", after keeping
// "Bob", and 0 for a reply without the prefix. In the second case m_otherName is left as it was,
// which is why OnUpdateSuccess empties it beforehand. Callers add the result to their own field
// numbers.
size_t OVQorvexUser::OtherUserPrefix(const ReplyFields& fields)
{
    if (fields.Text(0) != "n")
        return 0;
    m_otherName = fields.Text(1, 15);
    return 2;
}

void OVQorvexUser::ParseGameList(const std::string& body)
{
    clearUserGameList();
    if (body.empty())
        return;  // no games: an empty reply holds no record, not an empty one
    const ReplyFields fields(body, '|');
    const size_t base = OtherUserPrefix(fields);
    const size_t count = fields.Count() - (base ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        // A record is split a second time at "^" into two texts and a number, so "a^b^3" becomes
        // one entry of the list.
        const ReplyFields record(fields.Text(i + base, 255), '^');
        m_games.push_back({record.Text(0, 127), record.Text(1, 127), record.Int(2, 7)});
    }
}

void OVQorvexUser::ParseState(const std::string& body)
{
    clearUserState();
    const ReplyFields fields(body, '|');
    const std::string first = fields.Text(0);
    size_t text = 0;
    // Finds the state and the index of the state text for three layouts. "t|2|x|hi" has them at 1
    // and 3, "n|Bob|t|2|x|hi" at 3 and 5, and "n|Bob|2|x|hi" at 2 and 4. The field just before the
    // text is skipped unread.
    if (first == "t") {
        m_currentState = fields.Int(1);
        text = 3;
    } else if (first == "n" || first == "un") {
        m_otherName = fields.Text(1, 15);
        const bool tagged = fields.Text(2) == "t";
        m_currentState = fields.Int(tagged ? 3 : 2);
        text = tagged ? 5 : 4;
    } else {
        // A reply that starts with none of the known labels leaves the state cleared, with both
        // numbers at -1.
        return;
    }
    m_stateText = fields.Text(text, 15);
    // The number is taken only when the label "a" directly follows the text: in "t|2|x|hi|a|7" the
    // text is field 3, the label field 4 and the value field 5.
    if (fields.Text(text + 1) == "a")
        m_stateValue = fields.Int(text + 2);
}

void OVQorvexUser::ParseAvatar(const std::string& body)
{
    const ReplyFields fields(body, '|');
    const size_t base = OtherUserPrefix(fields);
    // The references choose the target once, so the same code fills either this user's pair or the
    // other player's pair and does not touch the one not named.
    std::string& key = base ? m_otherAvatarKey : m_avatarKey;
    std::string& stamp = base ? m_otherAvatarStamp : m_avatarStamp;
    // The reply is the whole avatar entry of the user it names: a user without an avatar comes
    // without a "d" field. Keeping the earlier key there would hand the screens, which look up
    // one player after another, the previous player's avatar to download and show as this one's;
    // so a field the reply lacks leaves its value empty.
    key.clear();
    stamp.clear();
    // Each test uses up one token, matched or not: the "t" test reads the field after the one
    // the "d" test looked at, or the one after the key.
    size_t at = base;
    // For "d|K|t|S" the index goes 0, 1, 2, 3: "d" matches, K is the key, "t" matches and S is the
    // stamp. With the name prefix the same steps begin at 2.
    if (fields.Text(at++) == "d")
        key = fields.Text(at++, 31);
    if (fields.Text(at++) == "t")
        stamp = fields.Text(at, 31);
}

void OVQorvexUser::ParseInfo(const std::string& body)
{
    // Must come before OtherUserPrefix, because clearing also empties m_otherName, which the
    // prefix then sets.
    clearUserInformation();
    const ReplyFields fields(body, '|');
    const size_t base = OtherUserPrefix(fields);
    // The reply alternates label and value, and only the values are read, by position. Value 0 is
    // field 1 and value 13 is field 27; with the name prefix they are fields 3 and 29. The labels
    // are not compared, so the order of the lines below has to match the order of the reply.
    const auto value = [&](int n) { return base + 1 + 2 * size_t(n); };
    m_profileValue = fields.Text(value(0), 15);
    m_userName = fields.Text(value(1), 15);
    m_email = fields.Text(value(2), 127);
    m_emailFlag = fields.Int(value(3)) != 0;
    m_country = fields.Text(value(4), 127);
    m_avatarKey = fields.Text(value(5), 127);
    m_avatarStamp = fields.Text(value(6), 127);
    m_reputation = fields.Int(value(7));
    m_firstName = fields.Text(value(8), 127);
    m_lastName = fields.Text(value(9), 127);
    m_sex = fields.Int(value(10)) != 0;
    m_birthday = fields.Text(value(11), 127);
    m_onlineTime = fields.Int(value(12));
    m_totalTrophies = fields.Int(value(13));
}

// Takes the number from the first field, or from the third when the reply names another player. A
// null body is read as an empty one. Unlike OnUpdateSuccess, this does not empty m_otherName
// first.
void OVQorvexUser::processUserTrophy(const char* body)
{
    const ReplyFields fields(body ? body : "", '|');
    const size_t base = OtherUserPrefix(fields);
    m_userTrophies = fields.Int(base);
}

void OVQorvexUser::OnUpdateSuccess(int fid)
{
    // The length comes from GetResponseRemaining and not from a terminating zero, so a zero byte
    // inside the data does not end the copy early.
    const std::string body(m_cursor ? m_cursor : "", size_t(GetResponseRemaining()));
    switch (fid) {
    case FID_GAME_LIST: case FID_GET_STATE: case FID_GET_STORE: case FID_REPUTATION:
    case FID_BEST_SCORE: case FID_AVATAR: case FID_USER_INFO:
        // Emptied before parsing, so that after one of these replies an empty m_otherName means
        // the reply named no other player.
        m_otherName.clear();
        break;
    default:
        break;
    }
    const ReplyFields fields(body, '|');
    switch (fid) {
    case FID_GET_COUNTRY:
        if (!body.empty())
            m_country = fields.Text(1, 127);
        break;
    case FID_USER_UID:
        // The reply is taken as it is, without splitting it at bars, and cut to 127 characters.
        m_lookedUpUid = body.substr(0, 127);
        break;
    case FID_GAME_LIST:
        ParseGameList(body);
        break;
    case FID_GET_STATE:
        ParseState(body);
        break;
    case FID_GET_STORE:
        m_storeData.clear();
        // OtherUserPrefix does two things in this argument: it keeps the other player's name and
        // gives the index of the data, 2 or 0.
        m_storeData = fields.Text(OtherUserPrefix(fields), WholeField);
        break;
    case FID_REPUTATION: {
        if (body.empty())
            break;  // nothing said: the reputation read before stays
        // The three numbers share one field and are split at commas: "n|Bob|4.5,1,9" gives a
        // reputation of 4.5, 1 bad and 9 good. The braces around the case are needed because the
        // later labels may not jump over the initialisation of group.
        const ReplyFields group(fields.Text(OtherUserPrefix(fields), 511), ',');
        m_reputation = group.Real(0);
        m_bad = group.Int(1);
        m_good = group.Int(2);
        break;
    }
    // An empty reply keeps the score read before.
    case FID_BEST_SCORE:
        if (!body.empty())
            m_bestScore = fields.Int(OtherUserPrefix(fields));
        break;
    case FID_AVATAR:
        ParseAvatar(body);
        break;
    case FID_USER_INFO:
        ParseInfo(body);
        break;
    case FID_DOWNLOAD_AVATAR:
        // The screens read the avatar data after each download: a reply about another user
        // must not leave them the picture of the download before it.
        m_avatarData.clear();
        if (fields.Text(0) != "n") {
            m_avatarData = fields.Text(0, WholeField);
        } else {
            m_otherName = fields.Text(1, 15);
            m_otherAvatarData = fields.Text(2, WholeField);
        }
        break;
    case FID_TROPHY_ICON: case FID_ADV_RSS: case FID_PROMO_RSS: case FID_ADV_ATTACHMENT:
    case FID_PROMO_ATTACHMENT: case FID_CHAT_WARNING: case FID_GAME_ICON: case FID_CONDITIONS:
        ParseFeedsAndIcons(fid, body);
        break;
    case FID_AVATAR_LIST:
        // Cleared first so that the reply replaces the list and does not add to it. The test for
        // an empty body in the loop keeps an empty reply from adding a blank entry.
        clearAvatarList();
        for (size_t i = 0; !body.empty() && i < fields.Count(); ++i) {
            const ReplyFields record(fields.Text(i, 127), '^');
            m_avatars.push_back({record.Text(0, 31), record.Text(1, 31), record.Int(2)});
        }
        break;
    default:
        break;
    }
    // Called last, when the members above already hold the new values. Replies with a fid not
    // listed above need no parsing here and go straight to this call.
    OVQorvexWebComponent::OnUpdateSuccess(fid);
}

int OVQorvexUser::sendGetTrophyIcon(int t, int rt)
{
    if (rt < 0 || rt > 2)
        return 0;
    // ParseFeedsAndIcons reads the reply by this value and not by anything in the reply, so it has
    // to stay unchanged until the reply has been handled.
    m_requestedIconType = rt;
    return Send(FID_TROPHY_ICON, Head(FID_TROPHY_ICON, nullptr) + "|t|" + Num(t) + "|rt|" + Num(rt) + "|");
}

int OVQorvexUser::sendAwardTrophy(const int* ids, int n)
{
    if (!ids || n <= 0)
        return RefuseRequest(FID_AWARD_TROPHY);
    std::string list;
    // Joins the ids with commas and no trailing one: 3, 7 and 12 become "3,7,12".
    for (int i = 0; i < n; ++i)
        list += (i ? "," : "") + Num(ids[i]);
    // A list that is too long is refused and not shortened, because a cut could fall inside a
    // number and turn 12 into 1.
    if (list.size() > 255)
        return RefuseRequest(FID_AWARD_TROPHY);  // the list has always been kept to 255 characters
    return Send(FID_AWARD_TROPHY, Head(FID_AWARD_TROPHY, nullptr) + "|t|" + list + "|");
}

int OVQorvexUser::sendGetGameTrophyList(int p)
{
    // -1 leaves the "p" piece out. The bar after Head is sent either way, so the request ends in a
    // bar in both cases.
    return Send(FID_GAME_TROPHIES, Head(FID_GAME_TROPHIES, nullptr) + "|" + (p == -1 ? "" : "p|" + Num(p) + "|"));
}

int OVQorvexUser::sendGetUserGameTrophyList(int p, const char* who, bool byNumber)
{
    if (!QX_IsSafeValue(who))
        return RefuseRequest(FID_USER_TROPHIES);
    return Send(FID_USER_TROPHIES,
                Head(FID_USER_TROPHIES, nullptr) + (p == -1 ? "" : "|p|" + Num(p)) + Who(who, byNumber));
}

int OVQorvexUser::sendGetAdvRSS(int p)
{
    return Send(FID_ADV_RSS, Head(FID_ADV_RSS, nullptr) + "|" + (p == -1 ? "" : "p|" + Num(p) + "|"), true);
}

int OVQorvexUser::sendGetAdvAttachment(int a)
{
    return Send(FID_ADV_ATTACHMENT, Head(FID_ADV_ATTACHMENT, nullptr) + "|a|" + Num(a) + "|");
}

int OVQorvexUser::sendGetGameIcon(int p, const char* pn)
{
    if (!QX_IsSafeValue(pn))
        return RefuseRequest(FID_GAME_ICON);
    return Send(FID_GAME_ICON, Head(FID_GAME_ICON, nullptr) + "|" + (p == -1 ? "" : "p|" + Num(p) + "|") +
                                   (pn ? std::string("pn|") + std::string(pn).substr(0, 250) + "|" : ""));
}

int OVQorvexUser::sendGetGeneralConditions(const char* l)
{
    if (!QX_IsSafeValue(l))
        return RefuseRequest(FID_CONDITIONS);
    return Send(FID_CONDITIONS, Head(FID_CONDITIONS, nullptr) + "|l|" + (l ? l : "") + "|", true);
}

int OVQorvexUser::sendGetChatWarning()
{
    return Send(FID_CHAT_WARNING, Head(FID_CHAT_WARNING, nullptr) + "|");
}

int OVQorvexUser::sendGetPromoRss(const char* u, int y, int nid, const char* l)
{
    if (!QX_AreSafeValues({u, l}))
        return RefuseRequest(FID_PROMO_RSS);
    // Head is not used because it would always write a "u" field, with the held uid for a null
    // user. Here a null u leaves the field out, and a given one goes at the end.
    const std::string r = "f|" + Num(FID_PROMO_RSS) + "|i|" + std::to_string(m_ogi) + "|y|" + Num(y) + "|nid|" +
                          Num(nid) + "|l|" + (l ? l : "") + "|" + (u ? std::string("u|") + u + "|" : "");
    return Send(FID_PROMO_RSS, r, true);
}

int OVQorvexUser::sendGetPromoAttachment(const char* u, int a)
{
    if (!QX_IsSafeValue(u))
        return RefuseRequest(FID_PROMO_ATTACHMENT);
    const std::string r = "f|" + Num(FID_PROMO_ATTACHMENT) + "|i|" + std::to_string(m_ogi) + "|a|" + Num(a) + "|" +
                          (u ? std::string("u|") + u + "|" : "");
    return Send(FID_PROMO_ATTACHMENT, r);
}

void OVQorvexUser::ParseFeedsAndIcons(int fid, const std::string& body)
{
    const ReplyFields fields(body, '|');
    switch (fid) {
    case FID_TROPHY_ICON:
        if (body.empty())
            break;
        // For types 0 and 1 the whole reply is one icon and is kept unsplit. For type 2 both come
        // in one reply with a label before each, and the second icon comes first: field 1 goes to
        // m_trophyIcon2 and field 3 to m_trophyIcon1.
        if (m_requestedIconType == 0) {
            m_trophyIcon1 = body;
        } else if (m_requestedIconType == 1) {
            m_trophyIcon2 = body;
        } else if (m_requestedIconType == 2) {
            m_trophyIcon2 = fields.Text(1, WholeField);
            m_trophyIcon1 = fields.Text(3, WholeField);
        }
        break;
    case FID_ADV_RSS:
    case FID_PROMO_RSS: {
        // A document with a fault leaves the feed as it was (a channel cut short by the fault is
        // no channel); one only cut at the reader's node bound gives what was read up to there.
        slim::XmlDocument document;
        if (!document.loadFromMemory(body.c_str(), unsigned(body.size())) && !document.stoppedAtNodeBound())
            break;
        if (const slim::XmlNode* feed = document.findChild("rss"))
            (fid == FID_ADV_RSS ? m_advFeed : m_promoFeed).read(feed);
        break;
    }
    case FID_ADV_ATTACHMENT: m_advAttachment = body; break;
    case FID_PROMO_ATTACHMENT: m_promoAttachment = body; break;
    case FID_CHAT_WARNING: m_chatWarning = body; break;
    case FID_GAME_ICON:
        // Cleared before the test for an empty body, so an empty reply leaves no icon. The two
        // values read from fields 3 and 5 then keep what they held.
        m_gameIcon.clear();
        if (body.empty())
            break;
        m_gameIcon = fields.Text(1, WholeField);
        m_gameIconValue3 = fields.Text(3, 7);
        m_gameIconValue5 = fields.Int(5, 31);
        break;
    case FID_CONDITIONS: {
        // Each test uses up one token, matched or not.
        size_t at = 0;
        // For "d|A|t|B" this keeps A and the next test keeps B. Nothing is cleared first, unlike
        // in ParseAvatar, so a part whose label is not found keeps its earlier text.
        if (fields.Text(at++) == "d")
            m_conditionsD = fields.Text(at++, WholeField);
        if (fields.Text(at++) == "t")
            m_conditionsT = fields.Text(at, WholeField);
        break;
    }
    default:
        break;
    }
}
