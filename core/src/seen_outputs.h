// The de-duplication map of Claude Code output counts, with its entries ordered by age so that pruning finds the
// expired ones without walking the others.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ambrel {

// An entry of the de-duplication: the largest count seen under a key and when the key was first seen.
struct SeenOutput {
    std::uint64_t largest = 0;
    std::int64_t first_seen_ms = 0;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A map from message key to SeenOutput, whose oldest entry is known at any time. An entry's first-seen time may
// be set after it was added (or raised later), never lowered below what it was added with.
class SeenOutputs {
public:
    using Map = std::unordered_map<std::string, SeenOutput, StringHash, std::equal_to<>>;

    SeenOutputs() = default;
    SeenOutputs(const SeenOutputs& other) : entries_(other.entries_) { index_all(); }
    SeenOutputs& operator=(const SeenOutputs& other) {
        if (this != &other) *this = SeenOutputs(other);
        return *this;
    }
    // Moving keeps the map's nodes, so the ages still point at their keys.
    SeenOutputs(SeenOutputs&&) noexcept = default;
    SeenOutputs& operator=(SeenOutputs&&) noexcept = default;

    // Adds `value` under `key` unless the key is there; the entry, and whether it was added.
    std::pair<Map::iterator, bool> try_emplace(std::string key, SeenOutput value) {
        auto added = entries_.try_emplace(std::move(key), value);
        if (added.second) push_age(value.first_seen_ms, added.first->first);
        return added;
    }
    // The entry of `key`, added with nothing seen when missing (its time is then set by the caller).
    SeenOutput& operator[](std::string_view key) {
        if (auto found = entries_.find(key); found != entries_.end()) return found->second;
        auto added = entries_.try_emplace(std::string(key), SeenOutput{});
        push_age(std::numeric_limits<std::int64_t>::min(), added.first->first);
        return added.first->second;
    }
    const SeenOutput& at(std::string_view key) const {
        auto found = entries_.find(key);
        if (found == entries_.end()) throw std::out_of_range("SeenOutputs::at");
        return found->second;
    }
    bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        ages_.clear();
    }

    // Drops the entries first seen before `cutoff_ms`. Costs nothing more than a look at the oldest when none is.
    void drop_first_seen_before(std::int64_t cutoff_ms) {
        while (!ages_.empty() && ages_.front().first_seen_ms < cutoff_ms) {
            std::pop_heap(ages_.begin(), ages_.end(), younger);
            const Age age = ages_.back();
            ages_.pop_back();
            const auto entry = entries_.find(*age.key);
            if (entry->second.first_seen_ms != age.first_seen_ms) {
                push_age(entry->second.first_seen_ms, entry->first);  // its time was set after it was added
            } else {
                entries_.erase(entry);
            }
        }
    }

private:
    // When an entry was first seen, as known when it was indexed (never later than its time now), and its key in the
    // map's node, which stays in place while the entry lives.
    struct Age {
        std::int64_t first_seen_ms;
        const std::string* key;
    };
    static bool younger(const Age& a, const Age& b) { return a.first_seen_ms > b.first_seen_ms; }

    void push_age(std::int64_t first_seen_ms, const std::string& key) {
        ages_.push_back({first_seen_ms, &key});
        std::push_heap(ages_.begin(), ages_.end(), younger);
    }
    void index_all() {
        ages_.clear();
        for (const auto& [key, seen] : entries_) ages_.push_back({seen.first_seen_ms, &key});
        std::make_heap(ages_.begin(), ages_.end(), younger);
    }

    Map entries_;
    std::vector<Age> ages_;  // a heap: the oldest first
};

}  // namespace ambrel
