// OVQorvexMessage: in-game mail between users at the web service: message counts, the inbox and
// sent header lists, reading, sending and deleting. The game sends invitations only (type 8).
// Owned by the online object (COnline). Main thread only.
#pragma once

#include "online/OVQorvexWebComponent.h"

#include <string>
#include <vector>

class OVQorvexMessage : public OVQorvexWebComponent
{
public:
    enum { FID_COUNT = 74, FID_HEADERS = 75, FID_READ = 76, FID_SEND = 77, FID_DELETE = 78, FID_SENT_COUNT = 91,
           FID_SENT_HEADERS = 92, FID_READ_SENT = 93, FID_DELETE_SENT = 94 };
    enum { TYPE_INVITATION = 8 };

    OVQorvexMessage();
    void OnUpdateSuccess(int fid) override;

    int SendGetMessageCount(int types, int r);
    int SendGetMessageHeader(int types, int r, int a, int c);
    int SendReadMessage(int m);
    // Refused (OnRequestFailure(77, -100), nothing sent) for type 1, for a missing recipient,
    // and, other than for invitations, a missing title or an empty body; and for unsafe values.
    int SendOnlineMessage(const char* to, int type, const char* title, const char* body, bool byNumber);
    int SendDeleteMessage(int m);
    int SendGetMySentMessageCount();
    int SendGetMySentMessageHeader(int a, int c);
    int SendReadMySentMessage(int m);
    int SendDelMySentMessage(int m);

    // The comma-joined list of the types of mask among bits (1, 2, 4, 8, 16 and, for headers, 32).
    static std::string TypeList(int types, bool withBit32);

    int getMsgListCount() const { return int(m_headers.size()); }
    int getMySentMsgCount() const { return m_sentCount; }
    int getMsgCount(int type, int slot) const;
    int getMsgID(int i) const { return Has(i) ? m_headers[size_t(i)].id : -1; }
    int getMsgType(int i) const { return Has(i) && !m_sentList ? m_headers[size_t(i)].type : -1; }
    const char* getMsgTitle(int i) const { return Has(i) ? m_headers[size_t(i)].title.c_str() : nullptr; }
    const char* getMsgSenderNumber(int i) const { return Inbox(i) ? m_headers[size_t(i)].senderNumber.c_str() : nullptr; }
    const char* getMsgSender(int i) const { return Inbox(i) ? m_headers[size_t(i)].sender.c_str() : nullptr; }
    const char* getMsgDesUserNumberList(int i) const { return Sent(i) ? m_headers[size_t(i)].toNumbers.c_str() : nullptr; }
    const char* getMsgDesUserNameList(int i) const { return Sent(i) ? m_headers[size_t(i)].toNames.c_str() : nullptr; }
    const char* getMsgCreatedTime(int i) const { return Has(i) ? m_headers[size_t(i)].created.c_str() : nullptr; }
    int getMsgReadState(int i) const { return Inbox(i) ? m_headers[size_t(i)].read : 0; }
    // Entry j of header i's recipient list (at most 15 characters); empty when it has none;
    // false when there is no such list.
    bool getMsgDesUserName(int i, int j, std::string& out) const;
    bool getMsgDesUserNumber(int i, int j, std::string& out) const;
    const std::string& getMsgBody() const { return m_body; }
    int getCurrentMsgID() const { return m_currentId; }
    int getCurrentMsgPosition() const;
    void clearMessageList() { m_headers.clear(); m_sentList = false; }

private:
    struct SHeader
    {
        int32_t id = 0, type = 0;
        std::string title, senderNumber, sender, toNumbers, toNames, created;
        int read = 0;
    };

    bool Has(int i) const { return i >= 0 && size_t(i) < m_headers.size(); }
    bool Inbox(int i) const { return Has(i) && !m_sentList; }
    bool Sent(int i) const { return Has(i) && m_sentList; }
    int Send(const std::string& request);
    void ParseHeaders(const std::string& body, bool sent);
    static bool Entry(const std::string& list, int j, std::string& out);

    std::vector<SHeader> m_headers;
    bool m_sentList = false;
    int32_t m_currentId = -1;
    std::string m_body;
    int32_t m_counts[6][3] = {};
    int32_t m_sentCount = 0;
};
