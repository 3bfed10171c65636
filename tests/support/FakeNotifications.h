#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitLimit.h"

namespace quorvel::test {

// The desktop's notification service on the test's session bus (the private one of
// with-xvfb.sh): it takes the service's name and keeps what it is asked to show. It answers on
// a thread of its own, so also while the test waits or an application's main loop runs.
class FakeNotifications {
  public:
    struct Notice {
        std::string title;
        std::string body;
        bool operator==(const Notice&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Notice& notice) {
            return out << notice.title << ": " << notice.body;
        }
    };

    // Throws when the bus or the name can't be had.
    FakeNotifications();
    ~FakeNotifications();
    FakeNotifications(const FakeNotifications&) = delete;
    FakeNotifications& operator=(const FakeNotifications&) = delete;

    std::vector<Notice> received() const;
    // Waits until what was received holds for pred; false when the limit came first.
    bool waitFor(const std::function<bool(const std::vector<Notice>&)>& pred,
                 std::chrono::milliseconds limit = kWaitLimit) const;

  private:
    void serve();
    void closeEverythingShown(GDBusConnection* bus) const;
    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Notice> received_;
    bool ready_ = false;
    std::string failure_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

}  // namespace quorvel::test
