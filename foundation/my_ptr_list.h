// CMyPtrList: the runtime's pointer list, one CPtrList with nodes in blocks of 10, and
// the two operations of lists that keep a null sentinel as their first node (pools,
// task queues, subscription lists, trace rings): their real items start at index 1.
//
//   CMyPtrList queue;
//   InsertAfterSentinel(queue.list, message);   // first real item of the queue
#pragma once

#include "platform/ptr_list.h"

class CMyPtrList {
public:
    CMyPtrList() = default;
    CMyPtrList(const CMyPtrList&) = delete;
    CMyPtrList& operator=(const CMyPtrList&) = delete;
    // Empties the list; the items it points to belong to the list's user.
    virtual ~CMyPtrList() { list.RemoveAll(); }

    CPtrList list{10};
};

// True when the list holds at most its null sentinel.
inline bool IsSentinelListEmpty(const CPtrList& list) {
    return list.GetCount() <= 1;
}

// Puts `item` right behind the sentinel, adding the sentinel first when the list is
// empty, and returns the item's position. Throws std::bad_alloc when a node cannot be
// had; the list is then as before, but for a sentinel that may have been added.
inline POSITION InsertAfterSentinel(CPtrList& list, void* item) {
    if (list.IsEmpty())
        list.AddHead(nullptr);
    return list.InsertAfter(list.GetHeadPosition(), item);
}
