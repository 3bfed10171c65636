#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/Task.h"
#include "core/files/RemoteEndpoint.h"
#include "core/files/StagedUpload.h"

namespace quorvel {

// The uploads to a host that one owner (a tab's browser, or its terminal's drops) has on
// their way, each with the hidden folder it stages its items in, so that a closing tab can
// stop them, remove what they staged while its connection still lasts, and tell the user,
// whose window is gone by then. Main thread only.
class UploadsInFlight {
  public:
    // A notice that outlives the window it concerns (title, body).
    using Tell = std::function<void(const std::string&, const std::string&)>;
    using Id = std::uint64_t;

    struct Upload {
        Task task;
        RemoteEndpoint endpoint;
        StagedUpload::Place place;
        // What moves ("name" or "N items") and the host's name, for the notice.
        std::string label;
        std::string hostName;
    };

    explicit UploadsInFlight(Tell tell) : tell_(std::move(tell)) {}
    UploadsInFlight(const UploadsInFlight&) = delete;
    UploadsInFlight& operator=(const UploadsInFlight&) = delete;

    // An id for the next upload, known to its answers before it starts.
    Id reserve() { return next_++; }
    void add(Id id, Upload upload) { uploads_.emplace(id, std::move(upload)); }
    // The upload delivered its answer; nothing is left to stop.
    void ended(Id id) { uploads_.erase(id); }
    // Stops them all; each removes what it staged itself (StagedUpload::upload).
    void cancelAll() { uploads_.clear(); }
    bool empty() const { return uploads_.empty(); }

    // Stops every upload, removes what they staged (within kRemovalLimit, which also a
    // program that ends meanwhile waits for), tells the user of each, and then runs done on
    // the main thread; at once when none runs. The connection must last until done has run.
    static void close(std::shared_ptr<UploadsInFlight> uploads, std::function<void()> done);

    // How a closing tab's upload ended for the notice: what was left was removed, it could
    // not be, or the program ended before the host answered.
    enum class Removal { done, failed, programEnded };
    static std::string stoppedText(const std::string& label, const std::string& hostName,
                                   Removal removal);

    static constexpr std::chrono::seconds kRemovalLimit{5};

  private:
    Tell tell_;
    std::map<Id, Upload> uploads_;
    Id next_ = 0;
};

}  // namespace quorvel
