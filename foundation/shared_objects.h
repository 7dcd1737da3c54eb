// CMyBaseSharedObjects<T>: a pool of fixed-size elements that grows by whole chunks
// and gives nothing back to the heap before it is destroyed, so that a busy runtime
// settles into a fixed footprint. The last element returned is the next handed out.
//
//   CMyBaseSharedObjects<CVoxMessage> pool;   // growth 10, lock on, raw elements
//   CVoxMessage* message = pool.Alloc();  ...  pool.Free(message);
//
// What differs between the runtime's pools is stated by pool_traits<T> (specialised
// beside the element type): `growth`, the elements made at once; `use_lock`, whether
// the pool guards itself; `construct_elements`, whether an element's constructor runs
// when its chunk is made (and its destructor when the pool is destroyed) or the element
// is raw memory that nothing initialises.
#pragma once

#include "foundation/my_ptr_list.h"
#include "platform/sync.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

template <class T> struct pool_traits {
    static constexpr int growth = 10;
    static constexpr bool use_lock = true;
    static constexpr bool construct_elements = !std::is_trivially_default_constructible_v<T>;
};

// The list pool of a task's subscription groups: its owner holds RuntimeLock.
template <> struct pool_traits<CMyPtrList> {
    static constexpr int growth = 10;
    static constexpr bool use_lock = false;
    static constexpr bool construct_elements = true;
};

template <class T, class Traits = pool_traits<T>> class CMyBaseSharedObjects {
public:
    static_assert(Traits::growth > 0, "a pool grows by at least one element");
    static constexpr bool constructs_elements = Traits::construct_elements;

    // Sets growth and the use-lock flag from the traits; both lists start empty.
    CMyBaseSharedObjects() : growth_(Traits::growth), use_lock_(Traits::use_lock ? 1 : 0) {}
    CMyBaseSharedObjects(const CMyBaseSharedObjects&) = delete;
    CMyBaseSharedObjects& operator=(const CMyBaseSharedObjects&) = delete;
    virtual ~CMyBaseSharedObjects() { FreeAll(); }

    // Returns one element, making a new chunk first when every element made so far is
    // in use. Never returns null; throws std::bad_alloc when a chunk (or a list node)
    // cannot be had, with the lock left and the pool as before.
    T* Alloc() {
        CSingleLock hold(pool_lock());
        if (IsSentinelListEmpty(free_list_.list))
            add_chunk();
        CPtrList& free = free_list_.list;
        POSITION first = free.FindIndex(1);
        T* element = static_cast<T*>(free.GetAt(first));
        free.RemoveAt(first);
        return element;
    }

    // Makes `element` the next one handed out; null is ignored. The element must come
    // from this pool and be returned once. When no list node can be had for it, the
    // element stays unused in its chunk until the pool is destroyed.
    void Free(T* element) {
        if (element == nullptr)
            return;
        CSingleLock hold(pool_lock());
        try {
            InsertAfterSentinel(free_list_.list, element);
        } catch (const std::bad_alloc&) {
        }
    }

    // Elements made at once when the pool runs dry.
    int growth() const { return growth_; }
    // Chunks made so far and elements waiting in the free list (for tests and logs).
    std::ptrdiff_t chunk_count() {
        CSingleLock hold(pool_lock());
        return real_count(chunk_list_.list);
    }
    std::ptrdiff_t free_count() {
        CSingleLock hold(pool_lock());
        return real_count(free_list_.list);
    }
    // True when `address` lies inside one of the pool's chunks.
    bool contains(const void* address) {
        CSingleLock hold(pool_lock());
        const auto* byte = static_cast<const unsigned char*>(address);
        POSITION pos = chunk_list_.list.FindIndex(1);
        while (pos != nullptr) {
            const auto* chunk = static_cast<const unsigned char*>(chunk_list_.list.GetNext(pos));
            if (byte >= chunk && byte < chunk + sizeof(T) * growth_)
                return true;
        }
        return false;
    }

protected:
    // Releases every chunk, destroying constructed elements first, whether free or still
    // handed out. Only the destructor runs it: no element may be in use any more.
    void FreeAll() {
        CSingleLock hold(pool_lock());
        CPtrList& free = free_list_.list;
        while (free.GetCount() > 1)
            free.RemoveTail();
        CPtrList& chunks = chunk_list_.list;
        POSITION pos = chunks.FindIndex(1);
        while (pos != nullptr)
            release_chunk(static_cast<T*>(chunks.GetNext(pos)));
        while (chunks.GetCount() > 1)
            chunks.RemoveTail();
    }

private:
    static std::ptrdiff_t real_count(const CPtrList& list) {
        return list.IsEmpty() ? 0 : list.GetCount() - 1;
    }

    CCriticalSection* pool_lock() { return use_lock_ != 0 ? &lock_ : nullptr; }

    // A new chunk of growth_ elements, constructed when the traits ask for it.
    T* make_chunk() {
        std::allocator<T> allocator;
        T* chunk = allocator.allocate(static_cast<std::size_t>(growth_));
        if constexpr (constructs_elements) {
            try {
                std::uninitialized_default_construct_n(chunk, growth_);
            } catch (...) {
                allocator.deallocate(chunk, static_cast<std::size_t>(growth_));
                throw;
            }
        }
        return chunk;
    }

    void release_chunk(T* chunk) {
        if constexpr (constructs_elements && !std::is_trivially_destructible_v<T>)
            std::destroy_n(chunk, growth_);
        std::allocator<T>().deallocate(chunk, static_cast<std::size_t>(growth_));
    }

    // Makes a chunk and appends its elements to the free list in array order. The chunk
    // is filed in the chunk list before its elements are listed, so that a list node
    // that cannot be had loses nothing: the chunk is released with the pool.
    void add_chunk() {
        T* chunk = make_chunk();
        CPtrList& chunks = chunk_list_.list;
        try {
            if (chunks.IsEmpty())
                chunks.AddHead(nullptr);
            chunks.AddTail(chunk);
        } catch (...) {
            release_chunk(chunk);
            throw;
        }
        CPtrList& free = free_list_.list;
        if (free.IsEmpty())
            free.AddHead(nullptr);
        for (int i = 0; i < growth_; ++i)
            free.AddTail(chunk + i);
    }

    int growth_;
    CMyPtrList free_list_;
    CMyPtrList chunk_list_;
    CCriticalSection lock_{"pool lock", LockRank::pool};
    int use_lock_;
};
