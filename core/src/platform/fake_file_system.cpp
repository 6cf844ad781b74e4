// An in-memory file system for tests. Entries are shared nodes, so an open file keeps its node after the path is
// removed or replaced, as an open descriptor keeps its inode.
#include "platform/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace ambrel::platform {
namespace {

using std::filesystem::path;

// Keeps a tree of nodes under one root and answers file calls by walking it. Each operation on the
// file system or an open file takes the one mutex in the shared state, then resolves its path to a
// parent folder, a name and a node. The state's own helpers don't lock and expect the caller to
// hold that mutex, which isn't recursive. Queries turn a path that leads nowhere into an empty
// result, while the set-up methods throw. Injected failures are flags on nodes, so they follow the
// node through a rename and are lost when another node takes its place.
struct Node {
    EntryKind kind = EntryKind::regular;
    std::map<std::string, std::shared_ptr<Node>> children;  // a folder's entries
    std::string data;                                       // a regular file's content
    path target;                                            // a link's target
    // Stamped when the node is made and when its own content changes. Adding or removing a child
    // leaves the folder's time as it was.
    std::int64_t modified_ms = 0;
    bool unreadable = false;
    bool read_only = false;
    // Byte position at which reads stop; 0 makes even the first read return nothing.
    std::optional<std::uint64_t> read_error_at;
};

// Where a path leads: the folder that holds its last entry, the entry's name, and the entry itself (null when
// the folder exists but the entry does not).
struct Resolved {
    // Never null in a returned value. For the root itself, parent and node are both the root and
    // the name is empty, which callers test to refuse placing or removing it.
    std::shared_ptr<Node> parent;
    std::string name;
    std::shared_ptr<Node> node;
    path canonical;
};

// Ends the walk on links that form a cycle: the 41st link followed in one resolution makes it
// fail.
constexpr int kMaxLinkHops = 40;

// An empty path becomes "/", so the root is what it names unless the caller rejects it first.
path absolute_form(const path& p) { return p.is_absolute() ? p : path("/") / p; }

std::shared_ptr<Node> new_node(EntryKind kind, std::int64_t modified_ms) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->modified_ms = modified_ms;
    return node;
}

std::shared_ptr<Node> new_file(std::string_view content, std::int64_t modified_ms) {
    auto node = new_node(EntryKind::regular, modified_ms);
    node->data = content;
    return node;
}

// Being noreturn, it lets callers dereference a result straight after the check that calls it. The
// caller's lock guard releases the mutex as the exception leaves.
[[noreturn]] void setup_error(const std::string& what, const path& p) {
    throw std::logic_error("fake file system: " + what + ": " + p.string());
}

}  // namespace

// Held by shared pointer from the file system and from each open file, so a file can still be read
// after the file system object is gone. The mutex is mutable because readers hold the state as
// const.
struct FakeFileSystem::State {
    mutable std::mutex mutex;
    // Not owned; it must outlive every call that stamps a time. Null gives the time 0.
    const WallClock* clock;
    std::shared_ptr<Node> root = new_node(EntryKind::folder, 0);
    // Successful atomic writes, keyed by the absolute path with "." and ".." removed lexically.
    // Links aren't resolved, so two routes to one file are counted apart.
    std::map<path, std::size_t> atomic_writes;

    std::int64_t now_ms() const { return clock != nullptr ? clock->now_ms() : 0; }

    // Walks `p` component by component, following links on the way and, when `follow_last`, at its end.
    std::optional<Resolved> resolve(const path& p, bool follow_last) const {
        std::deque<std::string> todo;
        for (const path& part : absolute_form(p).relative_path()) todo.push_back(part.string());
        // Holds the entries entered so far, with links already replaced by what they lead to. An
        // empty chain stands for the root.
        std::vector<std::pair<std::string, std::shared_ptr<Node>>> chain;  // from the root down
        int hops = 0;
        while (!todo.empty()) {
            const std::string name = todo.front();
            todo.pop_front();
            if (name.empty() || name == ".") continue;
            if (name == "..") {
                // Steps up from where a link led, not from the folder holding the link: with /l
                // linking to /a/b, "/l/.." is /a. At the root it stays there.
                if (!chain.empty()) chain.pop_back();
                continue;
            }
            const std::shared_ptr<Node>& folder = chain.empty() ? root : chain.back().second;
            if (folder->kind != EntryKind::folder) return std::nullopt;
            // A trailing slash leaves an empty component behind the name, so "link/" is followed
            // even without follow_last, and a missing "name/" gives nullopt instead of a place for
            // a new entry.
            const bool last = todo.empty();
            const auto child = folder->children.find(name);
            if (child == folder->children.end()) {
                if (!last) return std::nullopt;
                // Only a missing last component still yields a parent and a name, which is what
                // lets callers create the entry there.
                return Resolved{folder, name, nullptr, canonical_of(chain) / name};
            }
            const std::shared_ptr<Node>& node = child->second;
            if (node->kind == EntryKind::symlink && (!last || follow_last)) {
                if (++hops > kMaxLinkHops) return std::nullopt;
                const path& target = node->target;
                // A relative target continues from the folder holding the link, because the link
                // itself was never added to the chain.
                if (target.has_root_directory()) chain.clear();  // "/..." names the root on Windows too
                std::vector<std::string> parts;
                for (const path& part : target.relative_path()) parts.push_back(part.string());
                // The target's components go ahead of the rest of the path: for /l/x with /l
                // linking to a/b, the list becomes a, b, x. Links within the target are then
                // followed in the same way and count towards the same limit.
                todo.insert(todo.begin(), parts.begin(), parts.end());
                continue;
            }
            chain.emplace_back(name, node);
        }
        if (chain.empty()) return Resolved{root, "", root, "/"};
        const std::shared_ptr<Node>& parent = chain.size() >= 2 ? chain[chain.size() - 2].second : root;
        return Resolved{parent, chain.back().first, chain.back().second, canonical_of(chain)};
    }

    static path canonical_of(const std::vector<std::pair<std::string, std::shared_ptr<Node>>>& chain) {
        path result("/");
        for (const auto& [name, node] : chain) result /= name;
        return result;
    }

    // Null both when the walk fails and when just the last entry is missing.
    std::shared_ptr<Node> existing(const path& p, bool follow_last) const {
        const auto resolved = resolve(p, follow_last);
        return resolved ? resolved->node : nullptr;
    }

    std::shared_ptr<Node> regular(const path& p) const {
        auto node = existing(p, true);
        return node && node->kind == EntryKind::regular ? node : nullptr;
    }

    // Creates `folder` and its missing parents; null when something in the way is not a folder or, with
    // `respect_read_only`, a folder to be created lies in a read-only one.
    std::shared_ptr<Node> make_folders(const path& folder, bool respect_read_only) {
        // Resolves a growing prefix from the root at each step, so links among the parents are
        // followed. For a link whose target is missing but has an existing parent, the folder is
        // made at the target, not in place of the link.
        path prefix("/");
        std::shared_ptr<Node> node = root;
        for (const path& part : absolute_form(folder).relative_path()) {
            prefix /= part;
            const auto resolved = resolve(prefix, true);
            if (!resolved) return nullptr;
            node = resolved->node;
            if (!node) {
                // Checks just the folder that would receive the new one; a read-only folder
                // further up doesn't matter, nor does one that is merely passed through.
                if (respect_read_only && resolved->parent->read_only) return nullptr;
                node = new_node(EntryKind::folder, now_ms());
                resolved->parent->children[resolved->name] = node;
            } else if (node->kind != EntryKind::folder) {
                return nullptr;
            }
        }
        return node;
    }

    // The place for a new entry at `p` (links at its end not followed), with its parents made.
    Resolved place_for(const path& p) {
        if (!make_folders(absolute_form(p).parent_path(), false)) setup_error("parent is not a folder", p);
        const auto resolved = resolve(p, false);
        if (!resolved || resolved->name.empty()) setup_error("cannot place an entry at", p);
        return *resolved;
    }

    std::shared_ptr<Node> must_exist(const path& p, bool follow_last) const {
        auto node = existing(p, follow_last);
        if (!node) setup_error("no such entry", p);
        return node;
    }

    std::shared_ptr<Node> must_be_regular(const path& p) const {
        auto node = regular(p);
        if (!node) setup_error("not a regular file", p);
        return node;
    }
};

namespace {

class FakeReadableFile final : public ReadableFile {
public:
    FakeReadableFile(std::shared_ptr<const FakeFileSystem::State> state, std::shared_ptr<const Node> node)
        : state_(std::move(state)), node_(std::move(node)) {}

    // Works on the node's present content at each call. With 10 bytes, an error position of 4 and
    // a read of 8 bytes at 2, end is 4 and 2 bytes are copied; the next read at 4 returns 0, just
    // as at the end of the file.
    std::size_t read_at(std::uint64_t position, std::span<char> into) override {
        const std::lock_guard lock(state_->mutex);
        std::uint64_t end = node_->data.size();
        if (node_->read_error_at) end = std::min(end, *node_->read_error_at);
        // Must come before the subtraction below, which is unsigned and would wrap for a position
        // past the end, as after a truncation.
        if (position >= end) return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), end - position));
        std::memcpy(into.data(), node_->data.data() + position, count);
        return count;
    }

private:
    std::shared_ptr<const FakeFileSystem::State> state_;
    std::shared_ptr<const Node> node_;
};

}  // namespace

FakeFileSystem::FakeFileSystem(const WallClock* clock) : state_(std::make_shared<State>()) { state_->clock = clock; }

std::optional<std::vector<FolderEntry>> FakeFileSystem::list_folder(const path& folder) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->existing(folder, true);
    // The folder path may itself be a link, but its children are reported with their own kind, so
    // a link among them shows as a symlink.
    if (!node || node->kind != EntryKind::folder || node->unreadable) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (const auto& [name, child] : node->children) entries.push_back({name, child->kind});
    return entries;
}

std::optional<FileMetadata> FakeFileSystem::metadata(const path& p) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->existing(p, true);
    if (!node) return std::nullopt;
    // The size is 0 for anything but a regular file, as only those hold data. A time set before
    // 1970 is reported as 0.
    return FileMetadata{node->data.size(), std::max<std::int64_t>(0, node->modified_ms), node->kind};
}

std::optional<path> FakeFileSystem::canonical_path(const path& p) {
    const std::lock_guard lock(state_->mutex);
    // Without this check an empty path would resolve to the root.
    if (p.empty()) return std::nullopt;
    const auto resolved = state_->resolve(p, true);
    if (!resolved || !resolved->node) return std::nullopt;
    return resolved->canonical;
}

std::unique_ptr<ReadableFile> FakeFileSystem::open_for_reading(const path& p) {
    const std::lock_guard lock(state_->mutex);
    auto node = state_->regular(p);
    if (!node || node->unreadable) return nullptr;
    return std::make_unique<FakeReadableFile>(state_, std::move(node));
}

std::optional<std::string> FakeFileSystem::read_file(const path& p) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->regular(p);
    // Fails as a whole once an error position is set, even one past the end of the content,
    // whereas an opened file still delivers the bytes before it.
    if (!node || node->unreadable || node->read_error_at) return std::nullopt;
    return node->data;
}

bool FakeFileSystem::write_file_atomically(const path& p, std::string_view content) {
    const std::lock_guard lock(state_->mutex);
    // Refuses an empty path, the root and a path ending in a slash, none of which name a file.
    if (!p.has_filename()) return false;
    const auto folder = state_->make_folders(absolute_form(p).parent_path(), true);
    // make_folders checks the flag only where it creates something, so an existing read-only
    // destination folder has to be caught here.
    if (!folder || folder->read_only) return false;
    // A link at the end is not followed: the new file replaces the link and its target stays
    // untouched.
    const auto resolved = state_->resolve(p, false);
    if (!resolved || (resolved->node && resolved->node->kind == EntryKind::folder)) return false;
    // Puts in a fresh node instead of changing the old one, so files already open keep the old
    // content. The unreadable flag and error position of the old node don't carry over.
    resolved->parent->children[resolved->name] = new_file(content, state_->now_ms());
    ++state_->atomic_writes[absolute_form(p).lexically_normal()];
    return true;
}

void FakeFileSystem::add_folder(const path& folder) {
    const std::lock_guard lock(state_->mutex);
    if (!state_->make_folders(folder, false)) setup_error("cannot make folder", folder);
}

void FakeFileSystem::write_file(const path& p, std::string_view content) {
    const std::lock_guard lock(state_->mutex);
    if (!state_->make_folders(absolute_form(p).parent_path(), false)) setup_error("parent is not a folder", p);
    // Follows a link at the end, so writing through one changes its target, or creates the target
    // if it is missing and its parent exists.
    const auto resolved = state_->resolve(p, true);
    if (!resolved || resolved->name.empty()) setup_error("cannot write", p);
    if (resolved->node) {
        if (resolved->node->kind != EntryKind::regular) setup_error("not a regular file", p);
        // Changes the node in place, unlike an atomic write: open files see the new content and
        // the injected failures stay set.
        resolved->node->data = content;
        resolved->node->modified_ms = state_->now_ms();
        return;
    }
    resolved->parent->children[resolved->name] = new_file(content, state_->now_ms());
}

void FakeFileSystem::append_file(const path& p, std::string_view content) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->must_be_regular(p);
    node->data += content;
    node->modified_ms = state_->now_ms();
}

void FakeFileSystem::truncate_file(const path& p, std::uint64_t size) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->must_be_regular(p);
    // A size beyond the present one extends the file with zero bytes.
    node->data.resize(size, '\0');
    node->modified_ms = state_->now_ms();
}

void FakeFileSystem::set_modified_ms(const path& p, std::int64_t modified_ms) {
    const std::lock_guard lock(state_->mutex);
    state_->must_exist(p, true)->modified_ms = modified_ms;
}

void FakeFileSystem::add_symlink(const path& link, const path& target) {
    const std::lock_guard lock(state_->mutex);
    const Resolved place = state_->place_for(link);
    if (place.node) setup_error("already exists", link);
    auto node = new_node(EntryKind::symlink, state_->now_ms());
    node->target = target;
    place.parent->children[place.name] = std::move(node);
}

void FakeFileSystem::add_special_file(const path& p) {
    const std::lock_guard lock(state_->mutex);
    const Resolved place = state_->place_for(p);
    if (place.node) setup_error("already exists", p);
    place.parent->children[place.name] = new_node(EntryKind::other, state_->now_ms());
}

void FakeFileSystem::remove(const path& p) {
    const std::lock_guard lock(state_->mutex);
    // Links at the end aren't followed, so removing a link leaves its target.
    const auto resolved = state_->resolve(p, false);
    if (!resolved || !resolved->node || resolved->name.empty()) setup_error("cannot remove", p);
    resolved->parent->children.erase(resolved->name);
}

void FakeFileSystem::rename(const path& from, const path& to) {
    const std::lock_guard lock(state_->mutex);
    const auto source = state_->resolve(from, false);
    if (!source || !source->node || source->name.empty()) setup_error("cannot rename", from);
    // Runs before the source is detached, so a destination that can't be placed throws with the
    // source still there.
    const Resolved place = state_->place_for(to);
    std::shared_ptr<Node> node = source->node;
    // Erasing before inserting matters when both paths name the same entry: the other order would
    // delete it. An entry already at the destination is replaced, and the moved node keeps its
    // modification time.
    source->parent->children.erase(source->name);
    place.parent->children[place.name] = std::move(node);
}

void FakeFileSystem::set_unreadable(const path& p, bool unreadable) {
    const std::lock_guard lock(state_->mutex);
    // Follows links, so the flag lands on the target and holds for every path that leads to it.
    state_->must_exist(p, true)->unreadable = unreadable;
}

void FakeFileSystem::set_read_only(const path& folder, bool read_only) {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->must_exist(folder, true);
    if (node->kind != EntryKind::folder) setup_error("not a folder", folder);
    node->read_only = read_only;
}

void FakeFileSystem::fail_reads_from(const path& p, std::uint64_t position) {
    const std::lock_guard lock(state_->mutex);
    state_->must_be_regular(p)->read_error_at = position;
}

// Ignores the unreadable flag and the error position, so a test can check content that the tracker
// is kept from reading.
std::optional<std::string> FakeFileSystem::contents(const path& p) const {
    const std::lock_guard lock(state_->mutex);
    const auto node = state_->regular(p);
    if (!node) return std::nullopt;
    return node->data;
}

std::size_t FakeFileSystem::atomic_writes(const path& p) const {
    const std::lock_guard lock(state_->mutex);
    // Needs the same key form as the counting in write_file_atomically; "a/../b" and "/b" both
    // look up "/b".
    const auto found = state_->atomic_writes.find(absolute_form(p).lexically_normal());
    return found == state_->atomic_writes.end() ? 0 : found->second;
}

}  // namespace ambrel::platform
