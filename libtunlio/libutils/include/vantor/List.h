// A circular doubly linked list with one sentinel node that holds no value.
#pragma once

#include <new>
#include <stddef.h>
#include <stdlib.h>

namespace vantor {

// The sentinel closes the ring: its next is the first element and its previous the last, and in an
// empty list both point to itself. Linking and unlinking therefore need no special case at either
// end.
template <typename T> class List {
protected:
    class _Node {
    public:
        // The links start null and are set by insert; a node must not be walked before that.
        explicit _Node(const T& val) : mVal(val), mpPrev(nullptr), mpNext(nullptr) {}
        T& getRef() { return mVal; }
        const T& getRef() const { return mVal; }
        _Node* getPrev() const { return mpPrev; }
        _Node* getNext() const { return mpNext; }
        void setVal(const T& val) { mVal = val; }
        void setPrev(_Node* ptr) { mpPrev = ptr; }
        void setNext(_Node* ptr) { mpNext = ptr; }

    private:
        friend class List;
        T mVal;
        _Node* mpPrev;
        _Node* mpNext;
    };

    template <typename Ref, typename Node> class _ListIterator {
    public:
        _ListIterator() : mpNode(nullptr) {}
        explicit _ListIterator(Node* ptr) : mpNode(ptr) {}
        // Lets an iterator be passed where a const_iterator is wanted, by copying the node
        // pointer.
        template <typename R2, typename N2> _ListIterator(const _ListIterator<R2, N2>& o) : mpNode(o.getNode()) {}
        // Must not be used on end(), whose node is the sentinel and has no constructed value.
        Ref operator*() const { return mpNode->getRef(); }
        auto operator->() const { return &mpNode->getRef(); }
        bool operator==(const _ListIterator& r) const { return mpNode == r.mpNode; }
        bool operator!=(const _ListIterator& r) const { return mpNode != r.mpNode; }
        _ListIterator& operator++() {
            mpNode = mpNode->getNext();
            return *this;
        }
        _ListIterator operator++(int) {
            _ListIterator tmp(*this);
            mpNode = mpNode->getNext();
            return tmp;
        }
        _ListIterator& operator--() {
            mpNode = mpNode->getPrev();
            return *this;
        }
        Node* getNode() const { return mpNode; }

    private:
        Node* mpNode;
    };

public:
    typedef _ListIterator<T&, _Node> iterator;
    typedef _ListIterator<const T&, _Node> const_iterator;

    List() { prep(); }
    List(const List<T>& src) {
        prep();
        insert(begin(), src.begin(), src.end());
    }
    // The sentinel came from malloc and its value was never constructed, so it is released with
    // free, while clear deletes the real nodes.
    virtual ~List() {
        clear();
        free(mpMiddle);
    }

    // Self-assignment must be caught first, since clear would otherwise empty the source before it
    // is copied.
    List<T>& operator=(const List<T>& right) {
        if (this == &right)
            return *this;
        clear();
        insert(begin(), right.begin(), right.end());
        return *this;
    }

    inline bool empty() const { return mpMiddle->getNext() == mpMiddle; }
    // Walks the whole ring, so the cost grows with the length; empty() answers from one link.
    size_t size() const {
        size_t n = 0;
        for (const_iterator it = begin(); it != end(); ++it)
            ++n;
        return n;
    }

    inline iterator begin() { return iterator(mpMiddle->getNext()); }
    inline const_iterator begin() const { return const_iterator(mpMiddle->getNext()); }
    inline iterator end() { return iterator(mpMiddle); }
    inline const_iterator end() const { return const_iterator(mpMiddle); }

    void push_front(const T& val) { insert(begin(), val); }
    void push_back(const T& val) { insert(end(), val); }

    // Inserts val before posn; returns the new element's position.
    iterator insert(iterator posn, const T& val) {
        // The node is built before any link changes, so if the allocation or the copy of val
        // throws, the list is untouched.
        _Node* newNode = new _Node(val);
        _Node* current = posn.getNode();
        _Node* prev = current->getPrev();
        newNode->setPrev(prev);
        newNode->setNext(current);
        prev->setNext(newNode);
        current->setPrev(newNode);
        return iterator(newNode);
    }

    // posn stays fixed while each value goes in just before it, so the values keep their order:
    // inserting 1, 2 before 9 gives 1, 2, 9.
    void insert(iterator posn, const_iterator first, const_iterator last) {
        for (; first != last; ++first)
            insert(posn, *first);
    }

    // Removes the element at posn; returns the position after it.
    iterator erase(iterator posn) {
        // posn must refer to a real element. Passing end() would unlink and delete the sentinel.
        _Node* current = posn.getNode();
        _Node* next = current->getNext();
        _Node* prev = current->getPrev();
        prev->setNext(next);
        next->setPrev(prev);
        delete current;
        return iterator(next);
    }

    iterator erase(iterator first, iterator last) {
        // The post-increment moves first on before its old node is deleted; stepping afterwards
        // would read a freed node.
        while (first != last)
            erase(first++);
        return iterator(last);
    }

    void clear() {
        _Node* pCurrent = mpMiddle->getNext();
        while (pCurrent != mpMiddle) {
            // The next link is read before the delete, because it lives inside the node being
            // freed.
            _Node* pNext = pCurrent->getNext();
            delete pCurrent;
            pCurrent = pNext;
        }
        // Joining the sentinel to itself makes the list a valid empty one again, ready for further
        // insertions.
        mpMiddle->setPrev(mpMiddle);
        mpMiddle->setNext(mpMiddle);
    }

private:
    void prep() {
        // Raw storage: no value is constructed for the sentinel.
        mpMiddle = static_cast<_Node*>(malloc(sizeof(_Node)));
        // Each list needs its own sentinel, even when empty, so construction fails here rather
        // than leave mpMiddle null.
        if (!mpMiddle)
            throw std::bad_alloc();
        mpMiddle->setPrev(mpMiddle);
        mpMiddle->setNext(mpMiddle);
    }

    _Node* mpMiddle;
};

} // namespace vantor
