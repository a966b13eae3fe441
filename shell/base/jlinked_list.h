// CJLinkedList<T>: a singly linked list of values with one read cursor. The cursor starts at
// nothing: ResetCursor puts it on the first node, GetNext hands out each value in turn.
#pragma once

#include <new>

template <typename T>
class CJLinkedList {
public:
    CJLinkedList() = default;
    CJLinkedList(const CJLinkedList&) = delete;
    CJLinkedList& operator=(const CJLinkedList&) = delete;
    virtual ~CJLinkedList() { RemoveAll(); }

    // False, with the list unchanged, when no node can be allocated.
    bool AddTail(const T& value) {
        Node* node = new (std::nothrow) Node{nullptr, value};
        if (!node) return false;
        if (tail_) {
            tail_->next = node;
        } else {
            head_ = node;
        }
        tail_ = node;
        ++count_;
        return true;
    }

    void ResetCursor() { cursor_ = head_; }

    // The address of the cursor's value, and the cursor moves on; false at the end.
    bool GetNext(T** value) {
        if (!value || !cursor_) return false;
        *value = &cursor_->value;
        cursor_ = cursor_->next;
        return true;
    }

    void RemoveAll() {
        while (head_) {
            Node* next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = cursor_ = nullptr;
        count_ = 0;
    }

    int GetCount() const { return count_; }

private:
    struct Node {
        Node* next;
        T value;
    };

    int count_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* cursor_ = nullptr;
};
