// libcurl transfers with verified TLS and a size limit.
#include "platform/linux/curl_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ambrel::platform::linux_host {

namespace {

// Downloads one address into memory and turns whatever goes wrong into an error message.
// curl_fetch checks the address, sets up a fresh libcurl handle and performs the transfer, during
// which libcurl hands each piece of the body to write_body. The Sink on curl_fetch's stack carries
// the body and its limit between the two.
struct Sink {
    std::string body;
    std::size_t max_bytes;
    // Tells a body over the limit from other write errors, which libcurl reports with the same
    // code.
    bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t bytes = size * count;
    // Subtracts rather than adds, so a huge piece cannot wrap the sum; the body never exceeds the
    // limit, so the difference cannot wrap either. With a limit of 10 and 8 bytes held, a piece of
    // 3 is refused and one of 2 fits.
    if (bytes > sink->max_bytes - sink->body.size()) {
        sink->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

bool allowed_url(const std::string& url, const FetchOptions& options) {
    return url.starts_with("https://") || (options.allow_loopback_http && url.starts_with("http://127.0.0.1:"));
}

}  // namespace

host::Result<std::string> curl_fetch(const std::string& url, std::size_t max_bytes, const FetchOptions& options) {
    static std::once_flag global_init;
    // libcurl's global setup has to be done before the first handle, and call_once holds back
    // other threads until it is.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!allowed_url(url, options)) return host::Error{"refusing a download that is not https: " + url};

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return host::Error{"libcurl could not start a transfer"};
    Sink sink{{}, max_bytes};
    // Starts empty, so that an error for which libcurl writes no text can be told below and gets
    // the generic one.
    char error[CURL_ERROR_SIZE] = {};
    const char* protocols = options.allow_loopback_http ? "https,http" : "https";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
    // allowed_url sees just the first address; libcurl applies this list to the redirects. With
    // the default options a redirect to plain http fails the transfer.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
    // Together with the next option this ends a stalled transfer, while a slow one that keeps
    // moving has no overall time limit.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, options.low_speed_timeout_s);
    // Keeps libcurl from using signals for its timeouts, which would not do in a program with
    // several threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "ambrel-desktop");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);

    CURLcode code = curl_easy_perform(curl.get());
    // Checked before the code, which in this case is just a write error.
    if (sink.too_large) return host::Error{"the answer from " + url + " is larger than expected"};
    if (code != CURLE_OK) return host::Error{error[0] ? std::string(error) : std::string(curl_easy_strerror(code))};
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error such as 404 is a completed transfer to libcurl, so the status needs its own
    // check.
    if (status < 200 || status > 299)
        return host::Error{"the server answered " + std::to_string(status) + " for " + url};
    return std::move(sink.body);
}

}  // namespace ambrel::platform::linux_host
