// Rules of the host boundary that every implementation shares.
#include "host/host.h"

#include <algorithm>

namespace ambrel::host {

bool valid_event_name(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    };
    return !name.empty() && std::all_of(name.begin(), name.end(), allowed);
}

}  // namespace ambrel::host
