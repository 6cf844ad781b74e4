// A hash map whose entries lie in one array in the order they were added: lookups go through an index of
// positions, walks read memory in sequence. Entries are never removed. Adding one may move the others, so no
// reference to an entry is kept across an insertion. Keys are stored movable, so that growing the array moves them
// rather than copying; callers never change a key in place.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ambrel {

template <typename Key, typename Value>
class DenseMap {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    DenseMap() = default;
    DenseMap(const DenseMap& other) : DenseMap() {
        for (const auto& [key, value] : other) emplace(key, value);
    }
    DenseMap& operator=(const DenseMap& other) {
        if (this != &other) *this = DenseMap(other);
        return *this;
    }
    // The index looks keys up in the array through a pointer, which a move keeps valid.
    DenseMap(DenseMap&&) noexcept = default;
    DenseMap& operator=(DenseMap&&) noexcept = default;

    iterator begin() { return entries_->begin(); }
    iterator end() { return entries_->end(); }
    const_iterator begin() const { return entries_->begin(); }
    const_iterator end() const { return entries_->end(); }
    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }

    iterator find(const Key& key) {
        const auto found = index_.find(key);
        return found == index_.end() ? end() : begin() + static_cast<std::ptrdiff_t>(*found);
    }
    const_iterator find(const Key& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? end() : begin() + static_cast<std::ptrdiff_t>(*found);
    }
    bool contains(const Key& key) const { return index_.contains(key); }

    Value& at(const Key& key) {
        const auto found = find(key);
        if (found == end()) throw std::out_of_range("DenseMap::at");
        return found->second;
    }
    const Value& at(const Key& key) const {
        const auto found = find(key);
        if (found == end()) throw std::out_of_range("DenseMap::at");
        return found->second;
    }

    // Adds the entry unless the key is there; the place of the key's entry, and whether it was added.
    std::pair<iterator, bool> emplace(Key key, Value value) {
        if (const auto found = find(key); found != end()) return {found, false};
        entries_->emplace_back(std::move(key), std::move(value));
        index_.insert(entries_->size() - 1);
        return {end() - 1, true};
    }
    Value& operator[](const Key& key) { return emplace(key, Value{}).first->second; }

private:
    using Entries = std::vector<value_type>;

    // Positions hash and compare as the keys they stand for, and keys may be looked up directly.
    struct KeyOf {
        const Entries* entries;
        const Key& operator()(std::size_t position) const { return (*entries)[position].first; }
        const Key& operator()(const Key& key) const { return key; }
    };
    struct Hash {
        using is_transparent = void;
        KeyOf key_of;
        template <typename T>
        std::size_t operator()(const T& item) const {
            return std::hash<Key>{}(key_of(item));
        }
    };
    struct Equal {
        using is_transparent = void;
        KeyOf key_of;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return key_of(a) == key_of(b);
        }
    };

    std::unique_ptr<Entries> entries_ = std::make_unique<Entries>();
    std::unordered_set<std::size_t, Hash, Equal> index_{0, Hash{KeyOf{entries_.get()}}, Equal{KeyOf{entries_.get()}}};
};

}  // namespace ambrel
