// SIDedCollection: values kept under a name and a small dense 16-bit id, so that other code holds
// and passes ids instead of pointers or strings: lookup by id is an array index, lookup by name
// one ordered-map search (strcmp order, case-sensitive). Freed ids are reused lowest first.
// Base of the texture, material-renderer, global-parameter and shader managers; each adds a
// properties record per name with a removal hook. Main thread only.
//
// Names are not copied: an entry stores the caller's pointer, which must stay valid and
// unchanged while the entry lives, unless the entry took the name (takeName), in which case the
// collection frees it with array delete. The users pass a pointer into the value's own storage.
#pragma once

#include "engine/core/IReferenceCounted.h"

#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace vantry {
namespace core {
namespace detail {

namespace sidedcollection {

// Properties of instantiations that keep nothing per name.
struct SEmptyProperties
{
    void onRemove(void* /*collection*/, unsigned short /*id*/) {}
};

inline s32 getValueReferenceCount(const IReferenceCountedBase* value)
{
    return value->getReferenceCount();
}

template <class T>
inline s32 getValueReferenceCount(const ISharedMemoryBlockHeader<T>* value)
{
    return value->ReferenceCounter;
}

// Traits of counted values held by intrusive pointer: empty is null, and a value is held
// elsewhere while anybody but the collection counts it.
template <class Value>
struct SValueTraits
{
    static Value makeEmpty() { return Value(); }
    static bool isEmpty(const Value& value) { return !value; }
    template <class Properties>
    static bool isHeldElsewhere(const Value& value, const Properties&)
    {
        return value && getValueReferenceCount(value.get()) != 1;
    }
};

} // namespace sidedcollection

template <class Value, class Id = unsigned short, bool Flag = false,
          class Properties = sidedcollection::SEmptyProperties,
          class Traits = sidedcollection::SValueTraits<Value>>
class SIDedCollection
{
public:
    static const Id InvalidId = Id(~Id(0));

    class SName
    {
    public:
        explicit SName(const char* name) : Name(name), Managed(false) {}
        SName(SName&& other) noexcept : Name(other.Name), Managed(other.Managed)
        {
            other.Managed = false;
        }
        SName(const SName&) = delete;
        SName& operator=(const SName&) = delete;
        ~SName()
        {
            if (Managed)
                delete[] Name;
        }

        const char* get() const { return Name; }
        // The collection frees the characters from now on.
        void setManaged() const { Managed = true; }
        bool operator<(const SName& other) const { return std::strcmp(Name, other.Name) < 0; }

    private:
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
        SEntry() : Data(Traits::makeEmpty()), Position(), Live(false) {}
        SEntry(const Value& value, NameIterator position)
            : Data(value), Position(position), Live(true)
        {
        }
        void reset()
        {
            Data = Traits::makeEmpty();
            Position = NameIterator();
            Live = false;
        }
        void set(const Value& value, NameIterator position)
        {
            Data = value; // takes the new value before the old one is released
            Position = position;
            Live = true;
        }

        Value Data;
        NameIterator Position;
        // Tells a live slot from a free one even for a value that reads as empty.
        bool Live;
    };

    SIDedCollection() : Names(), Entries(), NextId(0), Size(0) {}
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    // Releases every value in id order, then the names; no onRemove is called.
    ~SIDedCollection()
    {
        for (SEntry& entry : Entries)
            entry.Data = Traits::makeEmpty();
        Entries.clear();
        Names.clear();
    }

    Id size() const { return Size; }
    Id getNextId() const { return NextId; }
    Id getMaxID() const { return Entries.empty() ? InvalidId : Id(Entries.size() - 1); }

    // The value at id: empty for a free slot, Invalid past the table.
    const Value& get(Id id) const
    {
        if (id >= Entries.size())
            return getInvalid();
        return Entries[id].Data;
    }

    bool isLive(Id id) const { return id < Entries.size() && Entries[id].Live; }

    // The name an entry is registered under, or null for a free slot.
    const char* getName(Id id) const
    {
        return isLive(id) ? Entries[id].Position->first.get() : nullptr;
    }

    // The id of name, InvalidId when absent. name must not be null.
    Id getId(const char* name) const
    {
        ConstNameIterator it = Names.find(SName(name));
        return it == Names.end() ? InvalidId : it->second.ID;
    }

    // The properties of a live entry.
    Properties& getProperties(Id id) { return Entries[id].Position->second.Props; }
    const Properties& getProperties(Id id) const { return Entries[id].Position->second.Props; }

    // Names in ascending order; each element gives the SName and the SIdValue.
    NameIterator idBegin() { return Names.begin(); }
    NameIterator idEnd() { return Names.end(); }
    ConstNameIterator idBegin() const { return Names.begin(); }
    ConstNameIterator idEnd() const { return Names.end(); }

    // Adds value under name and returns its id (the lowest free one). Refused with InvalidId,
    // changing nothing and taking nothing, when the name is present already (one name never
    // gets two ids) or when every id below InvalidId is taken.
    Id insert(const char* name, const Value& value, bool takeName)
    {
        if (NextId == InvalidId)
            return InvalidId;
        std::pair<NameIterator, bool> added = Names.emplace(
            std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(NextId));
        if (!added.second)
            return InvalidId;
        const Id id = NextId;
        ++Size;
        if (takeName)
            added.first->first.setManaged();
        if (id < Entries.size())
            Entries[id].set(value, added.first);
        else
            Entries.push_back(SEntry(value, added.first));
        do
            ++NextId;
        while (NextId < Entries.size() && Entries[NextId].Live);
        return id;
    }

    // Gives a live entry another name; its properties start again from the defaults. False
    // (nothing changed, newName not taken) for a free id or a name already present.
    bool rename(Id id, const char* newName, bool takeName)
    {
        if (!isLive(id))
            return false;
        std::pair<NameIterator, bool> added = Names.emplace(
            std::piecewise_construct, std::forward_as_tuple(newName), std::forward_as_tuple(id));
        if (!added.second)
            return false;
        Names.erase(Entries[id].Position);
        if (takeName)
            added.first->first.setManaged();
        Entries[id].Position = added.first;
        return true;
    }

    // Removes a live entry: the hook runs while name and value exist, then the name goes, then
    // the value (whose storage may hold the name's characters). Without force, a value held
    // elsewhere stays (false).
    bool remove(Id id, bool force)
    {
        if (!isLive(id))
            return false;
        SEntry& entry = Entries[id];
        if (!force && Traits::isHeldElsewhere(entry.Data, entry.Position->second.Props))
            return false;
        entry.Position->second.Props.onRemove(static_cast<void*>(this), id);
        Names.erase(entry.Position);
        entry.reset();
        if (id < NextId)
            NextId = id;
        --Size;
        trim();
        return true;
    }
    bool remove(Id id) { return remove(id, false); }

    // Removes, in name order, every entry that remove(id, force) accepts; returns how many.
    Id removeAll(bool force)
    {
        Id removed = 0;
        NameIterator it = Names.begin();
        while (it != Names.end()) {
            NameIterator next = std::next(it);
            if (remove(it->second.ID, force))
                ++removed;
            it = next;
        }
        return removed;
    }
    Id removeAll() { return removeAll(false); }
    Id removeUnused() { return removeAll(false); }

    static const Value& getInvalid()
    {
        static const Value Invalid = Traits::makeEmpty();
        return Invalid;
    }

private:
    // Drops free slots at the end, unless every slot is free (the table then keeps its length).
    void trim()
    {
        std::size_t length = Entries.size();
        while (length > 0 && !Entries[length - 1].Live)
            --length;
        if (length > 0)
            Entries.resize(length);
    }

    NameMap Names;
    std::vector<SEntry> Entries;
    Id NextId;
    Id Size;
};

} // namespace detail
} // namespace core
} // namespace vantry
