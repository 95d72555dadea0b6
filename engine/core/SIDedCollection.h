// SIDedCollection: a registry of named values with dense 16-bit ids. Lookup by id is an array
// index, by name one ordered-map search (byte order, case-sensitive). Freed ids are reused,
// lowest first; the id table is trimmed of empty slots at its end. Names are not copied
// unless an entry takes them (takeName): the characters must outlive the entry. The texture,
// material-renderer, global-parameter, shader and shader-code managers derive from it, each
// with a properties record per name and a removal hook. Main thread only.
#pragma once

#include <cstring>
#include <map>
#include <vector>

namespace vantry {
namespace core {
namespace detail {

namespace sidedcollection {

// Properties for collections that need none.
struct SEmptyProperties
{
    void onRemove(void* /*collection*/, unsigned short /*id*/) {}
};

// Traits of counted-pointer values: empty is null, a value is held elsewhere when its count
// is not 1 (the collection's own reference).
template <class Value>
struct SValueTraits
{
    static bool isEmpty(const Value& v) { return !v; }
    static Value makeEmpty() { return Value(); }
    template <class Properties>
    static bool isHeldElsewhere(const Value& v, const Properties&)
    {
        return v && v->getReferenceCount() != 1;
    }
};

} // namespace sidedcollection

template <class Value, class Id, bool Flag, class Properties,
          class Traits = sidedcollection::SValueTraits<Value>>
class SIDedCollection
{
public:
    // The key: the caller's characters, released (array delete) only when managed.
    struct SName
    {
        explicit SName(const char* name) : Name(name), Managed(false) {}
        SName(const SName& other) : Name(other.Name), Managed(false) {}
        SName& operator=(const SName&) = delete;
        ~SName()
        {
            if (Managed)
                delete[] Name;
        }
        const char* get() const { return Name; }
        void setManaged() const { Managed = true; }
        bool operator<(const SName& other) const { return std::strcmp(Name, other.Name) < 0; }

        const char* Name;
        mutable bool Managed;
    };

    struct SIdValue
    {
        explicit SIdValue(Id id) : Props(), ID(id) {}
        Properties Props;
        Id ID;
    };

    typedef std::map<SName, SIdValue> NameMap;
    typedef typename NameMap::iterator NameIterator;
    typedef typename NameMap::const_iterator ConstNameIterator;

    struct SEntry
    {
        SEntry() : Value_(Traits::makeEmpty()), Position(), Live(false) {}
        SEntry(const Value& value, NameIterator position)
            : Value_(value), Position(position), Live(true)
        {
        }
        void reset()
        {
            Value_ = Traits::makeEmpty();
            Live = false;
        }
        void set(const Value& value, NameIterator position)
        {
            Value_ = value;
            Position = position;
            Live = true;
        }
        Value Value_;
        NameIterator Position;
        bool Live;
    };

    static const Id InvalidId = Id(0xFFFF);

    SIDedCollection() = default;
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    ~SIDedCollection()
    {
        for (SEntry& e : Entries)
            e.reset();
        Entries.clear();
        Names.clear();
    }

    Id size() const { return Size; }
    Id getNextId() const { return NextId; }
    Id getMaxID() const { return Entries.empty() ? InvalidId : Id(Entries.size() - 1); }

    // The value of slot id (empty for a free slot), or the empty Invalid beyond the table.
    const Value& get(Id id) const
    {
        if (size_t(id) >= Entries.size())
            return invalid();
        return Entries[id].Value_;
    }

    Id getId(const char* name) const
    {
        ConstNameIterator it = Names.find(SName(name));
        return it == Names.end() ? InvalidId : it->second.ID;
    }

    Properties& getProperties(Id id) { return Entries[id].Position->second.Props; }
    const Properties& getProperties(Id id) const { return Entries[id].Position->second.Props; }

    // The name an entry is registered under, or null for a free slot.
    const char* getName(Id id) const
    {
        if (size_t(id) >= Entries.size() || !Entries[id].Live)
            return nullptr;
        return Entries[id].Position->first.get();
    }

    NameIterator idBegin() { return Names.begin(); }
    NameIterator idEnd() { return Names.end(); }
    ConstNameIterator idBegin() const { return Names.begin(); }
    ConstNameIterator idEnd() const { return Names.end(); }

    // Adds an entry under name (which callers check is absent) and returns its id.
    Id insert(const char* name, const Value& value, bool takeName)
    {
        const Id id = NextId;
        ++Size;
        std::pair<NameIterator, bool> r = Names.emplace(SName(name), SIdValue(id));
        if (takeName)
            r.first->first.setManaged();
        if (size_t(id) < Entries.size())
            Entries[id].set(value, r.first);
        else
            Entries.push_back(SEntry(value, r.first));
        advanceNextId(id);
        return id;
    }

    bool rename(Id id, const char* newName, bool takeName)
    {
        if (!isLive(id))
            return false;
        std::pair<NameIterator, bool> r = Names.emplace(SName(newName), SIdValue(id));
        if (!r.second)
            return false;
        Names.erase(Entries[id].Position);
        if (takeName)
            r.first->first.setManaged();
        Entries[id].Position = r.first;
        return true;
    }

    bool remove(Id id, bool force)
    {
        if (!isLive(id))
            return false;
        SEntry& e = Entries[id];
        if (!force && Traits::isHeldElsewhere(e.Value_, e.Position->second.Props))
            return false;
        e.Position->second.Props.onRemove(this, id);
        // The name goes before the value, whose storage may hold the name's characters.
        Names.erase(e.Position);
        e.reset();
        if (id < NextId)
            NextId = id;
        --Size;
        trim();
        return true;
    }
    bool remove(Id id) { return remove(id, false); }

    Id removeAll(bool force)
    {
        Id count = 0;
        for (NameIterator it = Names.begin(); it != Names.end();) {
            NameIterator next = it;
            ++next;
            if (remove(it->second.ID, force))
                ++count;
            it = next;
        }
        return count;
    }
    Id removeAll() { return removeAll(false); }
    Id removeUnused() { return removeAll(false); }

protected:
    bool isLive(Id id) const { return size_t(id) < Entries.size() && Entries[id].Live; }

    void advanceNextId(Id id)
    {
        NextId = Id(id + 1);
        while (size_t(NextId) < Entries.size() && Entries[NextId].Live)
            ++NextId;
    }

    void trim()
    {
        size_t n = Entries.size();
        while (n > 0 && !Entries[n - 1].Live)
            --n;
        // When every slot is empty the table keeps its length.
        if (n > 0)
            Entries.resize(n);
    }

    static const Value& invalid()
    {
        static const Value Invalid = Traits::makeEmpty();
        return Invalid;
    }

    NameMap Names;
    std::vector<SEntry> Entries;
    Id NextId = 0;
    Id Size = 0;
};

} // namespace detail
} // namespace core
} // namespace vantry
