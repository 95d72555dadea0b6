// OVQorvexLogin: the account session at the web service: login, registration, the keep-alive
// every 90 s while logged in, logout, and the lobby-server address, product list and push-server
// settings. Owned by the live glue (COVLive), which observes it. Every request goes by GET;
// passwords and session values never reach a print unmasked. Main thread only.
#pragma once

#include "online/OVQorvexWebComponent.h"

#include <string>
#include <vector>

class OVQorvexLogin : public OVQorvexWebComponent
{
public:
    enum { FID_REGISTER = 11, FID_LOGIN = 15, FID_KEEP_ALIVE = 16, FID_LOGOUT = 17, FID_APNS = 83,
           FID_PRODUCTS = 95, FID_LOBBY = 107, FID_INVITATION_LOBBY = 108 };
    static constexpr uint32_t KeepAliveMs = 90000;

    OVQorvexLogin();

    void Update() override;
    void OnUpdateSuccess(int fid) override;
    void OnUpdateFailure(int fid) override;

    // Each returns 0 and reports OnRequestFailure(fid, -100) at once when a mandatory value is
    // missing or a value holds "|" or a control character; else what the send returns.
    int SendLogin(const char* user, const char* password, const char* udid, int o, const char* d,
                  const char* language, bool ovlive);
    int sendRegister(const char* user, const char* password, const char* email, const char* country, bool ef,
                     const char* udid, bool o, const char* d, bool ovlive);
    int SendKeepAlive();
    int SendLogout();
    int SendGetLobbyServer();
    int SendGameInvitationGetLobbyServer(const char* cn);
    int SendGetLobbyServerWithGameCenter(const char* u, const char* hu, const char* ver);
    int SendGetProductInfo(const char* language);
    int SendGetAPNSInfo(int t);

    bool ShouldSendKeepAlive() const;
    void KeepAlive();

    bool IsLoggedIn() const { return m_loggedIn; }
    int32_t GetSessionValue() const { return m_session; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetUserNumber() const { return m_userNumber; }
    const std::string& GetGct() const { return m_gct; }
    const std::string& GetSuggestedName() const { return m_suggestedName; }

    const char* getAPNSIP() const { return m_hasApns ? m_apnsIp.c_str() : nullptr; }
    int getAPNSPort() const { return m_apnsPort; }
    const char* getAPNSFeedBackIP() const { return m_hasApns ? m_feedbackIp.c_str() : nullptr; }
    int getAPNSFeedBackPort() const { return m_feedbackPort; }
    const char* getAPNSPublicPemPath() const { return m_hasApns ? m_publicPem.c_str() : nullptr; }
    const char* getAPNSPrivateKeyPemPath() const { return m_hasApns ? m_privatePem.c_str() : nullptr; }
    // The push pass phrase: kept for the push service, never printed.
    const char* getAPNSPrivateKeyPassword() const { return m_hasApns ? m_passPhrase.c_str() : nullptr; }

    int getProductListCount() const { return int(m_products.size()); }
    int32_t getProductOGI(int i) const;
    int32_t getProductID(int i) const;
    const char* getProductName(int i) const;
    void clearProductInfo() { m_products.clear(); }

private:
    struct SProduct { int32_t ogi = 0; int32_t id = 0; std::string name; };

    int Send(const std::string& request, const char* label);
    void ParseProducts(const std::string& body);
    void ParseApns(const std::string& body);

    int32_t m_session = 0;
    bool m_loggedIn = false;
    uint32_t m_lastRequestTime = 0;
    bool m_hasApns = false;
    std::string m_apnsIp;
    int32_t m_apnsPort = 0;
    std::string m_feedbackIp;
    int32_t m_feedbackPort = 0;
    std::string m_publicPem;
    std::string m_privatePem;
    std::string m_passPhrase;
    std::vector<SProduct> m_products;
    std::string m_name;
    std::string m_userNumber;
    std::string m_language;
    std::string m_gct;
    std::string m_suggestedName;
};
