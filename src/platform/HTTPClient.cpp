/*
 * Sends one HTTP request through libcurl and returns its status, header fields and body.
 * performHTTPRequest first checks the request: the URL must use https, or plain http to a loopback
 * host, and no header name or value may hold a control character. It then sets up an easy handle
 * whose callbacks fill a Transfer, and drives it through a multi handle so that a cancellation can
 * wake the wait. A curl failure becomes a message naming the host and port, and redirects are
 * never followed.
 */
#include "platform/HTTPClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

// These deleters let unique_ptr release each libcurl object with its own cleanup call.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct URLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// call_once runs curl_global_init a single time, even when requests start on several threads at
// once.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A name such as 127.example.com is not loopback: only a literal address or "localhost".
bool isLoopbackHost(std::string host) {
    // Lower-cases the host so that "LOCALHOST" matches too.
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // IPv6 loopback is matched only in this bracketed form.
    if (host == "localhost" || host == "[::1]") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Whether the checked address is this computer's own loopback.
bool checkURL(const std::string& url) {
    std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        // On failure only scheme may have been set, and host is still null, so scheme alone is
        // freed before throwing.
        curl_free(scheme);
        throw HTTPError(_("The service address is not a valid URL."));
    }
    std::unique_ptr<char, CurlFree> schemeText(scheme), hostText(host);
    const std::string schemeName = scheme;
    const bool loopback = isLoopbackHost(host);
    if (schemeName == "https" || (schemeName == "http" && loopback)) return loopback;
    throw HTTPError(
        _("The service address must use https; plain http is allowed only for "
          "this computer's own loopback address. Nothing was sent."));
}

// Names are checked as well as values, so no line break can split one field into two on the wire.
void checkHeaders(const HTTPHeaderFields& headers) {
    for (const auto& [name, value] : headers)
        if (!isSafeHeaderValue(name) || !isSafeHeaderValue(value))
            throw HTTPError(
                compose(_("The value of the header “%1” holds a line break or another control "
                          "character. Nothing was sent."),
                        {name}));
}

// Wakes the transfer's poll from the thread that cancels; the transfer clears the handle
// under the mutex before it cleans up, so a late cancel finds nothing to wake.
struct Wakeup {
    std::mutex mutex;
    CURLM* multi = nullptr;
};

// Its address is handed to curl as the user data of both the body and the header callbacks.
struct Transfer {
    HTTPResponse response;
    std::string headerLine;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    // Returning the full size tells curl every byte was taken; any other count would end the
    // transfer with an error.
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto& response = static_cast<Transfer*>(user)->response;
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim 1xx answer's fields are not the reply's.
        response.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    // Lines without a colon, such as the blank line closing the header block, are skipped, as is a
    // line starting with a colon. The value is trimmed of blanks and CR LF, so "Content-Type:
    // text/plain\r\n" gives ("Content-Type", "text/plain").
    if (colon != std::string::npos && colon > 0)
        response.headers.emplace_back(
            line.substr(0, colon), std::string(trimmedText(std::string_view(line).substr(colon + 1),
                                                           characterIn(" \t\r\n"))));
    return size * count;
}

// For example {"X-Empty", "  "} becomes "X-Empty;" and {"Accept", "text/plain"} becomes "Accept:
// text/plain". curl reads the list while sending, so the caller keeps it until the transfer ends.
std::unique_ptr<curl_slist, ListDeleter> headerList(const HTTPHeaderFields& headers) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // "Name:" alone would make curl drop the header; "Name;" sends it with an empty value,
        // which is all a value of blanks can be on the wire.
        const bool blank = value.find_first_not_of(" \t") == std::string::npos;
        list = curl_slist_append(list, (blank ? name + ";" : name + ": " + value).c_str());
    }
    // curl would otherwise wait for a 100 answer before sending a larger body.
    list = curl_slist_append(list, "Expect:");
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

void configure(CURL* easy, const HTTPRequest& request, bool loopback, curl_slist* headers,
               Transfer& transfer) {
    // The idle timeout in whole seconds is used twice: as the connect limit, and as how long a
    // transfer may stay below one byte a second before curl ends it.
    const long idleSeconds = static_cast<long>(request.idleTimeout.count());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so the request only ever goes to the address checkURL accepted.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, since transfers may run on threads other
    // than the main one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy from the environment serves other addresses as the user set it up.
    if (loopback) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes curl check that the certificate's name matches the host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // GET sends no body. Any other method sends request.body with its exact size, so embedded zero
    // bytes go too. curl does not copy the body, so it must outlive the transfer.
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    }
}

// Drives the transfer until it ends or cancel fires; returns curl's result.
CURLcode drive(CURL* easy, const CancellationToken& cancel) {
    // The Wakeup is shared with the cancel callback, so it stays alive even if that callback runs
    // after drive returns.
    auto wakeup = std::make_shared<Wakeup>();
    wakeup->multi = curl_multi_init();
    curl_multi_add_handle(wakeup->multi, easy);
    // The callback may run on another thread; curl_multi_wakeup makes the poll below return at
    // once rather than after its timeout.
    auto callback = cancel.onCancel([wakeup] {
        std::lock_guard lock(wakeup->mutex);
        if (wakeup->multi) curl_multi_wakeup(wakeup->multi);
    });
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    for (;;) {
        // Cancellation is checked before each round, so a cancel takes effect within one poll,
        // which a wakeup cuts short.
        if ((cancelled = cancel.isCancelled())) break;
        int running = 0;
        curl_multi_perform(wakeup->multi, &running);
        // With nothing running, the DONE message carries the easy handle's result; result stays
        // CURLE_OK if no message is read.
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(wakeup->multi, &queued))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        // Waits up to 1000 ms for socket activity or a wakeup, then loops to check cancellation
        // again.
        curl_multi_poll(wakeup->multi, nullptr, 0, 1000, nullptr);
    }
    // The callback is removed before cleanup, and the lock keeps a callback already running from
    // waking a freed multi handle.
    cancel.removeOnCancel(callback);
    {
        std::lock_guard lock(wakeup->mutex);
        curl_multi_remove_handle(wakeup->multi, easy);
        curl_multi_cleanup(wakeup->multi);
        wakeup->multi = nullptr;
    }
    // Throws only after the multi handle is cleaned up, so a cancelled transfer leaves nothing
    // behind.
    if (cancelled) throw CancelledError();
    return result;
}

// The service's host and port as the user would type them, for saying where a transfer went.
std::string serviceAddress(const std::string& url) {
    char* host = nullptr;
    char* port = nullptr;
    // The whole URL stands in when it cannot be parsed.
    std::string address = url;
    if (CURLU* parts = curl_url()) {
        if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            address = host;
            if (curl_url_get(parts, CURLUPART_PORT, &port, 0) == CURLUE_OK)
                address += std::string(":") + port;
        }
        // curl_free accepts null, so both are freed whether or not they were set.
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(parts);
    }
    return address;
}

// What happened and what to do, in the user's words; the network library's own text only
// where no better one is known.
std::string failureText(CURLcode code, const std::string& address) {
    // Known codes map to advice in the user's words; any other code falls to the default, which
    // adds curl's short description.
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return compose(_("The AI service at \u201C%1\u201D did not answer in time. Check that "
                             "this computer is online, then try again."),
                           {address});
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return compose(_("Quorvel couldn\u2019t find the AI service at \u201C%1\u201D. Check "
                             "that this computer is online, then try again."),
                           {address});
        case CURLE_COULDNT_CONNECT:
            return compose(_("Quorvel couldn\u2019t connect to the AI service at \u201C%1\u201D: "
                             "nothing answered there. Check that this computer is online and "
                             "that no firewall blocks the connection, then try again."),
                           {address});
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return compose(_("The AI service at \u201C%1\u201D could not prove who it is, so "
                             "nothing was sent. A network that intercepts secure connections "
                             "causes this; try another network."),
                           {address});
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return compose(_("The connection to the AI service at \u201C%1\u201D broke off. Try "
                             "again."),
                           {address});
        default:
            // Translators: %2 is the network library's short description of the failure.
            return compose(_("Quorvel couldn\u2019t reach the AI service at \u201C%1\u201D (%2). "
                             "Check that this computer is online, then try again."),
                           {address, curl_easy_strerror(code)});
    }
}

}  // namespace

bool isSafeHeaderValue(const std::string& text) {
    // Any byte below 0x20 (tab, CR and LF included) or DEL makes the text unsafe; bytes from 0x80
    // up, as in UTF-8, pass.
    return std::none_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

HTTPResponse performHTTPRequest(const HTTPRequest& request, const CancellationToken& cancel) {
    // Both checks throw before curl is started or anything is sent.
    const bool loopback = checkURL(request.url);
    checkHeaders(request.headers);
    // A request cancelled before it starts throws without touching the network.
    if (cancel.isCancelled()) throw CancelledError();
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HTTPError(_("The network library could not be started."));
    auto headers = headerList(request.headers);
    // transfer and headers must outlive drive, since curl writes into the one and reads the other
    // while the transfer runs.
    Transfer transfer;
    configure(easy.get(), request, loopback, headers.get(), transfer);
    CURLcode result = drive(easy.get(), cancel);
    // Only a transport failure throws; an HTTP error status such as 404 comes back in status.
    if (result != CURLE_OK) throw HTTPError(failureText(result, serviceAddress(request.url)));
    long status = 0;
    // This is the status of the last response received; readHeader already dropped the fields of
    // any interim 1xx reply.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    return std::move(transfer.response);
}

}  // namespace quorvel
