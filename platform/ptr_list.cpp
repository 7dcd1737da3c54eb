// CPtrList: list operations over nodes recycled through a free-node list. A node is
// taken from the free list (a new block of nodes is made when it is empty) and goes
// back to it when its item is removed.
#include "platform/ptr_list.h"

CPtrList::CPtrList(std::ptrdiff_t blockSize) : block_size_(blockSize > 0 ? blockSize : 1) {}

CPtrList::~CPtrList() {
    RemoveAll();
}

void* CPtrList::GetHead() const {
    return head_ != nullptr ? head_->item : nullptr;
}

void* CPtrList::GetTail() const {
    return tail_ != nullptr ? tail_->item : nullptr;
}

// Makes one block of block_size_ nodes and puts them on the free-node list. Throws
// std::bad_alloc before anything changes when the block cannot be had.
void CPtrList::grow_free_nodes() {
    Node* block = new Node[block_size_ + 1];
    block[0].next = blocks_;
    blocks_ = block;
    ++block_count_;
    // Chained from the last node down, so the block's first node is handed out first.
    for (std::ptrdiff_t i = block_size_; i >= 1; --i) {
        block[i].next = free_nodes_;
        free_nodes_ = &block[i];
    }
}

// Takes a free node, fills it and counts it; the caller links it in.
CPtrList::Node* CPtrList::new_node(Node* previous, Node* next, void* item) {
    if (free_nodes_ == nullptr)
        grow_free_nodes();
    Node* node = free_nodes_;
    free_nodes_ = node->next;
    node->previous = previous;
    node->next = next;
    node->item = item;
    ++count_;
    return node;
}

void CPtrList::free_node(Node* node) {
    node->item = nullptr;
    node->previous = nullptr;
    node->next = free_nodes_;
    free_nodes_ = node;
    --count_;
}

POSITION CPtrList::AddHead(void* item) {
    Node* node = new_node(nullptr, head_, item);
    if (head_ != nullptr)
        head_->previous = node;
    else
        tail_ = node;
    head_ = node;
    return position_of(node);
}

POSITION CPtrList::AddTail(void* item) {
    Node* node = new_node(tail_, nullptr, item);
    if (tail_ != nullptr)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    return position_of(node);
}

void* CPtrList::RemoveHead() {
    if (head_ == nullptr)
        return nullptr;
    void* item = head_->item;
    RemoveAt(position_of(head_));
    return item;
}

void* CPtrList::RemoveTail() {
    if (tail_ == nullptr)
        return nullptr;
    void* item = tail_->item;
    RemoveAt(position_of(tail_));
    return item;
}

POSITION CPtrList::InsertBefore(POSITION position, void* item) {
    Node* at = node_of(position);
    if (at == nullptr || at == head_)
        return AddHead(item);
    Node* node = new_node(at->previous, at, item);
    at->previous->next = node;
    at->previous = node;
    return position_of(node);
}

POSITION CPtrList::InsertAfter(POSITION position, void* item) {
    Node* at = node_of(position);
    if (at == nullptr || at == tail_)
        return AddTail(item);
    Node* node = new_node(at, at->next, item);
    at->next->previous = node;
    at->next = node;
    return position_of(node);
}

void CPtrList::RemoveAt(POSITION position) {
    Node* node = node_of(position);
    if (node == nullptr)
        return;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    free_node(node);
}

POSITION CPtrList::GetHeadPosition() const {
    return position_of(head_);
}

POSITION CPtrList::GetTailPosition() const {
    return position_of(tail_);
}

void* CPtrList::GetNext(POSITION& position) const {
    Node* node = node_of(position);
    if (node == nullptr)
        return nullptr;
    position = position_of(node->next);
    return node->item;
}

void* CPtrList::GetPrev(POSITION& position) const {
    Node* node = node_of(position);
    if (node == nullptr)
        return nullptr;
    position = position_of(node->previous);
    return node->item;
}

void* CPtrList::GetAt(POSITION position) const {
    Node* node = node_of(position);
    return node != nullptr ? node->item : nullptr;
}

void CPtrList::SetAt(POSITION position, void* item) {
    Node* node = node_of(position);
    if (node != nullptr)
        node->item = item;
}

POSITION CPtrList::FindIndex(std::ptrdiff_t index) const {
    if (index < 0 || index >= count_)
        return nullptr;
    Node* node = head_;
    for (; index > 0; --index)
        node = node->next;
    return position_of(node);
}

POSITION CPtrList::Find(const void* item, POSITION startAfter) const {
    Node* node = startAfter != nullptr ? node_of(startAfter)->next : head_;
    for (; node != nullptr; node = node->next) {
        if (node->item == item)
            return position_of(node);
    }
    return nullptr;
}

void CPtrList::RemoveAll() {
    while (blocks_ != nullptr) {
        Node* block = blocks_;
        blocks_ = block[0].next;
        delete[] block;
    }
    head_ = tail_ = free_nodes_ = nullptr;
    count_ = 0;
    block_count_ = 0;
}
