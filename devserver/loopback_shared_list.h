#pragma once

// A list that shares its elements with its copies, in blocks: copying it copies
// one pointer per block, and a block is copied only when an element in it
// changes while another copy still holds it. The state file's writer takes
// such copies of the messages and update logs while the service goes on.
//
// Copies may be read and dropped on other threads; a list is changed only on
// the thread that owns it. An element read before a change to its block stays
// where it was only while a copy holds the old block.

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace testsupport {

template <typename T>
class SharedList {
    using Block = std::vector<T>;

public:
    static constexpr size_t kBlock = 64;

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const SharedList* list, size_t at) : _list(list), _at(at) {}
        reference operator*() const { return (*_list)[_at]; }
        pointer operator->() const { return &(*_list)[_at]; }
        const_iterator& operator++() { return ++_at, *this; }
        const_iterator operator++(int) { return {_list, _at++}; }
        const_iterator& operator--() { return --_at, *this; }
        const_iterator operator--(int) { return {_list, _at--}; }
        bool operator==(const const_iterator& other) const { return _at == other._at; }

    private:
        const SharedList* _list = nullptr;
        size_t _at = 0;
    };
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const T& operator[](size_t i) const { return (*_blocks[i / kBlock])[i % kBlock]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[_size - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Block by block, which elements may differ from a copy's: a block both still hold is
    // unchanged (elements i * kBlock to (i + 1) * kBlock - 1).
    size_t blockCount() const { return _blocks.size(); }
    bool sharesBlock(const SharedList& copy, size_t block) const {
        return block < _blocks.size() && block < copy._blocks.size() && _blocks[block] == copy._blocks[block];
    }

    // The element to change in place; its block stops being shared with any copy.
    T& edit(size_t i) { return _own(i / kBlock)[i % kBlock]; }

    void push_back(T value) {
        if (_size % kBlock == 0) {
            auto block = std::make_shared<Block>();
            block->reserve(kBlock);
            _blocks.push_back(std::move(block));
        }
        _own(_blocks.size() - 1).push_back(std::move(value));
        ++_size;
    }
    void clear() {
        _blocks.clear();
        _size = 0;
    }

private:
    Block& _own(size_t block) {
        auto& held = _blocks[block];
        if (held.use_count() == 1) {
            // The last other holder let go with a release; what it read happened before this write.
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            auto copy = std::make_shared<Block>();
            copy->reserve(kBlock);
            copy->assign(held->begin(), held->end());
            held = std::move(copy);
        }
        return *held;
    }

    std::vector<std::shared_ptr<Block>> _blocks;
    size_t _size = 0;
};

} // namespace testsupport
