/*
 * Builds the text of GET, POST and download requests and drives one socket with it. A send method
 * composes its request in local strings, stores it in m_request or m_postData, lets AimAt choose
 * port and protocol, then calls Begin, which restarts the exchange. The socket holds this object
 * as its observer: it fetches the bytes through GetRequestData and GetRequestLength and delivers
 * the reply through SetResponseData. The owner calls UpdateRequest repeatedly to move the exchange
 * on and polls IsInProgress and IsErrorOccurred.
 */
#include "online/OVQorvexHttp.h"

#include "online/OnlineKeys.h"
#include "online/QXApi.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// Zero in either value means no override; Port and AimAt then fall back to the OnlineKeys ports.
std::atomic<int> s_testPort{0};
std::atomic<int> s_testSecurePort{0};
}

void OVQorvexHttp::SetPortForTests(int port, int securePort)
{
    s_testPort.store(port);
    s_testSecurePort.store(securePort);
}

int OVQorvexHttp::Port()
{
    const int port = s_testPort.load();
    return port ? port : OnlineKeys::WebServicePort;
}

OVQorvexHttp::OVQorvexHttp(const char* server, const char* version, const char* path)
    : m_server(server ? server : ""), m_version(version ? version : ""), m_path(path ? path : "")
{
    m_socket.reset(OVQorvexSocketFactory::GetSocket(server, Port(), this));
}

OVQorvexHttp::~OVQorvexHttp()
{
    // The socket was given this object as its observer, so the exchange is ended while the buffers
    // it reads still exist.
    Cancel();
}

const char* OVQorvexHttp::GetRequestData()
{
    // The POST buffer has no terminating zero and may hold zero bytes from a video, so readers
    // must go by GetRequestLength.
    return m_isPost ? m_postData.data() : m_request.c_str();
}

int OVQorvexHttp::GetRequestLength()
{
    return m_isPost ? int(m_postData.size()) : int(m_request.size());
}

void OVQorvexHttp::SetResponseData(const char* data, int n)
{
    // Null data or a length of zero or less stores an empty body, yet still counts as a response:
    // GetResponse then gives "" and not null.
    m_response.assign(data ? data : "", data && n > 0 ? size_t(n) : 0);
    m_hasResponse = true;
    m_responseLength = int32_t(m_response.size());
}

bool OVQorvexHttp::HostOf(const char* url, std::string& host)
{
    char field[MaxUrl] = {};
    if (!url || std::strlen(url) >= MaxUrl)
        return false;
    getValue(url, field, sizeof(field), 2, '/');
    host = field;
    return true;
}

bool OVQorvexHttp::Begin(bool post)
{
    // Set before Start because GetRequestData and GetRequestLength choose their buffer by it.
    // Clearing m_refused hands the status queries back to the socket after an earlier refusal.
    m_isPost = post;
    m_refused = false;
    Start();
    m_hasResponse = false;
    m_response.clear();
    m_responseLength = 0;
    return true;
}

bool OVQorvexHttp::Refuse(const char* who)
{
    QX_DEBUG_OUT("%s request too long, not sent\n", who);
    if (m_socket)
        m_socket->Cancel();
    m_request.clear();
    m_postData.clear();
    m_hasResponse = false;
    m_response.clear();
    m_responseLength = 0;
    // Makes IsErrorOccurred true and IsInProgress false until the next Begin; Cancel does not
    // reset it.
    m_refused = true;
    return false;
}

void OVQorvexHttp::AimAt(const char* url)
{
    const bool secure = url && strncasecmp(url, "https://", 8) == 0;
    if (!m_socket)
        return;
    m_socket->SetSecure(secure);
    const int securePort = s_testSecurePort.load();
    // With test ports 8080 and 8443, an https address goes to 8443 and any other to 8080. With
    // 8080 and 0, both go to 8080. With 0 and 0, the OnlineKeys port for the scheme is used.
    const int port = secure && securePort ? securePort : s_testPort.load();
    m_socket->SetPort(port ? port : secure ? OnlineKeys::SecureWebServicePort : OnlineKeys::WebServicePort);
}

bool OVQorvexHttp::SendGet(const char* url, const char* data, bool withVersion, const char* who)
{
    QX_DEBUG_OUT("%s\n", who);
    if (!url || !data) {
        QX_DEBUG_OUT("%s invalid parameters\n", who);
        return false;
    }
    std::string host;
    if (!HostOf(url, host))
        return Refuse(who);
    std::string request = std::string("GET ") + url + "?" + data;
    if (withVersion)
        request += "&v=" + m_version;
    request += " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    // The limit counts the request line and headers too: 1023 bytes pass, 1024 are refused.
    if (request.size() >= MaxGetRequest)
        return Refuse(who);
    m_request = request;
    AimAt(url);
    return Begin(false);
}

bool OVQorvexHttp::sendByGet(const char* url, const char* data)
{
    return SendGet(url, data, true, "OVQorvexHttp::sendByGet()");
}

bool OVQorvexHttp::sendByGetWithNoVer(const char* url, const char* data)
{
    return SendGet(url, data, false, "OVQorvexHttp::sendByGet()");
}

bool OVQorvexHttp::sendByPost(const char* url, const char* data)
{
    QX_DEBUG_OUT("OVQorvexHttp::sendByPost()\n");
    if (!url || !data) {
        QX_DEBUG_OUT("OVQorvexHttp::sendByPost() invalid parameters\n");
        return false;
    }
    std::string host;
    if (!HostOf(url, host))
        return Refuse("OVQorvexHttp::sendByPost()");
    // The version goes into a body of our own; the caller's text stays as it was.
    const std::string body = std::string(data) + "&v=" + m_version;
    // Content-length covers the appended version as well: data "a=1" with version "2" becomes
    // "a=1&v=2", 7 bytes.
    const std::string header = std::string("POST ") + url + " HTTP/1.1\r\nHost: " + host +
                               "\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
    m_postData.assign(header.begin(), header.end());
    m_postData.insert(m_postData.end(), body.begin(), body.end());
    AimAt(url);
    return Begin(true);
}

bool OVQorvexHttp::sendVideoByPost(const char* url, const char* query, const char* data, int& length,
                                   const char* filename)
{
    if (!url || !query || (!data && length > 0) || length < 0 || !filename)
        return false;
    std::string host;
    if (!HostOf(url, host))
        return Refuse("OVQorvexHttp::sendVideoByPost()");
    const std::string fullQuery = std::string(query) + "&v=" + m_version;
    // A delimiter line is two dashes plus the boundary named in the header, hence six dashes here
    // against four there; the closing line adds two more at its end. The two spellings must change
    // together.
    std::string body = std::string("------OV_HTTP_POST_AVI\r\nContent-Disposition: form-data; name=\"file\"; "
                                   "filename=\"") + filename + "\"\r\nContent-Type: video/avi\r\n\r\n";
    body.append(data ? data : "", size_t(length));
    body += "\r\n------OV_HTTP_POST_AVI--\r\n";
    const std::string header = std::string("POST ") + url + "?" + fullQuery + " HTTP/1.1\r\nHost: " + host +
                               "\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=----OV_HTTP_POST_AVI"
                               "\r\nContent-length: " + std::to_string(body.size()) +
                               "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n";
    m_postData.assign(header.begin(), header.end());
    m_postData.insert(m_postData.end(), body.begin(), body.end());
    // length comes in as the size of data and is overwritten only here, after the body has been
    // built from it; a refused call leaves it as it was.
    length = int(m_postData.size());
    AimAt(url);
    return Begin(true);
}

bool OVQorvexHttp::downloadFile(const char* host, const char* path, const char* cookie, const char* referer,
                                int32_t first, int32_t last)
{
    QX_DEBUG_OUT("OVQorvexHttp::downloadFile()\n");
    if (!host || !path)
        return false;
    std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost:" + host + "\r\n";
    if (referer)
        request += std::string("Referer:") + referer + "\r\n";
    request += "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
               "Connection:Keep-Alive\r\n";
    if (cookie)
        request += std::string("Set Cookie:0") + cookie + "\r\n";
    // first = 0 and last = 99 ask for "bytes=0-99"; first = 100 and last = 0 ask for "bytes=100-",
    // the rest of the file. A negative first sends no Range line.
    if (first >= 0) {
        request += "Range: bytes=" + std::to_string(first) + "-";
        if (first < last)
            request += std::to_string(last);
        request += "\r\n";
    }
    request += "\r\n";
    if (request.size() >= MaxGetRequest)
        return Refuse("OVQorvexHttp::downloadFile()");
    m_request = request;
    AimAt(nullptr);  // a host without a scheme: plain HTTP
    return Begin(false);
}

void OVQorvexHttp::UpdateRequest()
{
    if (m_socket)
        m_socket->Run();
}

void OVQorvexHttp::Cancel()
{
    if (m_socket)
        m_socket->Cancel();
    // Cleared after the socket has been cancelled, since GetRequestData hands out a pointer into
    // this buffer.
    m_postData.clear();
    m_hasResponse = false;
    m_response.clear();
    m_responseLength = 0;
}

// A refused request, or a missing socket, reads as finished and failed, so a polling owner needs
// no separate case for it.
bool OVQorvexHttp::IsInProgress() const { return !m_refused && m_socket && m_socket->IsInProgress(); }
bool OVQorvexHttp::IsErrorOccurred() const { return m_refused || !m_socket || m_socket->IsErrorOccurred(); }

void OVQorvexHttp::Start()
{
    if (m_socket)
        m_socket->Start();
}
