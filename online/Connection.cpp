/*
 * Runs the connect steps of one stream and owns the packets waiting in either direction. connect()
 * is called repeatedly until it returns true or the state becomes failed. Packets are linked lists
 * with a head and a tail, owned by the connection until they are sent, taken or dropped, while
 * subclasses supply the framing.
 */
#include "online/Connection.h"

#include "online/OVQorvexSocket.h"
#include "online/QXApi.h"

Connection::Connection(const char* host, int port, OVQorvexSocket* socket)
    : m_socket(socket ? socket : OVQorvexSocketFactory::GetSocket(host, port, nullptr)),
      m_hasHost(host != nullptr), m_host(host ? host : ""), m_port(port)
{
}

Connection::~Connection()
{
    disconnect();
}

// True is returned only by the call in which the connection completes; later calls reach the
// default branch and return false, so use isConnected() after that.
bool Connection::connect()
{
    switch (m_connectState) {
    case CONNECT_NOT_STARTED:
        if (!m_hasHost || m_port == 0 || !m_socket)
            m_connectState = CONNECT_FAILED;
        else
            m_connectState = m_socket->CreateSocket() ? CONNECT_CONNECTING : CONNECT_FAILED;
        return false;
    case CONNECT_CONNECTING: {
        if (!m_socket) {
            m_connectState = CONNECT_FAILED;
            return false;
        }
        if (m_socket->ConnectByName(m_host.c_str(), 0)) {
            // Has to be set before the establish packet is queued, because addOutgoingPacket
            // deletes packets while not connected.
            m_connected = true;
            sendEstablishConnectionPackage();
            receiveDataLen();
            m_lastSendTime = QX_API_GET_TIME();
            m_connectState = CONNECT_CONNECTED;
            // Checked again because a failed send or a closed stream in the two calls above runs
            // disconnect(), which releases the socket.
            if (m_socket)
                m_socket->SetConnectSubState(OVQorvexSocket::CONNECT_NONE);
            return true;
        }
        const int sub = m_socket->GetConnectSubState();
        if (sub == OVQorvexSocket::CONNECT_NONE || sub == OVQorvexSocket::CONNECT_PENDING)
            return false;
        m_connectState = CONNECT_FAILED;
        m_socket->SetConnectSubState(OVQorvexSocket::CONNECT_NONE);
        return false;
    }
    default:
        return false;
    }
}

void Connection::addOutgoingPacket(DataPacket* p)
{
    if (!p)
        return;
    if (!m_connected) {
        delete p;
        return;
    }
    p->setNextPacket(nullptr);
    if (!m_outHead) {
        // An empty queue is sent at once, and p may already be deleted when sendData() returns.
        // Otherwise p waits behind the earlier packets for the owner's next sendData().
        m_outHead = m_outTail = p;
        sendData();
        return;
    }
    if (!m_outTail) {
        QX_DEBUG_OUT("addOutgoingPacket: Error!");
        delete p;
        return;
    }
    m_outTail->setNextPacket(p);
    m_outTail = p;
}

void Connection::addIncomingPacket(DataPacket* p)
{
    if (!p)
        return;
    p->setNextPacket(nullptr);
    if (!m_inHead) {
        m_inHead = m_inTail = p;
        return;
    }
    if (!m_inTail) {
        QX_DEBUG_OUT("addIncomingPacket: Error!");
        delete p;
        return;
    }
    m_inTail->setNextPacket(p);
    m_inTail = p;
}

DataPacket* Connection::getNextIncomingPacket()
{
    DataPacket* p = m_inHead;
    if (!p)
        return nullptr;
    m_inHead = p->getNextPacket();
    if (!m_inHead)
        m_inTail = nullptr;
    p->setNextPacket(nullptr);
    return p;
}

void Connection::saveRetryData(const DataPacket* p)
{
    m_retry.reset(p ? newPacket(p) : nullptr);
    m_lastRequestTime = QX_API_GET_TIME();
}

void Connection::cleanRetryData()
{
    m_retry.reset();
}

void Connection::sendRetryData()
{
    // Sends a copy, so the saved request stays available for another retry.
    if (m_retry)
        addOutgoingPacket(newPacket(m_retry.get()));
    m_lastRequestTime = QX_API_GET_TIME();
}

void Connection::dropQueue(DataPacket*& head, DataPacket*& tail)
{
    while (head) {
        DataPacket* next = head->getNextPacket();
        delete head;
        head = next;
    }
    tail = nullptr;
}

// Leaves m_connectState alone, so connect() does not start over. The queues hold raw pointers and
// must be emptied here; the destructor relies on it.
void Connection::disconnect()
{
    m_connected = false;
    if (m_socket) {
        m_socket->CloseSocket();
        m_socket.reset();
    }
    m_retry.reset();
    dropQueue(m_outHead, m_outTail);
    dropQueue(m_inHead, m_inTail);
    std::fill(std::begin(m_recvBuffer), std::end(m_recvBuffer), 0);
    m_lastSendTime = 0;
    m_lastRequestTime = 0;
    m_baseRequestTime = 0;
}
