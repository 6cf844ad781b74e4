// The single-instance socket in a real private folder: first and later launches, restarts, stale files, peers.
#include "platform/linux/instance_socket.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace ambrel::platform::linux_host {
namespace {

namespace fs = std::filesystem;
using Role = InstanceGuard::Role;

// Gives each test its own folder, which mkdtemp opens to its owner alone. The guard insists on
// that, as AFolderOthersCanReachIsRefused shows.
class InstanceSocketTest : public ::testing::Test {
protected:
    InstanceSocketTest() {
        std::string pattern = (fs::temp_directory_path() / "ambrel-instance-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        path = dir / "ai.kestrune.desktop.instance";
    }
    ~InstanceSocketTest() override { fs::remove_all(dir); }

    // Becomes the first instance and collects the launches it is sent. The callback uses this
    // fixture's mutex and list, so the guard must not outlive the fixture; the tests hold it in a
    // local.
    std::unique_ptr<InstanceGuard> first() {
        auto acquired = InstanceGuard::acquire(path, {});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(acquired) << (acquired ? "" : acquired.error().message);
        EXPECT_EQ(acquired->first, Role::first);
        auto guard = std::move(acquired->second);
        guard->serve([this](Launch launch) {
            const std::lock_guard lock(mutex);
            launches.push_back(std::move(launch));
            arrived.notify_all();
        });
        return guard;
    }
    // The condition is checked before waiting, so a launch that arrived earlier is not missed.
    // Returns false when fewer than count have come after five seconds.
    bool wait_for_launches(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return launches.size() >= count; });
    }

    fs::path dir;
    fs::path path;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Launch> launches;
};

TEST_F(InstanceSocketTest, ALaterLaunchHandsItsArgumentsToTheFirst) {
    auto guard = first();
    // The blank inside an argument and the empty last argument show that each one is carried
    // whole, not joined and split again.
    const Launch later{{"/usr/bin/ambrel", "kestrune://invite/a b", ""}, "/home/u"};
    auto acquired = InstanceGuard::acquire(path, later);
    ASSERT_TRUE(acquired) << acquired.error().message;
    EXPECT_EQ(acquired->first, Role::later);
    ASSERT_TRUE(wait_for_launches(1));
    EXPECT_EQ(launches[0].arguments, later.arguments);
    EXPECT_EQ(launches[0].working_dir, "/home/u");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(InstanceSocketTest, AReleasedGuardLetsTheNextStartBeFirst) {
    auto guard = first();
    // Release takes the socket file away while the guard object still exists, so the next start
    // finds nothing to connect to and becomes the first.
    guard->release();
    EXPECT_FALSE(fs::exists(path));
    auto next = InstanceGuard::acquire(path, {});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first, Role::first);
}

TEST_F(InstanceSocketTest, AStaleSocketFileIsTakenOver) {
    // Leaves what a crashed instance would: bind creates the file, and without listen a connection
    // to it is refused. The file alone must not make the next start a later one.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);  // the file stays, nobody listens
    auto acquired = InstanceGuard::acquire(path, {});
    ASSERT_TRUE(acquired) << acquired.error().message;
    EXPECT_EQ(acquired->first, Role::first);
}

TEST_F(InstanceSocketTest, AFolderOthersCanReachIsRefused) {
    // Read and search rights for others are enough for a refusal, though they could not write in
    // the folder.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    EXPECT_FALSE(InstanceGuard::acquire(path, {}));
}

TEST_F(InstanceSocketTest, APeerOfAnotherUserIsRefused) {
    // Only root can switch to another user, so other runs skip this test.
    if (getuid() != 0) GTEST_SKIP() << "needs to become another user";
    auto guard = first();
    // Let another user reach the socket, so that only the peer check stands in its way.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(path, fs::perms::all);
    pid_t child = fork();
    // The child leaves through _exit on every path. A normal return would run the fixture's
    // destructor in the child and delete the folder the parent still uses.
    if (child == 0) {
        // The group goes first: once the user is changed the process no longer has the right to
        // change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // Its own exit code keeps a failed connection apart from a failed change of user. Either
        // one fails the test, since the peer check would not have been reached.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
        const std::string message = encode_launch({{"/usr/bin/ambrel", "kestrune://evil"}, "/"});
        (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        close(fd);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The guard refuses a folder others can reach, so the rights must be narrowed again before the
    // next acquire.
    fs::permissions(dir, fs::perms::owner_all);
    // This launch by the same user serves as a marker. Once it has arrived, a list of exactly one
    // shows that the stranger's message, sent earlier, was not delivered before it.
    auto mine = InstanceGuard::acquire(path, {{"/usr/bin/ambrel"}, "/"});
    ASSERT_TRUE(mine) << mine.error().message;
    ASSERT_TRUE(wait_for_launches(1));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"/usr/bin/ambrel"});
}

TEST(LaunchMessage, MalformedMessagesAreRefused) {
    const std::string good = encode_launch({{"a", "bc"}, "/d"});
    ASSERT_TRUE(decode_launch(good));
    // The message must be used up exactly: one byte too few is refused, and so is one too many.
    EXPECT_FALSE(decode_launch(good.substr(0, good.size() - 1)));
    EXPECT_FALSE(decode_launch(good + "x"));
    EXPECT_FALSE(decode_launch(""));
    // The length is passed because the bytes are no ordinary text. The count must be refused on
    // its own, as no arguments follow it.
    EXPECT_FALSE(decode_launch(std::string("\xff\xff\xff\x7f", 4)));  // a count past the limit
    // Encoding does not enforce the limit on arguments, decoding does: 300 can be written but not
    // read back.
    EXPECT_FALSE(decode_launch(encode_launch({std::vector<std::string>(300, "x"), "/"})));
    // No arguments and an empty folder are still a well-formed message, unlike the empty string
    // above.
    auto empty = decode_launch(encode_launch({{}, ""}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->arguments.empty());
}

}  // namespace
}  // namespace ambrel::platform::linux_host
