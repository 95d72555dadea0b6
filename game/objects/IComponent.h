// IComponent: the behaviour part of a game object (doors, spawners, states, triggers, AI...).
// A component belongs to exactly one CGameObject, which drives it: updates, object events,
// activation, paralysis, reset and checkpoints. The component factory makes it from a type id
// (0 to 117, the same id as its configuration record) and stores the library's shared record
// in m_template; Load then either keeps that record (null stream) or reads a private copy from
// the level stream. Main thread only.
#pragma once

class CGameObject;
class CMemoryStream;
struct IC_Event_Script_Event;

class IComponent
{
public:
    explicit IComponent(CGameObject* owner) : m_owner(owner) {}
    // A component that answers a fixed type id without overriding GetType.
    IComponent(int type, CGameObject* owner) : m_owner(owner), m_type(type) {}
    virtual ~IComponent() = default;
    IComponent(const IComponent&) = delete;
    IComponent& operator=(const IComponent&) = delete;

    // Once, at creation: with a stream the component reads its private record from it; with
    // null it works from m_template alone. False when the stream's record did not read (the
    // stream's error flag is then set).
    virtual bool Load(CMemoryStream* /*stream*/) { return true; }
    virtual void Init() {}
    virtual void ReInit() {}
    virtual void ResetComponent() {}
    // Every frame while the object and the component are enabled; dt in milliseconds.
    virtual void Update(int /*dt*/) {}
    // An object event, for listeners of the object (CGameObject::AddListener). Event 16 (named
    // script event) goes to OnScriptEvent.
    virtual void OnEvent(int type, const void* data);
    // -1 unless the component has a type id.
    virtual int GetType() const { return m_type; }
    virtual void OnObjActivate() {}
    virtual void OnObjDeactivate() {}
    virtual bool CanBeParalyzed() { return true; }
    // Checkpoints: inside a block of the component's own.
    virtual void SaveSave(CMemoryStream* /*stream*/) {}
    virtual void SaveLoad(CMemoryStream* /*stream*/) {}
    virtual void RenderDebug() {}
    virtual void Enable(bool enable) { m_enabled = enable; }

    // A named event (object event 16); the event lives only during the call.
    virtual void OnScriptEvent(const IC_Event_Script_Event& /*event*/) {}

    CGameObject* GetOwner() const { return m_owner; }
    bool IsEnabled() const { return m_enabled; }
    const void* GetTemplate() const { return m_template; }
    void SetTemplate(const void* record) { m_template = record; }

protected:
    CGameObject* m_owner = nullptr;
    // The library's record of this type for the owner's template; never freed here.
    const void* m_template = nullptr;
    bool m_initialized = false;
    bool m_enabled = true;

private:
    int m_type = -1;
};

// The record a component works from: the library's (m_template) when Load had no stream, or a
// private copy read from the stream, owned and freed with the component.
template <class R>
class TComponentRecord
{
public:
    TComponentRecord() = default;
    TComponentRecord(const TComponentRecord&) = delete;
    TComponentRecord& operator=(const TComponentRecord&) = delete;
    ~TComponentRecord() { delete m_owned; }

    // Null stream: the shared record (may be null). Otherwise reads a private copy; false when
    // it fails (the record then falls back to the shared one).
    bool Load(CMemoryStream* stream, const void* shared)
    {
        delete m_owned;
        m_owned = nullptr;
        m_record = static_cast<const R*>(shared);
        if (stream == nullptr)
            return true;
        R* copy = new R();
        if (!copy->Load(stream)) {
            delete copy;
            return false;
        }
        m_owned = copy;
        m_record = copy;
        return true;
    }
    const R* Get() const { return m_record; }
    const R* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    bool IsPrivate() const { return m_owned != nullptr; }
    // A private copy to write into (made from the shared record on the first call), so writes
    // never change the library's record that other objects share.
    R* Mutable()
    {
        if (m_owned == nullptr) {
            m_owned = m_record != nullptr ? new R(*m_record) : new R();
            m_record = m_owned;
        }
        return m_owned;
    }

private:
    const R* m_record = nullptr;
    R* m_owned = nullptr;
};
