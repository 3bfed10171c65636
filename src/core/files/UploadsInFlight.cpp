#include "core/files/UploadsInFlight.h"

#include <utility>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "platform/ApplicationEnd.h"

namespace quorvel {

namespace {

// The end of one closing: runs once, when the removal answered or the program ends first.
struct Closing {
    std::function<void(bool removed)> finish;
    ScopedConnection programEnd;

    void end(bool removed) {
        programEnd.disconnect();
        if (auto action = std::exchange(finish, {})) action(removed);
    }
};

}  // namespace

std::string UploadsInFlight::stoppedText(const std::string& label, const std::string& hostName,
                                         bool removed) {
    return _("The tab closed before the upload of ") + label + _(" to \u201C") + hostName +
           _("\u201D ended. ") +
           (removed ? _("Nothing of it was left on the host.")
                    : _("What arrived stays hidden on the host; an upload into that folder "
                        "clears it after ten minutes."));
}

void UploadsInFlight::close(std::shared_ptr<UploadsInFlight> uploads, std::function<void()> done) {
    auto stopped = std::exchange(uploads->uploads_, {});
    if (stopped.empty()) {
        if (done) done();
        return;
    }
    // One owner's uploads all go to its tab's host.
    const RemoteEndpoint endpoint = stopped.begin()->second.endpoint;
    std::vector<StagedUpload::Place> places;
    std::vector<std::pair<std::string, std::string>> notices;
    for (auto& [id, upload] : stopped) {
        // The copy ends with its scp; removing the folder while it still writes only ends it
        // sooner.
        upload.task.cancel();
        places.push_back(upload.place);
        notices.emplace_back(upload.label, upload.hostName);
    }
    auto closing = std::make_shared<Closing>();
    closing->finish = [uploads, notices = std::move(notices),
                       done = std::move(done)](bool removed) {
        for (const auto& [label, hostName] : notices)
            if (uploads->tell_)
                uploads->tell_(_("Upload stopped"), stoppedText(label, hostName, removed));
        if (done) done();
    };
    closing->programEnd = onApplicationEnd([closing] { closing->end(false); });
    runInBackground<bool>(
        [endpoint, places](const CancellationToken& token) {
            return StagedUpload::remove(endpoint, places, token);
        },
        [closing](bool removed) { closing->end(removed); },
        [closing](std::exception_ptr) { closing->end(false); })
        .release();
}

}  // namespace quorvel
