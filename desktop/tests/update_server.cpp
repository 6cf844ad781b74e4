// The update-server stand-in and the minisign helper for the update tests.
#include "update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ambrel::testing {

namespace {

// Runs a small HTTP server on a loopback port and makes minisign signatures, so that tests can
// work with real sockets and real signature text. The constructor starts one thread, which accepts
// a connection, answers it and closes it before it takes the next. Tests change the route table
// from their own thread while that thread reads it, so a mutex guards both sides. The signer keeps
// its keys and work files in one temporary folder that lasts as long as the object.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL that libsodium writes, so the last character
    // is dropped: 3 bytes give a length of 5 and a string of 4.
    out.resize(out.size() - 1);
    return out;
}

UpdateServer::UpdateServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
        throw std::runtime_error("the update server cannot listen");
    }
    socklen_t size = sizeof address;
    // Port 0 let the system choose a free port, so the number that url() needs has to be read back
    // here.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
}

UpdateServer::~UpdateServer() {
    // The order matters: the flag ends the loop, the join waits until the thread has left it, and
    // only then is the descriptor closed that the thread polls.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void UpdateServer::serve(const std::string& path, std::string body, int status) {
    std::lock_guard lock(mutex_);
    routes_[path] = {status, std::move(body)};
}

std::string UpdateServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void UpdateServer::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit bounds how long an idle loop takes to notice stopping_.
        if (poll(&waiting, 1, 50) <= 0) continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        close(client);
    }
}

void UpdateServer::answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Counted before the answer is sent, so a client that has its answer is already in the count.
    ++requests_;
    // For "GET /a HTTP/1.1" start is 4 and the path runs to the next space, which gives "/a". The
    // method is not looked at.
    auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    std::pair<int, std::string> route{404, "not found"};
    {
        // The route is copied under the lock, so a slow client does not hold up serve().
        std::lock_guard lock(mutex_);
        if (auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    std::string response = "HTTP/1.1 " + std::to_string(route.first) +
                           " X\r\nContent-Length: " + std::to_string(route.second.size()) +
                           "\r\nConnection: close\r\n\r\n" + route.second;
    for (std::size_t sent = 0; sent < response.size();) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that would end the test program.
        ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

MinisignSigner::MinisignSigner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ambrel-minisign-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    run("minisign -G -W -p '" + dir_ + "/key.pub' -s '" + dir_ + "/key.sec' >/dev/null 2>&1");
}

MinisignSigner::~MinisignSigner() { std::filesystem::remove_all(dir_); }

std::string MinisignSigner::public_key_base64() const { return base64(read_all(dir_ + "/key.pub")); }

std::string MinisignSigner::sign(const std::string& data, const std::string& trusted_comment, bool legacy) const {
    write_all(dir_ + "/file", data);
    write_all(dir_ + "/comment", trusted_comment);
    // Removes the signature of an earlier call, so the text read below can only come from this
    // one.
    std::filesystem::remove(dir_ + "/file.minisig");
    // The comment goes through a file and a quoted command substitution, so quotes and dollar
    // signs in it reach minisign unchanged. The substitution drops trailing newlines.
    run(std::string("minisign -S -W") + (legacy ? " -l" : "") + " -s '" + dir_ + "/key.sec' -m '" + dir_ +
        "/file' -t \"$(cat '" + dir_ + "/comment')\" >/dev/null 2>&1");
    return read_all(dir_ + "/file.minisig");
}

}  // namespace ambrel::testing
