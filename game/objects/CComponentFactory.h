// CComponentFactory: the one place where runtime component classes meet their type ids. 68 of
// the 118 ids have a runtime component; the others name records that carry data only or that
// the object manager applies itself. Main thread only.
#pragma once

#include <vector>

class CGameObject;
class IComponent;

class CComponentFactory
{
public:
    // A new component of the type for `owner`, with m_template = record; null for ids without
    // a runtime component (nothing is created then).
    static IComponent* CreateComponent(int type, CGameObject* owner, const void* record);

    // The runtime class name of a type id, or null when the id has no runtime component.
    static const char* GetComponentClassName(int type);

    // Every type id that has a runtime component, in increasing order: the whole table, for
    // whoever must tell which classes a run met and which it did not.
    static std::vector<int> GetComponentTypes();
};
