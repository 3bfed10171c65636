#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/HTTPClient.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitLimit.h"

namespace quorvel::test {

// A small HTTP/1.1 server on 127.0.0.1 in the test process that stands in for the AI
// service. While it lives, QUORVEL_API_BASE_URL points the program at it. It answers each
// request with the next scripted reply (or the fallback), one connection per request, and
// records what it was sent.
class FakeAIService {
  public:
    struct Reply {
        int status = 200;
        // Sent as given, before Content-Length and Connection: close.
        HTTPHeaderFields headers;
        std::string body;
        // Waits this long before answering...
        std::chrono::milliseconds delay{0};
        // ...or until releaseHeldReplies() (or the end of the service).
        bool held = false;
        // Sent as it stands instead of an HTTP answer, when set.
        std::optional<std::string> raw;

        // A reply with a JSON body and its Content-Type.
        static Reply json(std::string body, int status = 200, HTTPHeaderFields headers = {});
    };

    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::string path;
        std::string query;  // without the "?"
        HTTPHeaderFields headers;
        std::string body;

        // The first header of that name, in any letter case.
        std::optional<std::string> header(const std::string& name) const;
    };

    FakeAIService();
    ~FakeAIService();
    FakeAIService(const FakeAIService&) = delete;
    FakeAIService& operator=(const FakeAIService&) = delete;

    std::string baseURL() const;
    int port() const { return port_; }

    void enqueue(Reply reply);
    // Used when the queue is empty; at first a 500 with an error envelope.
    void setFallback(Reply reply);
    // Decides every reply from the request instead of the queue.
    void setHandler(std::function<Reply(const Request&)> handler);

    std::vector<Request> requests() const;
    // Counts the requests from now on and keeps none of them: a long run (a benchmark of many
    // steps) would otherwise hold a record of every request, each body the whole conversation
    // so far, and weigh it with what it measures.
    void keepOnlyCount();
    // Waits until count requests have arrived; false when the time is up first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = kWaitLimit) const;
    void releaseHeldReplies();
    // Waits until a client has closed its connection before its reply was written.
    bool waitForAbandonedReply(std::chrono::milliseconds limit = kWaitLimit) const;

  private:
    void acceptLoop();
    void serve(int connection);
    Reply replyFor(const Request& request);
    // Waits out the reply's delay or hold; false when the client went away meanwhile.
    bool waitBeforeAnswering(int connection, const Reply& reply);

    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    ScopedEnvironment environment_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Reply> queue_;
    Reply fallback_;
    std::function<Reply(const Request&)> handler_;
    std::vector<Request> requests_;
    std::size_t received_ = 0;
    bool keepsRequests_ = true;
    bool released_ = false;
    bool stopping_ = false;
    int abandoned_ = 0;

    // One per connection; those that ended are joined as the next one starts, so a long run
    // does not hold the stacks of every connection it served.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void joinEndedWorkers();

    std::thread acceptor_;
    std::vector<Worker> workers_;
};

}  // namespace quorvel::test
