// HTTP GET over libcurl for the updater: TLS verified, https only (plain http only to the loopback address).
#pragma once

#include <cstddef>
#include <string>

#include "host/result.h"

namespace ambrel::platform::linux_host {

struct FetchOptions {
    // For tests against a local server: also allow "http://127.0.0.1:…".
    bool allow_loopback_http = false;
    long connect_timeout_s = 30;
    long low_speed_timeout_s = 60;  // gives up when under 1 byte/s for this long
};

// The body of a 2xx answer to GET `url`, following redirects only to https (or the allowed loopback).
// Fails with libcurl's message on a transfer error, with the status otherwise, and when the body would pass
// `max_bytes`. Any thread; blocks on the network.
host::Result<std::string> curl_fetch(const std::string& url, std::size_t max_bytes, const FetchOptions& options = {});

}  // namespace ambrel::platform::linux_host
