// List<T>: the shell's growable array. Elements are held by value; a list of pointers never
// owns what they point to. Growth is linear (growBy elements at a time), not doubling.
#pragma once

#include <cstdint>
#include <new>

template <typename T>
class List {
public:
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    virtual ~List() { RemoveAll(); }

    bool Add(const T& element) {
        if (!Grow(count_ + 1)) return false;
        data_[count_] = element;
        ++count_;
        return true;
    }

    bool Grow(int needed) {
        if (needed <= capacity_) return true;
        int64_t capacity = int64_t(capacity_) + growBy_;
        if (capacity < needed) capacity = needed;
        if (capacity * int64_t(sizeof(T)) > int64_t(UINT32_MAX)) return false;
        T* data = new (std::nothrow) T[size_t(capacity)];
        if (data == nullptr) return false;
        for (int i = 0; i < count_; ++i) data[i] = data_[i];
        delete[] data_;
        data_ = data;
        capacity_ = int(capacity);
        return true;
    }

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }
    int GetGrowBy() const { return growBy_; }
    // No bounds check: callers test the index against GetCount first.
    T* GetAt(int index) const { return data_ + index; }
    T* GetData() const { return data_; }
    T* End() const { return data_ + count_; }

    // Moves the later elements down by one; nothing for an index outside the list.
    void RemoveAt(int index) {
        if (index < 0 || index >= count_) return;
        for (int i = index; i + 1 < count_; ++i) data_[i] = data_[i + 1];
        --count_;
    }

    void RemoveAll() {
        delete[] data_;
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    // A shallow copy; the list stays empty when memory runs out.
    void CopyFrom(const List& other) {
        RemoveAll();
        if (!Grow(other.count_ + 1)) return;
        for (int i = 0; i < other.count_; ++i) data_[i] = other.data_[i];
        count_ = other.count_;
    }

private:
    T* data_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int growBy_ = 8;
};
