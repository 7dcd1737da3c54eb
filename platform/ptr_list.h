// CPtrList: a doubly linked list of void* with opaque positions, the list type that the
// runtime's queues, pools and subscription lists are built on. Nodes are carved from
// blocks of `block size` nodes and recycled through a free-node list; blocks go back to
// the heap only in RemoveAll and in the destructor, so a busy list stops allocating.
//
//   CPtrList list(10);
//   list.AddTail(item);
//   for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) use(list.GetNext(pos));
#pragma once

#include <cstddef>

// The place of one item in a list (in fact its node); null means "no position".
struct ptr_list_position;
using POSITION = ptr_list_position*;

class CPtrList {
public:
    // A block size of 0 or less is taken as 1.
    explicit CPtrList(std::ptrdiff_t blockSize = 10);
    ~CPtrList();
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    std::ptrdiff_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // First and last item; null when the list is empty.
    void* GetHead() const;
    void* GetTail() const;

    // Add an item at an end and return its position. Throw std::bad_alloc when a new
    // block of nodes cannot be had; the list is unchanged then.
    POSITION AddHead(void* item);
    POSITION AddTail(void* item);

    // Remove the item at an end and return it; null (and nothing removed) when empty.
    void* RemoveHead();
    void* RemoveTail();

    // Insert before or after the item at `position`; a null position inserts at the
    // head (InsertBefore) or at the tail (InsertAfter). Throw std::bad_alloc as AddHead.
    POSITION InsertBefore(POSITION position, void* item);
    POSITION InsertAfter(POSITION position, void* item);

    // Removes the item at `position`, which becomes invalid; null is ignored.
    void RemoveAt(POSITION position);

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;

    // Return the item at `position` and move `position` to the next (previous) item,
    // null past the end. A null position returns null and stays null.
    void* GetNext(POSITION& position) const;
    void* GetPrev(POSITION& position) const;

    // The item at `position` (null for a null position) and its replacement.
    void* GetAt(POSITION position) const;
    void SetAt(POSITION position, void* item);

    // Position of the item with 0-based index `index`; null when out of range.
    POSITION FindIndex(std::ptrdiff_t index) const;

    // Position of the first item equal to `item` after `startAfter` (from the head when
    // `startAfter` is null); null when there is none.
    POSITION Find(const void* item, POSITION startAfter = nullptr) const;

    // Removes every item and gives every block of nodes back to the heap.
    void RemoveAll();

    // Count of node blocks currently held (for tests of the recycling).
    std::ptrdiff_t block_count() const { return block_count_; }

private:
    struct Node {
        Node* next;
        Node* previous;
        void* item;
    };

    Node* new_node(Node* previous, Node* next, void* item);
    void free_node(Node* node);
    void grow_free_nodes();
    static Node* node_of(POSITION position) { return reinterpret_cast<Node*>(position); }
    static POSITION position_of(Node* node) { return reinterpret_cast<POSITION>(node); }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    std::ptrdiff_t count_ = 0;
    Node* free_nodes_ = nullptr;
    // Each block is an array of block_size_ + 1 nodes; node 0 links the blocks.
    Node* blocks_ = nullptr;
    std::ptrdiff_t block_count_ = 0;
    std::ptrdiff_t block_size_;
};
