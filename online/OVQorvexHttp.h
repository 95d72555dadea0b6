// OVQorvexHttp: turns one web-service request into HTTP/1.1 text, hands it to its socket's
// exchange and keeps the reply body. Owned by one web component for its whole life; each request
// restarts the exchange. Requests are built in buffers of their own and refused (the exchange
// then reads as failed) when they pass the request limits. A request to an "https://" address
// goes over TLS to port 443, the server's certificate verified (authority and host name); it is
// never sent in the clear. Other addresses go plain to port 80. Main thread only.
#pragma once

#include "online/OVQorvexSocket.h"

#include <memory>
#include <string>
#include <vector>

class OVQorvexHttp : public OVQorvexSocketObserver
{
public:
    // Limits of what a request may hold: a GET request's whole text, a URL.
    static constexpr size_t MaxGetRequest = 1024;
    static constexpr size_t MaxUrl = 256;

    OVQorvexHttp(const char* server, const char* version, const char* path);
    virtual ~OVQorvexHttp();
    OVQorvexHttp(const OVQorvexHttp&) = delete;
    OVQorvexHttp& operator=(const OVQorvexHttp&) = delete;

    // Socket observer side.
    const char* GetRequestData() override;
    int GetRequestLength() override;
    void SetResponseData(const char* data, int n) override;
    void SetResponseLen(int n) override { m_responseLength = n; }

    const char* GetResponse() const { return m_hasResponse ? m_response.c_str() : nullptr; }
    int GetResponseLen() const { return m_responseLength; }

    // Each returns false, and leaves the exchange failed, when an argument is null or the
    // request would pass its limits.
    bool sendByGetWithNoVer(const char* url, const char* data);
    bool sendByGet(const char* url, const char* data);
    bool sendByPost(const char* url, const char* data);
    // On return length holds the whole request's length.
    bool sendVideoByPost(const char* url, const char* query, const char* data, int& length,
                         const char* filename);
    bool downloadFile(const char* host, const char* path, const char* cookie, const char* referer,
                      int32_t first, int32_t last);

    void UpdateRequest();
    void Cancel();
    bool IsInProgress() const;
    bool IsErrorOccurred() const;
    bool IsSendByPost() const { return m_isPost; }
    void Start();
    const char* GetServerAddress() const { return m_server.c_str(); }
    int GetSendPercentage() const { return m_socket ? m_socket->GetSendPercentage() : 0; }
    OVQorvexSocket* GetSocket() const { return m_socket.get(); }

    // Tests point every exchange at another port of 127.0.0.1's servers (0 restores ports 80 and
    // 443), the secure ones at securePort when it is given (a plain configuration service beside
    // a TLS web service).
    static void SetPortForTests(int port, int securePort = 0);
    static int Port();

private:
    bool SendGet(const char* url, const char* data, bool withVersion, const char* who);
    bool Begin(bool post);
    bool Refuse(const char* who);
    // Points the socket at the port and protocol of url's scheme.
    void AimAt(const char* url);
    static bool HostOf(const char* url, std::string& host);

    std::unique_ptr<OVQorvexSocket> m_socket;
    std::string m_request;
    bool m_hasResponse = false;
    std::string m_response;
    int32_t m_responseLength = 0;
    std::string m_server;
    std::string m_version;
    std::string m_path;
    std::vector<char> m_postData;
    bool m_isPost = false;
    bool m_refused = false;
};
