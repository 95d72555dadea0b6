// OVQorvexComponent, OVQorvexObserver and OVQorvexWebComponent: what every client of the web
// service shares. A request is one "|"-joined text ("f|fid|i|game|u|user|key|value|..."), sent
// encoded as the one parameter "b=" over HTTP; the reply is "|"-separated tokens ("f|fid|r|s|..."
// or "...|r|e|code|...") whose fid picks the handler. Owners call Update every frame; results
// reach the game only through the observer. A GET without a whole reply after 18000 ms times
// out, a POST (which may carry a large body) after 60000 ms, however its bytes trickle; either
// ends as a network error once its socket has moved no byte for 30000 ms.
// Main thread only.
#pragma once

#include "online/OVQorvexHttp.h"

#include <cstdint>
#include <memory>
#include <string>

// What the game (or the lobby glue) learns of requests.
class OVQorvexObserver
{
public:
    virtual void OnNetworkError() = 0;
    virtual void OnRequestTimeout(int fid) = 0;
    // body is the rest of the reply after the status token; valid during the call only.
    virtual void OnRequestSuccess(int fid, const char* body, int length) = 0;
    virtual void OnRequestFailure(int fid, int error) = 0;
    virtual void OnDownloadError(int) {}

protected:
    ~OVQorvexObserver() = default;
};

class OVQorvexComponent
{
public:
    OVQorvexComponent() = default;
    virtual ~OVQorvexComponent() = default;
    virtual void Update() = 0;

    void RegisterObserver(OVQorvexObserver* observer) { m_observer = observer; }
    OVQorvexObserver* GetObserver() const { return m_observer; }
    // The game id travels as a 32-bit number whatever the host's long is.
    void SetOGI(uint32_t ogi) { m_ogi = ogi; }
    uint32_t GetOGI() const { return m_ogi; }
    void SetUID(const char* uid) { m_uid = uid ? uid : ""; m_hasUid = uid != nullptr; }
    const char* GetUID() const { return m_hasUid ? m_uid.c_str() : nullptr; }

protected:
    OVQorvexObserver* m_observer = nullptr;
    uint32_t m_ogi = 0;
    bool m_hasUid = false;
    std::string m_uid;
};

class OVQorvexWebComponent : public OVQorvexComponent
{
public:
    // A GET without a complete reply this long after it was sent ends in OnRequestTimeout.
    static constexpr uint32_t RequestTimeoutMs = 18000;
    // A POST (rankings, feeds, uploads) gets a longer limit of its own rather
    // than none: a server that accepts the request and then trickles or holds its reply would
    // otherwise keep the client busy, and the screen waiting on it, for ever. It ends the same
    // way, with OnRequestTimeout and the request's fid. The exchange below also gives up on its
    // own after 30 s in which no byte moves (OVQorvexSocket::SilenceTimeoutMs).
    static constexpr uint32_t PostTimeoutMs = 60000;
    // The GET parameter ("b=" and the code) and the reply tokens are bounded by this.
    static constexpr size_t MaxParameter = 4096;

    OVQorvexWebComponent() = default;
    ~OVQorvexWebComponent() override;

    void Update() override;
    // Encode request and send it; 0 (nothing sent) when it is null or too long to send.
    virtual int SendByGet(const char* request);
    virtual int SendByPost(const char* request);
    virtual void Cancel();
    virtual int OnUpdateParse();
    virtual void OnUpdateSuccess(int fid);
    virtual void OnUpdateFailure(int fid);
    // Takes URL, host, path, service version and game id from the configuration.
    virtual int LoadConfig();

    bool IsBusy() const { return m_busy; }
    int GetCurrentFid() const { return m_currentFid; }
    const std::string& GetURL() const { return m_url; }
    const std::string& GetHost() const { return m_host; }
    const std::string& GetPath() const { return m_path; }
    OVQorvexHttp* GetHttp() const { return m_http.get(); }

    // The reply tokeniser.
    void StartResponseParser(const char* text, int length);
    // Copies the next token into out (cut to outSize) and moves past its "|". At the end it
    // yields an empty token and stays.
    char* GetNextResponseToken(char* out, size_t outSize);
    std::string GetNextResponseToken();
    int GetNextResponseIntToken();
    bool IsNextResponseIntToken(int n);
    bool IsNextResponseStringToken(const char* s);
    // The rest of the reply from the cursor.
    const char* GetResponseCursor() const { return m_cursor; }
    int GetResponseRemaining() const;
    static int GetFunctionID(char kind, int n);

    // Splits url into host and path as the client does ("http://host/path").
    static void SplitUrl(const std::string& url, std::string& host, std::string& path);

protected:
    // Creates the exchange for the configured host; the concrete clients' constructors call it
    // after LoadConfig.
    void CreateHttp();
    // SendByGet, with or without the service version parameter.
    int SendGetRequest(const char* request, bool withVersion);
    // Refuses a request whose value is missing or unsafe: OnRequestFailure(fid, -100) at once;
    // returns 0.
    int RefuseRequest(int fid);
    // The service is spoken to over TLS ("https" address): only then may a request carry a
    // password; a password for a plain address is refused (RefuseRequest), never sent.
    bool IsSecureService() const;
    // The request head "f|fid|i|game|u|user|".
    std::string RequestHead(int fid) const;
    // Common step of Update once the exchange has ended or timed out; the configuration client
    // adds its cache fallback here.
    virtual void OnExchangeTimeout(int fid);
    virtual void OnExchangeError();

    std::string m_host;
    std::string m_path;
    std::string m_serviceVersion;
    std::string m_url;
    std::unique_ptr<OVQorvexHttp> m_http;
    std::string m_reply;
    const char* m_cursor = nullptr;
    const char* m_replyEnd = nullptr;
    int32_t m_replyLength = 0;
    bool m_busy = false;
    uint32_t m_startTime = 0;
    int32_t m_currentFid = -1;
};
