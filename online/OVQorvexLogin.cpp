/*
 * Writes account requests as "key|value|" text and turns the replies into session state. The Send
 * methods check their values, compose the text and pass it to Send, which logs a masked copy and
 * hands the original to the base component. Replies come back through OnUpdateSuccess or
 * OnUpdateFailure, which read tokens from the base's cursor, store what they find and then tell
 * m_observer. A successful login sets m_loggedIn, and from then on Update also sends keep-alives,
 * timed from m_lastRequestTime.
 */
#include "online/OVQorvexLogin.h"

#include "online/OVQorvexSereverConfig.h"
#include "online/QXApi.h"
#include "online/ReplyFields.h"

#include <cstdlib>

namespace {

// Texts kept from replies are cut to the sizes the client has always kept.
std::string Cut(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, n) : text; }

// Returns piece n of text, counted from zero, cut to limit characters. Both reply parsers rely on
// it, with "|" between fields and "^" inside a product record.
std::string Field(const std::string& text, int n, char separator, size_t limit)
{
    std::string field;
    QX_API_PARSE_DATA_NEW(text.c_str(), field, n, separator);
    return Cut(field, limit);
}


} // namespace

OVQorvexLogin::OVQorvexLogin()
{
    LoadConfig();
    CreateHttp();
}

int OVQorvexLogin::Send(const std::string& request, const char* label)
{
    QX_DEBUG_OUT("%s -> buffer = %s\n", label, QX_MaskSecrets(request.c_str()).c_str());
    return SendByGet(request.c_str());
}

int OVQorvexLogin::SendLogin(const char* user, const char* password, const char* udid, int o, const char* d,
                             const char* language, bool ovlive)
{
    // Values go between the bars unescaped, so a "|" inside one would shift the fields after it: a
    // user "a|p|b" would bring a p key of its own. The password is in the text too, so the request
    // is refused unless IsSecureService agrees.
    if (!user || !password || !QX_AreSafeValues({user, password, udid, d, language}) || !IsSecureService())
        return RefuseRequest(FID_LOGIN);
    // With m_ogi 7, user "ann", password "pw" and o = 2 the text starts
    // "f|15|i|7|u|ann|p|pw|o|2|".
    std::string r = "f|" + std::to_string(FID_LOGIN) + "|i|" + std::to_string(m_ogi) + "|u|" + user + "|p|" +
                    password + "|";
    if (o > 0)
        r += "o|" + std::to_string(o) + "|";
    if (d)
        r += std::string("d|") + d + "|";
    r += "un|1|n|1|";
    if (language) {
        m_language = language;
        r += "l|" + m_language + "|";
    }
    // Logout leaves m_session as it is, so a later login still carries the last session value.
    if (m_session > 0)
        r += "t|" + std::to_string(m_session) + "|";
    if (udid)
        r += std::string("udid|") + udid + "|";
    r += "ovlive|" + std::to_string(ovlive ? 1 : 0) + "|";
    const std::string version = OVQorvexSereverConfig::GetGameVersion();
    // An unusable version is left out and the login still goes ahead, unlike a bad argument, which
    // refuses the request.
    if (!version.empty() && QX_IsSafeValue(version.c_str()))
        r += "ver|" + version + "|";
    return Send(r, "[Login]");
}

int OVQorvexLogin::sendRegister(const char* user, const char* password, const char* email, const char* country,
                                bool ef, const char* udid, bool o, const char* d, bool ovlive)
{
    if (!user || !password || !email || !country || !QX_AreSafeValues({user, password, email, country, udid, d}) ||
        !IsSecureService())
        return RefuseRequest(FID_REGISTER);
    // Here ef and o are flags and go out as 0 or 1 in every registration, whereas SendLogin's o is
    // a number sent only when above zero.
    std::string r = "f|" + std::to_string(FID_REGISTER) + "|i|" + std::to_string(m_ogi) + "|u|" + user + "|p|" +
                    password + "|e|" + email + "|c|" + country + "|ef|" + (ef ? "1" : "0") + "|o|" +
                    (o ? "1" : "0") + "|";
    if (d)
        r += std::string("d|") + d + "|";
    if (udid)
        r += std::string("udid|") + udid + "|";
    const std::string version = OVQorvexSereverConfig::GetGameVersion();
    if (!version.empty() && QX_IsSafeValue(version.c_str()))
        r += "ver|" + version + "|";
    r += "ovlive|" + std::to_string(ovlive ? 1 : 0) + "|";
    return Send(r, "[Register]");
}

int OVQorvexLogin::SendKeepAlive()
{
    // Stamped before sending, so ShouldSendKeepAlive stays false for the next 90 seconds even if
    // this request fails.
    m_lastRequestTime = QX_API_GET_TIME();
    return Send(RequestHead(FID_KEEP_ALIVE), "SendKeepAlive");
}

int OVQorvexLogin::SendLogout()
{
    // Dropped without waiting for the reply: no keep-alive follows the logout, and the client
    // counts as logged out even if the request fails.
    m_loggedIn = false;
    return Send(RequestHead(FID_LOGOUT), "SendLogout");
}

int OVQorvexLogin::SendGetLobbyServer()
{
    m_lastRequestTime = QX_API_GET_TIME();
    return Send(RequestHead(FID_LOBBY), "SendGetLobbyServer");
}

int OVQorvexLogin::SendGameInvitationGetLobbyServer(const char* cn)
{
    if (!cn || !QX_IsSafeValue(cn))
        return RefuseRequest(FID_INVITATION_LOBBY);
    m_lastRequestTime = QX_API_GET_TIME();
    return Send(RequestHead(FID_INVITATION_LOBBY) + "cn|" + cn + "|", "SendGameInvitationGetLobbyServer");
}

int OVQorvexLogin::SendGetLobbyServerWithGameCenter(const char* u, const char* hu, const char* ver)
{
    if (!QX_AreSafeValues({u, hu, ver}))
        return RefuseRequest(FID_LOBBY);
    // Shares FID_LOBBY with SendGetLobbyServer, so the observer gets the same fid for both. A null
    // u is sent as an empty value, while null ver and hu are left out with their keys.
    std::string r = "f|" + std::to_string(FID_LOBBY) + "|i|" + std::to_string(m_ogi) + "|u|" + (u ? u : "") + "|";
    if (ver)
        r += std::string("ver|") + ver + "|";
    if (hu)
        r += std::string("hu|") + hu + "|";
    m_lastRequestTime = QX_API_GET_TIME();
    return Send(r, "SendGetLobbyServerWithGameCenter");
}

int OVQorvexLogin::SendGetProductInfo(const char* language)
{
    if (!QX_IsSafeValue(language))
        return RefuseRequest(FID_PRODUCTS);
    return Send(RequestHead(FID_PRODUCTS) + (language ? std::string("l|") + language + "|" : ""), "SendGetProductInfo");
}

int OVQorvexLogin::SendGetAPNSInfo(int t)
{
    return Send(RequestHead(FID_APNS) + "t|" + std::to_string(t) + "|", "SendGetAPNSInfo");
}

bool OVQorvexLogin::ShouldSendKeepAlive() const
{
    // The unsigned difference stays right when the millisecond clock wraps: a last request at
    // 4294967000 and a current time of 90000 give 90296, which is due. Exactly 90000 is not yet
    // due.
    return m_loggedIn && int32_t(QX_API_GET_TIME() - m_lastRequestTime) > int32_t(KeepAliveMs);
}

void OVQorvexLogin::KeepAlive()
{
    // A keep-alive would restart the exchange and lose a request still in flight; it goes out
    // in the first frame after that request has ended.
    if (ShouldSendKeepAlive() && !m_busy)
        SendKeepAlive();
}

void OVQorvexLogin::Update()
{
    // Runs first so that a keep-alive due in this frame has been handed over before the base does
    // its own update.
    KeepAlive();
    OVQorvexWebComponent::Update();
}

void OVQorvexLogin::OnUpdateSuccess(int fid)
{
    // Copied before any token is read, because reading moves the cursor. Apart from login, the
    // observer receives this whole body, including tokens already used here.
    const std::string body(m_cursor ? m_cursor : "", size_t(GetResponseRemaining()));
    switch (fid) {
    // The tokens u, 12, t, 55, un, 7, n, Ann set the UID to 12, m_session to 55, m_userNumber to 7
    // and m_name to Ann. Without u or t in its place the case breaks off and ends as failure 40
    // below.
    case FID_LOGIN: {
        if (GetNextResponseToken() != "u")
            break;
        const std::string uid = Cut(GetNextResponseToken(), 99);
        SetUID(uid.c_str());
        if (GetNextResponseToken() != "t")
            break;
        m_session = GetNextResponseIntToken();
        // Each optional key is tested once, in this order, and each test uses up a token.
        if (GetNextResponseToken() == "un")
            m_userNumber = Cut(GetNextResponseToken(), 99);
        if (GetNextResponseToken() == "n")
            m_name = Cut(GetNextResponseToken(), 99);
        if (GetNextResponseToken() == "gct")
            m_gct = Cut(GetNextResponseToken(), 99);
        // Set before the observer is called, so a callback that asks IsLoggedIn already gets true.
        // The observer receives just the text left after the tokens read here.
        m_loggedIn = true;
        if (m_observer)
            m_observer->OnRequestSuccess(fid, m_cursor ? m_cursor : "", GetResponseRemaining());
        return;
    }
    case FID_KEEP_ALIVE:
        // Skips the key; the token after it is the session value that replaces the current one.
        GetNextResponseToken();
        m_session = GetNextResponseIntToken();
        break;
    case FID_LOGOUT:
        m_loggedIn = false;
        break;
    case FID_APNS:
        ParseApns(body);
        break;
    case FID_PRODUCTS:
        ParseProducts(body);
        break;
    default:
        break;
    }
    // A complete login has already returned, so a login that gets here lacked its u or t token.
    if (fid == FID_LOGIN) {
        if (m_observer)
            m_observer->OnRequestFailure(fid, 40);
        return;
    }
    if (m_observer)
        m_observer->OnRequestSuccess(fid, body.c_str(), int(body.size()));
}

void OVQorvexLogin::ParseApns(const std::string& body)
{
    // An empty reply keeps the settings of an earlier one. Until the first reply with text,
    // m_hasApns is false and the text getters return null.
    if (body.empty())
        return;
    m_hasApns = true;
    // Fields are taken by position: "a|10|b|20|c|d|e" gives m_apnsPort 10, m_feedbackPort 20 and
    // m_passPhrase "e".
    m_apnsIp = Field(body, 0, '|', 31);
    m_apnsPort = QX_API_ATOI(Field(body, 1, '|', 15).c_str());
    m_feedbackIp = Field(body, 2, '|', 31);
    m_feedbackPort = QX_API_ATOI(Field(body, 3, '|', 15).c_str());
    m_publicPem = Field(body, 4, '|', 255);
    m_privatePem = Field(body, 5, '|', 255);
    m_passPhrase = Field(body, 6, '|', 255);
}

void OVQorvexLogin::ParseProducts(const std::string& body)
{
    m_products.clear();
    // One record per "|" and one after the last, so the records present bound the count.
    const ReplyFields records(body, '|');
    for (size_t i = 0; i < records.Count(); ++i) {
        // For "7^1^Red|7^2^Blue" the records are "7^1^Red" and "7^2^Blue", giving two products
        // with ogi 7 and ids 1 and 2.
        const std::string record = records.Text(i, 511);
        SProduct product;
        product.ogi = QX_API_ATOI(Field(record, 0, '^', 15).c_str());
        product.id = QX_API_ATOI(Field(record, 1, '^', 15).c_str());
        product.name = Field(record, 2, '^', 255);
        m_products.push_back(product);
    }
}

void OVQorvexLogin::OnUpdateFailure(int fid)
{
    const int error = GetNextResponseIntToken();
    // The order of the tests matters: a further token is read only for a registration that failed
    // with 48. The suggested name is stored before the observer hears of the failure, so it can be
    // fetched in the callback.
    if (fid == FID_REGISTER && error == 48 && GetNextResponseToken() == "u")
        m_suggestedName = Cut(GetNextResponseToken(), 15);
    if (m_observer)
        m_observer->OnRequestFailure(fid, error);
}

int32_t OVQorvexLogin::getProductOGI(int i) const
{
    return i >= 0 && i < getProductListCount() ? m_products[size_t(i)].ogi : -1;
}

int32_t OVQorvexLogin::getProductID(int i) const
{
    return i >= 0 && i < getProductListCount() ? m_products[size_t(i)].id : -1;
}

// The pointer belongs to m_products and is valid until the next product reply or clearProductInfo;
// copy the name to keep it longer. An index out of range gives null.
const char* OVQorvexLogin::getProductName(int i) const
{
    return i >= 0 && i < getProductListCount() ? m_products[size_t(i)].name.c_str() : nullptr;
}
