/*
 * Builds mail requests as text fields split by "|" and turns the replies into values that the
 * getters read. Each send method starts from RequestHead with its own id, adds letter-tagged
 * fields and hands the text to Send; the answer arrives later in OnUpdateSuccess, which picks the
 * member to fill by that id. Inbox and sent headers share one vector, with m_sentList telling
 * which kind it holds, so loading one list replaces the other.
 */
#include "online/OVQorvexMessage.h"

#include "online/QXApi.h"
#include "online/ReplyFields.h"

namespace {
// The order fixes the rows of m_counts: the reply's groups are stored by position and getMsgCount
// finds its row here, so 8 is row 3.
const int TypeBits[] = {1, 2, 4, 8, 16, 32};
}

OVQorvexMessage::OVQorvexMessage()
{
    LoadConfig();
    CreateHttp();
}

// Mask 13 gives "1,4,8"; mask 40 gives "8,32" with withBit32 and "8" without. Bits outside the
// table are dropped.
std::string OVQorvexMessage::TypeList(int types, bool withBit32)
{
    std::string list;
    for (int bit : TypeBits)
        if ((bit != 32 || withBit32) && (types & bit))
            list += std::to_string(bit) + ",";
    if (!list.empty())
        list.pop_back();
    return list;
}

int OVQorvexMessage::Send(const std::string& request)
{
    QX_DEBUG_OUT("[OVQorvexMessage] %s\n", request.c_str());
    return SendByGet(request.c_str());
}

int OVQorvexMessage::SendGetMessageCount(int types, int r)
{
    // -1 asks without a type filter and must be caught here, because as a mask it has every bit
    // set. The r field is left out as well.
    if (types == -1)
        return Send(RequestHead(FID_COUNT));
    return Send(RequestHead(FID_COUNT) + "t|" + TypeList(types, false) + "|r|" + std::to_string(r) + "|");
}

int OVQorvexMessage::SendGetMessageHeader(int types, int r, int a, int c)
{
    const std::string tail = "r|" + std::to_string(r) + "|a|" + std::to_string(a) + "|c|" + std::to_string(c) + "|";
    if (types == -1)
        return Send(RequestHead(FID_HEADERS) + tail);
    return Send(RequestHead(FID_HEADERS) + "t|" + TypeList(types, true) + "|" + tail);
}

int OVQorvexMessage::SendReadMessage(int m)
{
    // Set before any reply, so the current id names the requested message while m_body still holds
    // the previous text.
    m_currentId = m;
    return Send(RequestHead(FID_READ) + "m|" + std::to_string(m) + "|");
}

int OVQorvexMessage::SendOnlineMessage(const char* to, int type, const char* title, const char* body, bool byNumber)
{
    const bool invitation = type == TYPE_INVITATION;
    // The null checks come first because the value checks and the string building below use these
    // pointers. An invitation may pass a null title and body: they go out as empty fields, as in
    // "t|8|l||o||n|bob|".
    const bool complete = to && (invitation || (title && body && *body));
    if (type == 1 || !complete || !QX_IsSafeValue(to) ||
        (!invitation && !QX_AreSafeValues({title, body})))
        return RefuseRequest(FID_SEND);
    const std::string r = RequestHead(FID_SEND) + "t|" + std::to_string(type) + "|l|" +
                          (invitation ? "" : title) + "|o|" + (invitation ? "" : body) + "|" +
                          (byNumber ? "un|" : "n|") + to + "|";
    return Send(r);
}

int OVQorvexMessage::SendDeleteMessage(int m) { return Send(RequestHead(FID_DELETE) + "m|" + std::to_string(m) + "|"); }
int OVQorvexMessage::SendGetMySentMessageCount() { return Send(RequestHead(FID_SENT_COUNT)); }

int OVQorvexMessage::SendGetMySentMessageHeader(int a, int c)
{
    return Send(RequestHead(FID_SENT_HEADERS) + "a|" + std::to_string(a) + "|c|" + std::to_string(c) + "|");
}

int OVQorvexMessage::SendReadMySentMessage(int m)
{
    m_currentId = m;
    return Send(RequestHead(FID_READ_SENT) + "m|" + std::to_string(m) + "|");
}

int OVQorvexMessage::SendDelMySentMessage(int m)
{
    return Send(RequestHead(FID_DELETE_SENT) + "m|" + std::to_string(m) + "|");
}

// Takes a single type bit, not a mask: 8 reads row 3, while 3 matches no row and gives -1.
int OVQorvexMessage::getMsgCount(int type, int slot) const
{
    for (int row = 0; row < 6; ++row)
        if (TypeBits[row] == type && slot >= 0 && slot < 3)
            return m_counts[row][slot];
    return -1;
}

int OVQorvexMessage::getCurrentMsgPosition() const
{
    for (size_t i = 0; i < m_headers.size(); ++i)
        if (m_headers[i].id == m_currentId)
            return int(i);
    return -1;
}

bool OVQorvexMessage::Entry(const std::string& list, int j, std::string& out)
{
    // A negative j becomes the largest size_t, an index no list reaches, so it reads as a missing
    // entry. False comes only from the callers' Sent check.
    out = ReplyFields(list, ',').Text(j < 0 ? size_t(-1) : size_t(j), 15);
    return true;
}

bool OVQorvexMessage::getMsgDesUserName(int i, int j, std::string& out) const
{
    return Sent(i) && Entry(m_headers[size_t(i)].toNames, j, out);
}

bool OVQorvexMessage::getMsgDesUserNumber(int i, int j, std::string& out) const
{
    return Sent(i) && Entry(m_headers[size_t(i)].toNumbers, j, out);
}

void OVQorvexMessage::ParseHeaders(const std::string& body, bool sent)
{
    // Clearing also resets m_sentList, so the flag has to be set after it.
    clearMessageList();
    m_sentList = sent;
    const ReplyFields fields(body, '|');
    const int32_t stated = fields.Int(1, 15);
    // The count is believed only as far as the headers that came with it.
    const int32_t present = fields.Count() > 3 ? int32_t(fields.Count() - 3) : 0;
    // Headers start at field 3. With 6 fields 3 are present: a stated 5 gives 3, a stated 2 gives
    // 2 and a negative one gives 0.
    const int32_t count = stated < 0 ? 0 : stated < present ? stated : present;
    for (int32_t i = 0; i < count; ++i) {
        const ReplyFields h(fields.Text(size_t(i) + 3, 255), '^');
        SHeader header;
        header.id = h.Int(0);
        // The two layouts part after the id: field 1 is the title in a sent header but the type in
        // an inbox one.
        if (sent) {
            header.title = h.Text(1, 127);
            header.toNumbers = h.Text(2, 127);
            header.toNames = h.Text(3, 127);
            header.created = h.Text(4, 127);
        } else {
            header.type = h.Int(1);
            header.title = h.Text(2, 127);
            header.sender = h.Text(3, 127);
            header.senderNumber = h.Text(4, 127);
            header.created = h.Text(5, 127);
            header.read = h.Int(6) != 0 ? 1 : 0;
        }
        m_headers.push_back(header);
    }
}

void OVQorvexMessage::OnUpdateSuccess(int fid)
{
    const std::string body(m_cursor ? m_cursor : "", size_t(GetResponseRemaining()));
    const ReplyFields fields(body, '|');
    switch (fid) {
    case FID_COUNT:
        for (int row = 0; row < 6; ++row) {
            // Field 0 of a group is skipped: "8^2^5^1" stores 2, 5 and 1 in slots 0 to 2.
            const ReplyFields group(fields.Text(size_t(row), 31), '^');
            for (int slot = 0; slot < 3; ++slot)
                m_counts[row][slot] = group.Int(size_t(slot) + 1, 7);
        }
        break;
    case FID_HEADERS: ParseHeaders(body, false); break;
    case FID_SENT_HEADERS: ParseHeaders(body, true); break;
    case FID_READ:
    case FID_READ_SENT: m_body = body; break;
    case FID_SENT_COUNT: m_sentCount = fields.Int(0, 15); break;
    default: break;
    }
    // Runs last, so whatever the base class sets off already finds the new values.
    OVQorvexWebComponent::OnUpdateSuccess(fid);
}
