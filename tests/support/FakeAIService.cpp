/*
 * A fake HTTP service on a kernel-chosen loopback port. acceptLoop() runs on its own thread and
 * polls the listener and a stop pipe, starting one worker thread per accepted connection. Each
 * worker reads one request, and replyFor() records it and takes a reply from the handler, the
 * queue or the fallback. waitBeforeAnswering() then honours the reply's delay or hold, after which
 * the reply is written and the connection closed. Every field shared with tests is guarded by
 * mutex_, and changed_ wakes anyone waiting on counts, releases or shutdown.
 */
#include "support/FakeAIService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/assistant/ClaudeAPI.h"

namespace quorvel::test {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // A letter-case-blind comparison, so "content-length" equals "Content-Length".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            // Any unlisted code gets a generic phrase: 404 is sent as "HTTP/1.1 404 Status".
            return "Status";
    }
}

void writeAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE; on an
        // error the rest is dropped.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads one request: the head up to the empty line, then Content-Length bytes of body.
std::optional<FakeAIService::Request> readRequest(int fd) {
    std::string data;
    char buffer[8192];
    std::size_t headEnd;
    // Reads until the blank line; anything received past it is the start of the body.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    FakeAIService::Request request;
    std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    // For "POST /v1/messages?beta=true HTTP/1.1" this gives method "POST", target
    // "/v1/messages?beta=true", path "/v1/messages" and query "beta=true".
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    std::size_t contentLength = 0;
    // Walks the header lines after the request line, skipping any without a colon and trimming
    // leading spaces from each value.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        std::size_t next = head.find("\r\n", lineEnd + 2);
        std::string line = head.substr(
            lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        lineEnd = next;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(line.substr(0, colon), value);
        // The last Content-Length seen wins; without one the body is taken as empty.
        if (sameName(line.substr(0, colon), "Content-Length")) contentLength = std::stoul(value);
    }
    request.body = data.substr(headEnd + 4);
    // Reads until at least contentLength bytes have arrived; any extra bytes are kept as well.
    while (request.body.size() < contentLength) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
}

std::string serialise(const FakeAIService::Reply& reply) {
    if (reply.raw) return *reply.raw;
    std::string text =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    // The length always comes from the body's real size. Connection: close matches the rule of one
    // request per connection.
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + reply.body;
}

bool clientClosed(int fd) {
    char byte;
    // A zero-byte peek means the peer shut down in order. Pending data, or none with EAGAIN, does
    // not count as closed.
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

FakeAIService::Reply FakeAIService::Reply::json(std::string body, int status,
                                                HTTPHeaderFields headers) {
    Reply reply;
    reply.status = status;
    reply.headers = std::move(headers);
    // Content-Type is placed before the caller's headers.
    reply.headers.insert(reply.headers.begin(), {"Content-Type", "application/json"});
    reply.body = std::move(body);
    return reply;
}

std::optional<std::string> FakeAIService::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

FakeAIService::FakeAIService()
    : fallback_(Reply::json(
          R"({"type":"error","error":{"type":"api_error","message":"no scripted reply"}})", 500)) {
    // The zeroed address leaves the port at 0, so bind picks a free port and getsockname reads it
    // back. Any failed step throws.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the fake AI service could not listen");
    port_ = ntohs(address.sin_port);
    // Set only once the port is known, since baseURL() contains it.
    environment_.set(ClaudeAPI::kBaseURLVariable, baseURL());
    // Started last, so the loop finds the listener and the pipe ready.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeAIService::~FakeAIService() {
    {
        std::lock_guard lock(mutex_);
        // Held and delayed replies see stopping_ and answer at once, so the worker joins below do
        // not hang.
        stopping_ = true;
    }
    changed_.notify_all();
    (void)!::write(stopPipe_[1], "x", 1);
    acceptor_.join();
    // Once the acceptor has been joined, workers_ no longer changes, so it is read without the
    // lock.
    for (auto& worker : workers_) worker.thread.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string FakeAIService::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeAIService::enqueue(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeAIService::setFallback(Reply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
}

void FakeAIService::setHandler(std::function<Reply(const Request&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<FakeAIService::Request> FakeAIService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeAIService::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // received_ counts every request, including those made after keepOnlyCount().
    return changed_.wait_for(lock, limit, [&] { return received_ >= count; });
}

void FakeAIService::keepOnlyCount() {
    std::lock_guard lock(mutex_);
    keepsRequests_ = false;
    // Swapping with an empty vector also gives back the memory, unlike clear().
    std::vector<Request>().swap(requests_);
}

void FakeAIService::releaseHeldReplies() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool FakeAIService::waitForAbandonedReply(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return abandoned_ > 0; });
}

void FakeAIService::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The stop pipe wins even when a connection is also waiting.
        if (fds[1].revents) return;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(mutex_);
        joinEndedWorkers();
        // The flag is shared, so it outlives the thread body that sets it and the Worker that
        // reads it.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, connection, ended] {
                                serve(connection);
                                ::close(connection);
                                *ended = true;
                            }),
                            ended});
    }
}

void FakeAIService::joinEndedWorkers() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!*worker.ended) return false;
        worker.thread.join();
        return true;
    });
}

FakeAIService::Reply FakeAIService::replyFor(const Request& request) {
    std::unique_lock lock(mutex_);
    ++received_;
    if (keepsRequests_) requests_.push_back(request);
    changed_.notify_all();
    // The handler is copied under the lock and called without it. A slow handler, or one calling
    // back into this service, neither blocks other connections nor deadlocks, and a concurrent
    // setHandler() does not affect this call.
    if (auto handler = handler_) {
        lock.unlock();
        return handler(request);
    }
    // The fallback is copied, not taken, so it answers every later request too.
    if (queue_.empty()) return fallback_;
    Reply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply;
}

bool FakeAIService::waitBeforeAnswering(int connection, const Reply& reply) {
    if (!reply.held && reply.delay.count() == 0) return true;
    // The deadline matters only to replies that are not held.
    auto deadline = std::chrono::steady_clock::now() + reply.delay;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // Shutdown ends every wait, while a release ends only held replies.
            if (stopping_ || (reply.held && released_)) return true;
        }
        if (!reply.held && std::chrono::steady_clock::now() >= deadline) return true;
        pollfd fd{connection, POLLIN, 0};
        // Polling in 20 ms steps rechecks the flags about 50 times a second. A readable socket
        // with a zero-byte peek is counted as abandoned and gets no reply.
        if (::poll(&fd, 1, 20) > 0 && clientClosed(connection)) {
            std::lock_guard lock(mutex_);
            ++abandoned_;
            changed_.notify_all();
            return false;
        }
    }
}

void FakeAIService::serve(int connection) {
    auto request = readRequest(connection);
    if (!request) return;
    Reply reply = replyFor(*request);
    // The worker's thread body closes the connection after this returns.
    if (waitBeforeAnswering(connection, reply)) writeAll(connection, serialise(reply));
}

}  // namespace quorvel::test
