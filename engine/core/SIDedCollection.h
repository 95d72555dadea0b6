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
        SEntry() : Value_(Traits::makeEmpty()), Position(), Live(false), Named(false) {}
        SEntry(const Value& value, NameIterator position, bool named)
            : Value_(value), Position(position), Live(true), Named(named)
        {
        }
        void reset()
        {
            Value_ = Traits::makeEmpty();
            Live = false;
            Named = false;
        }
        void set(const Value& value, NameIterator position, bool named)
        {
            Value_ = value;
            Position = position;
            Live = true;
            Named = named;
        }
        Value Value_;
        // The entry's element of the name map; meaningful only while Named.
        NameIterator Position;
        bool Live;
        // False for an entry inserted under a name that was already taken: the name keeps
        // resolving to the first entry, and this one has no element of its own.
        bool Named;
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
        Unnamed.clear();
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

    // The properties of a live entry (an entry without a name element of its own has a
    // record kept beside it).
    Properties& getProperties(Id id)
    {
        return Entries[id].Named ? Entries[id].Position->second.Props : Unnamed[id];
    }
    const Properties& getProperties(Id id) const
    {
        return Entries[id].Named ? Entries[id].Position->second.Props : Unnamed.at(id);
    }

    // The name an entry is registered under, or null for a free slot or an unnamed entry.
    const char* getName(Id id) const
    {
        if (size_t(id) >= Entries.size() || !Entries[id].Live || !Entries[id].Named)
            return nullptr;
        return Entries[id].Position->first.get();
    }

    NameIterator idBegin() { return Names.begin(); }
    NameIterator idEnd() { return Names.end(); }
    ConstNameIterator idBegin() const { return Names.begin(); }
    ConstNameIterator idEnd() const { return Names.end(); }

    // Adds an entry under name (which callers check is absent) and returns its id.
    // Refused with InvalidId (nothing taken, the name not released) once every id below
    // InvalidId is in use: the next id would be the "none" value.
    Id insert(const char* name, const Value& value, bool takeName)
    {
        if (NextId == InvalidId)
            return InvalidId;
        const Id id = NextId;
        ++Size;
        std::pair<NameIterator, bool> r = Names.emplace(SName(name), SIdValue(id));
        if (r.second && takeName)
            r.first->first.setManaged();
        if (!r.second) {
            // The name is taken: it keeps resolving to the first entry.
            if (takeName)
                delete[] name;
            Unnamed[id] = Properties();
        }
        if (size_t(id) < Entries.size())
            Entries[id].set(value, r.first, r.second);
        else
            Entries.push_back(SEntry(value, r.first, r.second));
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
        if (Entries[id].Named)
            Names.erase(Entries[id].Position);
        Unnamed.erase(id);
        if (takeName)
            r.first->first.setManaged();
        Entries[id].Position = r.first;
        Entries[id].Named = true;
        return true;
    }

    bool remove(Id id, bool force)
    {
        if (!isLive(id))
            return false;
        SEntry& e = Entries[id];
        if (!force && Traits::isHeldElsewhere(e.Value_, getProperties(id)))
            return false;
        getProperties(id).onRemove(this, id);
        // The name goes before the value, whose storage may hold the name's characters.
        if (e.Named)
            Names.erase(e.Position);
        Unnamed.erase(id);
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
        // Entries whose name was taken by an earlier one have no element to walk.
        std::vector<Id> unnamed;
        for (const typename std::map<Id, Properties>::value_type& u : Unnamed)
            unnamed.push_back(u.first);
        for (Id id : unnamed)
            if (remove(id, force))
                ++count;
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
    std::map<Id, Properties> Unnamed;
    Id NextId = 0;
    Id Size = 0;
};

} // namespace detail
} // namespace core
} // namespace vantry
