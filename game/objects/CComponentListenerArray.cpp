/*
 * Keeps a small set of components, one per type id, and passes events to its enabled members; Add
 * and Remove keep the item array, the count and the type bits in step.
 */
#include "game/objects/CComponentListenerArray.h"

void CComponentListenerArray::Add(IComponent* c)
{
    if (c == nullptr || m_count >= 8)
        return;
    const int type = c->GetType();
    if (type < 0 || type >= 128 || m_types.test(static_cast<std::size_t>(type)))
        return;
    m_items[m_count++] = c;
    m_types.set(static_cast<std::size_t>(type));
}

void CComponentListenerArray::Remove(IComponent* c)
{
    if (c == nullptr)
        return;
    const int type = c->GetType();
    if (type < 0 || type >= 128 || !m_types.test(static_cast<std::size_t>(type)))
        return;
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] == c) {
            // The last member fills the gap, so slots 0 to m_count - 1 stay filled; removing the
            // last one copies it onto itself before the slot is cleared.
            m_items[i] = m_items[m_count - 1];
            m_items[--m_count] = nullptr;
            m_types.reset(static_cast<std::size_t>(type));
            return;
        }
    }
}

void CComponentListenerArray::SendEvent(int type, const void* data) const
{
    // The count is read again after each call.
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] != nullptr && m_items[i]->IsEnabled())
            m_items[i]->OnEvent(type, data);
    }
}
