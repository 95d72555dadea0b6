// A queue of notifications to deliver later: AuvoCallback objects (made with AuvoNew) are
// added, and SendAll delivers and destroys them oldest first. The engine itself keeps no such
// queue; it is offered to code that wants to hand notifications from one thread to another.
// Not locked: one thread adds and sends.
#pragma once

#include <cstddef>
#include <deque>

namespace auvo {

class AuvoCallback
{
public:
    virtual ~AuvoCallback() = default;
    // Delivers the notification.
    virtual void Send() = 0;
};

class AuvoCallbackManager
{
public:
    AuvoCallbackManager() = default;
    AuvoCallbackManager(const AuvoCallbackManager&) = delete;
    AuvoCallbackManager& operator=(const AuvoCallbackManager&) = delete;
    // Destroys the callbacks still queued without delivering them.
    ~AuvoCallbackManager();

    // Takes ownership; null is ignored.
    void Add(AuvoCallback* callback);
    // Delivers and destroys every queued callback, also those added while sending.
    void SendAll();
    std::size_t Size() const { return m_callbacks.size(); }

private:
    std::deque<AuvoCallback*> m_callbacks;
};

} // namespace auvo
