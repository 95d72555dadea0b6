/*
 * Sends "|"-joined requests through one HTTP exchange and turns each reply into observer calls.
 * LoadConfig must fill m_url, m_host, m_path and m_serviceVersion before CreateHttp builds the
 * exchange from them. A send marks the component busy and notes the fid and start time; Update
 * then drives the exchange until it ends, fails or runs past its limit. A finished reply goes to
 * OnUpdateParse, where the token readers share m_cursor, so the order of their calls decides what
 * each one sees.
 */
#include "online/OVQorvexWebComponent.h"

#include "online/OVQorvexSereverConfig.h"
#include "online/QXApi.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

OVQorvexWebComponent::~OVQorvexWebComponent()
{
    m_http.reset();
    m_startTime = 0;
    m_currentFid = -1;
}

void OVQorvexWebComponent::SplitUrl(const std::string& url, std::string& host, std::string& path)
{
    char field[OVQorvexHttp::MaxUrl] = {};
    getValue(url.c_str(), field, sizeof(field), 2, '/');
    host = field;
    const size_t at = url.find("//");
    const size_t hostStart = at == std::string::npos ? 0 : at + 2;
    // Searching from behind "//" keeps the scheme's own slashes from being taken for the path,
    // which here is "/a/b".
    const size_t pathStart = url.find('/', hostStart);
    path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
}

int OVQorvexWebComponent::LoadConfig()
{
    m_url = OVQorvexSereverConfig::GetValue("QorvexURL");
    SplitUrl(m_url, m_host, m_path);
    m_serviceVersion = OVQorvexSereverConfig::GetValue("QXPHPVerNo");
    m_ogi = OVQorvexSereverConfig::GetOgi();
    return 1;
}

void OVQorvexWebComponent::CreateHttp()
{
    m_http.reset(new OVQorvexHttp(m_host.c_str(), m_serviceVersion.c_str(), m_path.c_str()));
}

bool OVQorvexWebComponent::IsSecureService() const
{
    static const char Scheme[] = "https://";
    if (m_url.size() <= sizeof(Scheme) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(Scheme); ++i)
        if (std::tolower(static_cast<unsigned char>(m_url[i])) != Scheme[i])
            return false;
    return true;
}

int OVQorvexWebComponent::RefuseRequest(int fid)
{
    if (m_observer)
        m_observer->OnRequestFailure(fid, QX_ERROR_UNSAFE_VALUE);
    return 0;
}

std::string OVQorvexWebComponent::RequestHead(int fid) const
{
    return "f|" + std::to_string(fid) + "|i|" + std::to_string(m_ogi) + "|u|" + m_uid + "|";
}

int OVQorvexWebComponent::SendByGet(const char* request)
{
    return SendGetRequest(request, true);
}

int OVQorvexWebComponent::SendGetRequest(const char* request, bool withVersion)
{
    if (!request || !m_http)
        return 0;
    const std::string parameter = "b=" + SSEncDec_String2Blob(request);
    // The code takes 4 symbols for 3 bytes plus an end symbol, so the longest request that passes
    // has 3069 bytes: 4093 symbols and "b=" make 4095. Refusing before m_busy is set leaves the
    // state untouched.
    if (parameter.size() >= MaxParameter) {
        QX_DEBUG_OUT("SendByGet request too long, not sent\n");
        return 0;
    }
    char fid[8] = {};
    getValue(request, fid, sizeof(fid), 1, '|');
    m_busy = true;
    m_currentFid = QX_API_ATOI(fid);
    m_startTime = QX_API_GET_TIME();
    if (QX_TrafficPrints())
        QX_DEBUG_OUT("SendByGet %s\n", QX_MaskTraffic(parameter.data(), parameter.size()).c_str());
    if (withVersion)
        m_http->sendByGet(m_url.c_str(), parameter.c_str());
    else
        m_http->sendByGetWithNoVer(m_url.c_str(), parameter.c_str());
    return 1;
}

int OVQorvexWebComponent::SendByPost(const char* request)
{
    if (!request || !m_http)
        return 0;
    const std::string parameter = "b=" + SSEncDec_String2Blob(request);
    char fid[8] = {};
    getValue(request, fid, sizeof(fid), 1, '|');
    m_busy = true;
    m_currentFid = QX_API_ATOI(fid);
    m_startTime = QX_API_GET_TIME();
    QX_DEBUG_OUT("SendByPost buffer length %d\n", int32_t(parameter.size()));
    m_http->sendByPost(m_url.c_str(), parameter.c_str());
    return 1;
}

// Does not tell the observer. m_reply keeps its text, so a body handed to an observer that cancels
// from its callback stays readable.
void OVQorvexWebComponent::Cancel()
{
    m_busy = false;
    QX_DEBUG_OUT("OVQorvexWebComponent::Cancel()!!\n");
    m_cursor = nullptr;
    m_replyEnd = nullptr;
    m_replyLength = 0;
    if (m_http)
        m_http->Cancel();
    m_startTime = 0;
    m_currentFid = -1;
}

void OVQorvexWebComponent::OnExchangeTimeout(int fid)
{
    if (m_observer)
        m_observer->OnRequestTimeout(fid);
}

void OVQorvexWebComponent::OnExchangeError()
{
    if (m_observer)
        m_observer->OnNetworkError();
}

void OVQorvexWebComponent::Update()
{
    if (!m_busy || !m_http)
        return;
    m_http->UpdateRequest();
    if (m_http->IsInProgress()) {
        const uint32_t limit = m_http->IsSendByPost() ? PostTimeoutMs : RequestTimeoutMs;
        // The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0
        // to 0x10 gives 32.
        if (QX_API_GET_TIME() - m_startTime > limit) {
            // Cancel sets m_currentFid to -1, so the fid is saved first. Cancelling before the
            // callback lets the observer send a new request from it without losing that request.
            const int fid = m_currentFid;
            Cancel();
            OnExchangeTimeout(fid);
        }
        return;
    }
    // Cleared before the callbacks for the same reason: a request sent from one of them sets it
    // again.
    m_busy = false;
    if (m_http->IsErrorOccurred()) {
        Cancel();
        OnExchangeError();
    } else {
        OnUpdateParse();
    }
}

int OVQorvexWebComponent::OnUpdateParse()
{
    const char* response = m_http ? m_http->GetResponse() : nullptr;
    const int length = m_http ? m_http->GetResponseLen() : 0;
    if (!response || length <= 0) {
        if (m_observer)
            m_observer->OnNetworkError();
        return 0;
    }
    // The reply is parsed from a copy of ours: an observer that sends the next request from its
    // callback replaces the exchange's reply under the cursor.
    m_reply.assign(response, size_t(length));
    StartResponseParser(m_reply.c_str(), int(m_reply.size()));
    const std::string kind = GetNextResponseToken();
    int fid = 0;
    if (kind == "f") {
        fid = GetNextResponseIntToken();
    } else if (kind == "g") {
        const int n = GetNextResponseIntToken();
        // "g" numbers are reported 500 higher, so "g|3|..." gives fid 503; the test stops the
        // addition from overflowing.
        fid = n > 0x7FFFFFFF - 500 ? 0x7FFFFFFF : n + 500;
    } else {
        if (m_observer)
            m_observer->OnNetworkError();
        return 1;
    }
    if (!IsNextResponseStringToken("r")) {
        if (m_observer)
            m_observer->OnNetworkError();
        return 1;
    }
    const std::string status = GetNextResponseToken();
    if (status == "s")
        OnUpdateSuccess(fid);
    else if (status == "e")
        OnUpdateFailure(fid);
    return 1;
}

void OVQorvexWebComponent::OnUpdateSuccess(int fid)
{
    if (m_observer)
        m_observer->OnRequestSuccess(fid, m_cursor ? m_cursor : "", GetResponseRemaining());
}

void OVQorvexWebComponent::OnUpdateFailure(int fid)
{
    const int error = GetNextResponseIntToken();
    if (m_observer)
        m_observer->OnRequestFailure(fid, error);
}

// Keeps pointers into text without copying it, so text must outlive the parsing.
void OVQorvexWebComponent::StartResponseParser(const char* text, int length)
{
    m_cursor = text;
    m_replyLength = text && length > 0 ? length : 0;
    m_replyEnd = text ? text + m_replyLength : nullptr;
}

int OVQorvexWebComponent::GetResponseRemaining() const
{
    return m_cursor && m_replyEnd > m_cursor ? int(m_replyEnd - m_cursor) : 0;
}

char* OVQorvexWebComponent::GetNextResponseToken(char* out, size_t outSize)
{
    // This early return consumes no token; otherwise the cursor passes the whole token even when
    // out holds just its start.
    if (!out || !outSize)
        return out;
    const std::string token = GetNextResponseToken();
    const size_t kept = token.size() < outSize - 1 ? token.size() : outSize - 1;
    std::memcpy(out, token.data(), kept);
    out[kept] = 0;
    return out;
}

std::string OVQorvexWebComponent::GetNextResponseToken()
{
    if (!m_cursor || m_cursor >= m_replyEnd)
        return std::string();
    const char* end = m_cursor;
    while (end < m_replyEnd && *end != '|' && *end != 0)
        ++end;
    std::string token(m_cursor, size_t(end - m_cursor));
    // A zero byte ends the reply: the cursor jumps to the end and what follows is not read. "a||b"
    // gives "a", "" and "b", so an empty token alone does not prove the end.
    m_cursor = (end < m_replyEnd && *end == '|') ? end + 1 : m_replyEnd;
    return token;
}

int OVQorvexWebComponent::GetNextResponseIntToken()
{
    const std::string token = GetNextResponseToken();
    const long value = std::strtol(token.c_str(), nullptr, 10);
    // Clamps to 32 bits where long is wider; text that holds no number gives 0.
    return value > 0x7FFFFFFFL ? 0x7FFFFFFF : value < -0x7FFFFFFFL - 1 ? int(-0x7FFFFFFFL - 1) : int(value);
}

bool OVQorvexWebComponent::IsNextResponseIntToken(int n) { return GetNextResponseIntToken() == n; }

// Consumes the token whether or not it matches; a null s matches an empty one.
bool OVQorvexWebComponent::IsNextResponseStringToken(const char* s)
{
    return GetNextResponseToken() == (s ? s : "");
}

int OVQorvexWebComponent::GetFunctionID(char kind, int n)
{
    return kind == 'f' ? n : kind == 'g' ? n + 500 : -1;
}
