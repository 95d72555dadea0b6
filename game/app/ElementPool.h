// TElementPool: the reuse scheme of the level's object and scene-node pools. All elements sit
// in one array: slots 0 to used - 1 are handed out, the rest are free. Taking hands out the
// first free element (growing by `growth` when none is left); returning swaps the element with
// the last handed-out one. Nothing is destroyed until the pool shrinks or dies.
//
// Elements are built by TTraits (Create may fail and give null; Destroy, Activate and
// Deactivate take a built element): the game-object pool builds from a library template and
// grows by 2, the scene-node pool instantiates a model file and grows by 5. A slot whose
// element could not be built is never handed out; an element the pool did not hand out is not
// taken back. Main thread only.
#pragma once

#include "engine/core/os.h"

#include <cstdio>
#include <utility>
#include <vector>

template <class TElement, class TTraits>
class TElementPool
{
public:
    TElementPool(const TTraits& traits, unsigned growth) : m_traits(traits), m_growth(growth) {}
    ~TElementPool()
    {
        for (TElement* e : m_slots)
            if (e)
                m_traits.Destroy(e);
    }
    TElementPool(const TElementPool&) = delete;
    TElementPool& operator=(const TElementPool&) = delete;

    void Init(unsigned n)
    {
        Clear();
        Resize(n);
    }

    // Null when no element can be built.
    TElement* GetElement()
    {
        if (m_used == Capacity())
            Resize(m_used + m_growth);
        for (unsigned i = m_used; i < Capacity(); ++i) {
            if (!m_slots[i])
                continue;
            std::swap(m_slots[i], m_slots[m_used]);
            TElement* e = m_slots[m_used++];
            m_traits.Activate(e);
            return e;
        }
        return nullptr;
    }

    // False (nothing changed) for an element that is not handed out by this pool.
    bool FreeElement(TElement* e)
    {
        for (unsigned i = m_used; i-- > 0;) {
            if (m_slots[i] != e)
                continue;
            --m_used;
            std::swap(m_slots[i], m_slots[m_used]);
            m_traits.Deactivate(e);
            return true;
        }
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Pool: an element that this pool did not hand out was given back");
        return false;
    }

    void Clear()
    {
        while (m_used > 0) {
            --m_used;
            m_traits.Deactivate(m_slots[m_used]);
        }
    }

    void Resize(unsigned n)
    {
        if (n > Capacity()) {
            m_slots.reserve(n);
            while (Capacity() < n)
                m_slots.push_back(m_traits.Create());
        } else {
            while (Capacity() > n) {
                if (m_slots.back())
                    m_traits.Destroy(m_slots.back());
                m_slots.pop_back();
            }
            m_slots.shrink_to_fit();
            if (m_used > n)
                m_used = n;
        }
    }

    unsigned Capacity() const { return unsigned(m_slots.size()); }
    unsigned Used() const { return m_used; }
    TElement* Slot(unsigned i) const { return i < Capacity() ? m_slots[i] : nullptr; }

private:
    TTraits m_traits;
    unsigned m_growth;
    unsigned m_used = 0;
    std::vector<TElement*> m_slots;
};
