// A stand-in for the update server in tests: plain HTTP on 127.0.0.1 at an ephemeral port, fixed answers by path.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ambrel::testing {

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();

    // Answers GET `path` with `status` and `body` from now on; any other path gets 404.
    void serve(const std::string& path, std::string body, int status = 200);
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    int requests() const { return requests_; }

private:
    void accept_loop();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> routes_;
    std::thread thread_;
};

// A minisign key pair made by Debian's minisign in a temporary folder, and signatures made with it.
class MinisignSigner {
public:
    MinisignSigner();
    ~MinisignSigner();
    // The public-key file's text Base64-encoded, as the configuration holds it.
    std::string public_key_base64() const;
    // The signature file's text for `data` with `trusted_comment`; legacy: the file itself is signed.
    std::string sign(const std::string& data, const std::string& trusted_comment, bool legacy = false) const;

private:
    std::string dir_;
};

std::string base64(const std::string& bytes);

}  // namespace ambrel::testing
