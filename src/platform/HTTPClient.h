#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/CancellationToken.h"

namespace quorvel {

// The header fields of one HTTP message in the order sent or received; names as written.
using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order, after the few that the transfer adds itself (Host, Accept).
    HTTPHeaderFields headers;
    std::string body;
    // The longest the transfer may stay idle (connecting, or no byte moving either way);
    // it does not limit a transfer that keeps moving.
    std::chrono::seconds idleTimeout{30};
};

struct HTTPResponse {
    int status = 0;
    HTTPHeaderFields headers;
    std::string body;
};

// A request that was refused before sending or failed on the way. what() is for the user
// and never holds a header value.
class HTTPError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// False when the text holds a control character (CR and LF included), which could end a
// header line early and smuggle in another.
bool isSafeHeaderValue(const std::string& text);

// One request over libcurl, blocking; call it off the main thread. Only https is used, or
// plain http to a loopback address; TLS peers are verified; redirects are never followed;
// header values holding control characters are refused. Any status is a response. Throws
// HTTPError for a refused request or a failed transfer, and CancelledError when cancel fires,
// which aborts the transfer at once.
HTTPResponse performHTTPRequest(const HTTPRequest& request, const CancellationToken& cancel);

}  // namespace quorvel
