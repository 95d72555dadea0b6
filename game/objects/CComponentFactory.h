// CComponentFactory: the one place where runtime component classes meet their type ids. 68 of
// the 118 ids have a runtime component; the others name records that carry data only or that
// the object manager applies itself. Classes of later work join the table as they land: until
// then their id gives null and one log line per type id. Main thread only.
#pragma once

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
    // True when the id has a runtime component that is built.
    static bool IsBuilt(int type);
};
