#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Task.h"
#include "core/files/StagedUpload.h"

namespace quorvel {

// The uploads to a host that one owner (a tab's browser, or its terminal's drops) has on
// their way, so that a closing tab can stop them, wait while each cleans up after itself (or
// finishes putting its items in place) over the connection that still lasts, and tell the
// user, whose window is gone by then. Main thread only.
class UploadsInFlight {
  public:
    // A notice that outlives the window it concerns (title, body).
    using Tell = std::function<void(const std::string&, const std::string&)>;
    using Id = std::uint64_t;

    struct Upload {
        Task task;
        // Hears how the upload ended when its answer no longer comes.
        std::shared_ptr<StagedUpload::Progress> progress;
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

    // The limits the owner's uploads run under.
    const StagedUpload::Limits& limits() const { return limits_; }
    // A test on a loaded machine, whose host answers slowly, allows longer.
    void setRemovalLimit(std::chrono::milliseconds limit) { limits_.removal = limit; }

    // Stops every upload and waits until each has removed what it staged, or put in place
    // what it was placing (each within its own limits, which also a program that ends
    // meanwhile waits for), tells the user of each, and then runs done on the main thread;
    // at once when none runs. The connection must last until done has run.
    static void close(std::shared_ptr<UploadsInFlight> uploads, std::function<void()> done);

    // The notice of a closing tab's upload that ended as end says.
    static std::string stoppedText(const std::string& label, const std::string& hostName,
                                   const StagedUpload::Progress::End& end);
    // The notice of one still on its way when the program ended without waiting for it, by
    // the step it had reached: a placing goes on on the host, anything before it is removed.
    static std::string quitText(const std::string& label, const std::string& hostName,
                                std::optional<StagedUpload::Step> reached);

  private:
    Tell tell_;
    StagedUpload::Limits limits_;
    std::map<Id, Upload> uploads_;
    Id next_ = 0;
};

}  // namespace quorvel
