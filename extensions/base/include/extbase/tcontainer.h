// Container templates of the extensions' SDK base: an array and a singly linked list behind
// one virtual interface, with iterators. Elements are plain values (integers, pointers)
// compared with ==. Every container holds a null element: the value that a missed index or
// search returns and that removals write into vacated array slots. A miss returns a fresh
// copy of it by reference, so a caller writing through that reference changes neither the
// null element nor what later misses return.
//
// No locks: the owners serialise access. Adding may allocate; nothing else does.
#pragma once

#include <cstddef>
#include <new>

#include "interfaces/ftypes.h"

namespace Kestrafin {

template <class T>
class TIterator {
public:
    virtual ~TIterator() {}
    // True when the iterator stands on no element.
    virtual bool done() = 0;
    // The element the iterator stands on (the null element when done), then one step on.
    virtual T& next() = 0;
    // The element the iterator stands on, then one step back.
    virtual T& previous() = 0;
    virtual T& current() = 0;
    virtual void first() = 0;
    virtual void last() = 0;
};

template <class T>
class TContainer {
public:
    explicit TContainer(T nullElement = T()) : nullElement(nullElement) {}
    virtual ~TContainer() {}

    // A new empty container of the same class; the caller deletes it.
    virtual TContainer* newInstance() const = 0;
    virtual int32 total() const = 0;
    virtual bool isEmpty() const { return total() == 0; }
    virtual int32 capacity() const = 0;
    virtual bool add(const T& element) = 0;
    // Removes the element equal to the iterator's current one.
    virtual bool removeAtIterator(TIterator<T>& it) {
        const T element = it.current();
        return remove(element);
    }
    // The first element equal to it; false when there is none.
    virtual bool remove(const T& element) = 0;
    virtual bool removeAt(int32 index) = 0;
    virtual void removeAll() = 0;

    // The generic forms walk a new iterator; both containers replace them with direct code.
    virtual T& at(int32 index) {
        if (index < 0) return missed();
        TIterator<T>* it = newIterator();
        for (int32 i = 0; i < index && !it->done(); ++i) it->next();
        T& result = it->done() ? missed() : it->current();
        delete it;
        return result;
    }
    virtual T& lookup(const T& element) {
        TIterator<T>* it = newIterator();
        while (!it->done() && !(it->current() == element)) it->next();
        T& result = it->done() ? missed() : it->current();
        delete it;
        return result;
    }
    virtual bool contains(const T& element) { return occurrences(element) > 0; }
    virtual int32 occurrences(const T& element) {
        int32 n = 0;
        TIterator<T>* it = newIterator();
        while (!it->done())
            if (it->next() == element) ++n;
        delete it;
        return n;
    }

    // A new iterator at the start; the caller deletes it.
    virtual TIterator<T>* newIterator() = 0;

    const T& getNullElement() const { return nullElement; }

protected:
    // What a miss returns: the null element, copied afresh for every miss.
    T& missed() {
        missedElement = nullElement;
        return missedElement;
    }

    T nullElement;

private:
    T missedElement{};
};

// The array's storage: capacity, growth step, count and the owned slots.
template <class T>
class TArrayBase : public TContainer<T> {
public:
    // Growth steps: slots added when full; kNoGrowth never grows; kDoubling doubles (10 slots
    // for an empty array).
    static constexpr int32 kNoGrowth = 0;
    static constexpr int32 kDoubling = -1;
    static constexpr int32 kDefaultGrowth = 10;

    TArrayBase(int32 initialCapacity, int32 growthStep, T nullElement)
        : TContainer<T>(nullElement), growth(growthStep) {
        if (initialCapacity > 0) resize(initialCapacity);
    }
    ~TArrayBase() override { delete[] slots; }
    TArrayBase(const TArrayBase&) = delete;
    TArrayBase& operator=(const TArrayBase&) = delete;

    int32 growthStep() const { return growth; }
    // The slots themselves, used or not (null without capacity).
    const T* data() const { return slots; }

    // New capacity n: 0 drops every element and frees the slots; otherwise the first
    // min(count, n) elements move to new slots. False (array unchanged) when memory runs out.
    bool resize(int32 n) {
        if (n <= 0) {
            delete[] slots;
            slots = nullptr;
            allocated = 0;
            count = 0;
            return true;
        }
        T* grown = new (std::nothrow) T[std::size_t(n)];
        if (!grown) return false;
        const int32 kept = count < n ? count : n;
        for (int32 i = 0; i < kept; ++i) grown[i] = slots[i];
        for (int32 i = kept; i < n; ++i) grown[i] = this->nullElement;
        delete[] slots;
        slots = grown;
        allocated = n;
        count = kept;
        return true;
    }

protected:
    bool grow() {
        if (growth == kNoGrowth) return false;
        int32 n;
        if (growth == kDoubling)
            n = allocated < 1 ? 10 : allocated * 2;
        else
            n = allocated + growth;
        return resize(n);
    }

    int32 allocated = 0;
    int32 growth;
    int32 count = 0;
    T* slots = nullptr;
};

template <class T>
class TArrayIterator;

template <class T>
class TArray : public TArrayBase<T> {
public:
    explicit TArray(int32 initialCapacity = 0, int32 growthStep = TArrayBase<T>::kDefaultGrowth,
                    T nullElement = T())
        : TArrayBase<T>(initialCapacity, growthStep, nullElement) {}

    TContainer<T>* newInstance() const override { return new TArray(0, TArrayBase<T>::kDefaultGrowth, this->nullElement); }
    int32 total() const override { return this->count; }
    int32 capacity() const override { return this->allocated; }

    bool add(const T& element) override {
        const T value = element;  // the reference may point into the slots that grow moves
        if (this->count >= this->allocated && !this->grow()) return false;
        int32 at = insertPosition();
        if (at < 0 || at > this->count) at = this->count;
        for (int32 i = this->count; i > at; --i) this->slots[i] = this->slots[i - 1];
        this->slots[at] = value;
        ++this->count;
        return true;
    }
    bool remove(const T& element) override { return removeAt(indexOf(element)); }
    bool removeAt(int32 index) override {
        if (index < 0 || index >= this->count) return false;
        for (int32 i = index; i + 1 < this->count; ++i) this->slots[i] = this->slots[i + 1];
        --this->count;
        this->slots[this->count] = this->nullElement;
        return true;
    }
    void removeAll() override {
        for (int32 i = 0; i < this->count; ++i) this->slots[i] = this->nullElement;
        this->count = 0;
    }
    T& at(int32 index) override {
        if (index < 0 || index >= this->count) return this->missed();
        return this->slots[index];
    }
    T& lookup(const T& element) override {
        const int32 i = indexOf(element);
        return i < 0 ? this->missed() : this->slots[i];
    }
    bool contains(const T& element) override { return indexOf(element) >= 0; }
    int32 occurrences(const T& element) override {
        int32 n = 0;
        for (int32 i = 0; i < this->count; ++i)
            if (this->slots[i] == element) ++n;
        return n;
    }
    TIterator<T>* newIterator() override { return new TArrayIterator<T>(this); }

    // Where add puts a new element: the end.
    virtual int32 insertPosition() const { return this->count; }
    // The first index holding an equal element, or -1.
    virtual int32 indexOf(const T& element) const {
        for (int32 i = 0; i < this->count; ++i)
            if (this->slots[i] == element) return i;
        return -1;
    }
};

template <class T>
class TArrayIterator : public TIterator<T> {
public:
    explicit TArrayIterator(TArray<T>* array) : array(array) {}
    bool done() override { return position < 0 || position >= array->total(); }
    T& next() override {
        if (done()) return array->at(-1);
        return array->at(position++);
    }
    T& previous() override {
        if (done()) return array->at(-1);
        return array->at(position--);
    }
    T& current() override { return array->at(position); }
    void first() override { position = 0; }
    void last() override { position = array->total() - 1; }

private:
    TArray<T>* array;
    int32 position = 0;
};

template <class T>
class TLinkedListIterator;

template <class T>
class TLinkedList : public TContainer<T> {
public:
    struct Node {
        Node* next;
        T value;
    };

    explicit TLinkedList(T nullElement = T()) : TContainer<T>(nullElement) {}
    ~TLinkedList() override { removeAll(); }
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;

    TContainer<T>* newInstance() const override { return new TLinkedList(this->nullElement); }
    int32 total() const override { return count; }
    int32 capacity() const override { return count; }

    bool add(const T& element) override {
        Node* node = new (std::nothrow) Node{nullptr, element};
        if (!node) return false;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return true;
    }
    // An iterator of this list that stands on the removed node moves on to the following
    // node first, as an array iterator does: it never reads the freed node.
    bool removeAtIterator(TIterator<T>& it) override {
        const T element = it.current();
        Node* before = nullptr;
        Node* node = find(element, before);
        if (!node) return false;
        if (auto* own = dynamic_cast<TLinkedListIterator<T>*>(&it); own && own->list == this && own->node == node)
            own->node = node->next;
        unlink(before, node);
        return true;
    }
    bool remove(const T& element) override {
        Node* before = nullptr;
        Node* node = find(element, before);
        if (!node) return false;
        unlink(before, node);
        return true;
    }
    bool removeAt(int32 index) override {
        if (index < 0 || index >= count) return false;
        Node* before = nullptr;
        Node* node = head;
        for (int32 i = 0; i < index; ++i) {
            before = node;
            node = node->next;
        }
        unlink(before, node);
        return true;
    }
    void removeAll() override {
        while (head) {
            Node* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        count = 0;
    }
    T& at(int32 index) override {
        if (index < 0 || index >= count) return this->missed();
        Node* node = head;
        for (int32 i = 0; i < index; ++i) node = node->next;
        return node->value;
    }
    T& lookup(const T& element) override {
        for (Node* node = head; node; node = node->next)
            if (node->value == element) return node->value;
        return this->missed();
    }
    bool contains(const T& element) override {
        Node* before = nullptr;
        return find(element, before) != nullptr;
    }
    int32 occurrences(const T& element) override {
        int32 n = 0;
        for (Node* node = head; node; node = node->next)
            if (node->value == element) ++n;
        return n;
    }
    TIterator<T>* newIterator() override { return new TLinkedListIterator<T>(this); }

    Node* headNode() const { return head; }
    Node* tailNode() const { return tail; }

private:
    // The first node holding an equal value and the node before it (null for the head).
    Node* find(const T& element, Node*& before) const {
        before = nullptr;
        for (Node* node = head; node; before = node, node = node->next)
            if (node->value == element) return node;
        return nullptr;
    }
    void unlink(Node* before, Node* node) {
        if (before)
            before->next = node->next;
        else
            head = node->next;
        if (tail == node) tail = before;
        delete node;
        --count;
    }

    int32 count = 0;
    Node* head = nullptr;
    Node* tail = nullptr;
};

template <class T>
class TLinkedListIterator : public TIterator<T> {
public:
    explicit TLinkedListIterator(TLinkedList<T>* list) : list(list), node(list->headNode()) {}
    bool done() override { return node == nullptr; }
    T& next() override {
        if (!node) return list->at(-1);
        T& value = node->value;
        node = node->next;
        return value;
    }
    T& previous() override {
        if (!node) return list->at(-1);
        T& value = node->value;
        typename TLinkedList<T>::Node* before = nullptr;
        for (auto* n = list->headNode(); n && n != node; n = n->next) before = n;
        node = before;
        return value;
    }
    T& current() override { return node ? node->value : list->at(-1); }
    void first() override { node = list->headNode(); }
    void last() override { node = list->tailNode(); }

private:
    friend class TLinkedList<T>;
    TLinkedList<T>* list;
    typename TLinkedList<T>::Node* node;
};

}  // namespace Kestrafin
