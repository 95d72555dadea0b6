/*
 * Keeps up to eight listeners, at most one per component type: m_listenerTypes mirrors the types
 * held in m_listeners, and Notify hands an event to the enabled ones.
 */
#include "game/objects/TListenerSet.h"

void TListenerSet::Add(IComponent* c)
{
    // A ninth listener is dropped silently.
    if (c == nullptr || m_listenerCount >= 8)
        return;
    const int type = c->GetType();
    if (type < 0 || type >= 128 || m_listenerTypes.test(static_cast<std::size_t>(type)))
        return;
    m_listeners[m_listenerCount++] = c;
    m_listenerTypes.set(static_cast<std::size_t>(type));
}

void TListenerSet::Remove(IComponent* c)
{
    if (c == nullptr)
        return;
    const int type = c->GetType();
    if (type < 0 || type >= 128 || !m_listenerTypes.test(static_cast<std::size_t>(type)))
        return;
    for (int i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] == c) {
            // The last entry fills the gap, so the used slots stay packed, but removing A from A,
            // B, C leaves C, B.
            m_listeners[i] = m_listeners[m_listenerCount - 1];
            m_listeners[--m_listenerCount] = nullptr;
            m_listenerTypes.reset(static_cast<std::size_t>(type));
            return;
        }
    }
}

void TListenerSet::Notify(int type, const void* data) const
{
    // The count is read again after each call.
    for (int i = 0; i < m_listenerCount; ++i) {
        if (m_listeners[i] != nullptr && m_listeners[i]->IsEnabled())
            m_listeners[i]->OnEvent(type, data);
    }
}
