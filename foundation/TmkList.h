#pragma once
#include <algorithm>
#include <functional>
#include <vector>

// An ordered list of references that never owns what it points to.
template <class T> class TmkList : public std::vector<T*> {
public:
    using std::vector<T*>::vector;

    int Count() const { return int(this->size()); }
    void Add(T* Item) { this->push_back(Item); }
    // Empties the list and keeps its capacity.
    void FastClear() { this->clear(); }
    // The first or last reference, or nullptr when the list is empty.
    T* SafeFirst() const { return this->empty() ? nullptr : this->front(); }
    T* SafeLast() const { return this->empty() ? nullptr : this->back(); }
    int IndexOf(const T* Item) const
    {
        const auto it = std::find(this->begin(), this->end(), Item);
        return it == this->end() ? -1 : int(it - this->begin());
    }
    // Sorts with a comparison returning negative, zero or positive.
    void SortM(const std::function<int(const T*, const T*)>& Compare)
    {
        std::stable_sort(
            this->begin(), this->end(), [&](const T* A, const T* B) { return Compare(A, B) < 0; });
    }
    // Sorts with a comparison function that also receives a user value.
    template <class U> void SortU(int (*Compare)(const T*, const T*, U), U UserValue)
    {
        std::stable_sort(
            this->begin(), this->end(), [&](const T* A, const T* B) { return Compare(A, B, UserValue) < 0; });
    }
};
