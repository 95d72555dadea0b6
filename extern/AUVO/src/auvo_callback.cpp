/*
 * Drains an owned first-in, first-out queue: sent, or merely deleted at destruction.
 */
#include "extern/AUVO/src/auvo_callback.h"

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

AuvoCallbackManager::~AuvoCallbackManager()
{
    for (AuvoCallback* c : m_callbacks)
        AuvoDelete(c);
    m_callbacks.clear();
}

void AuvoCallbackManager::Add(AuvoCallback* callback)
{
    if (callback)
        m_callbacks.push_back(callback);
}

void AuvoCallbackManager::SendAll()
{
    while (!m_callbacks.empty()) {
        // Unlinked before Send, so callbacks queued during delivery join the back.
        AuvoCallback* c = m_callbacks.front();
        m_callbacks.pop_front();
        c->Send();
        AuvoDelete(c);
    }
}

} // namespace auvo
