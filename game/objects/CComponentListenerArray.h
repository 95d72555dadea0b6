// CComponentListenerArray: at most 8 components, one per component type id (below 128), told
// of something in registration order. Removing a member moves the last one into its place. The
// array does not own its members; SendEvent skips disabled members and reads the count again
// after each call, so members may come and go while it runs. Main thread only.
#pragma once

#include "game/objects/IComponent.h"

#include <bitset>

struct CComponentListenerArray
{
    static constexpr int CAPACITY = 8;

    IComponent* m_items[CAPACITY] = {};
    std::bitset<128> m_types;
    int m_count = 0;

    // Nothing when the set is full or holds a member of the component's type.
    void Add(IComponent* c);
    // Nothing when the component's type is not in the set or the component is not a member.
    void Remove(IComponent* c);
    // OnEvent(type, data) on every enabled member, in order.
    void SendEvent(int type, const void* data) const;
};
