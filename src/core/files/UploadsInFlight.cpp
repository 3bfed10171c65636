#include "core/files/UploadsInFlight.h"

#include <utility>
#include <vector>

#include "base/MainExecutor.h"
#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "platform/ApplicationEnd.h"

namespace quorvel {

namespace {

// The end of one closing: runs once, when the removal answered or the program ends first.
struct Closing {
    std::function<void(UploadsInFlight::Removal)> finish;
    ScopedConnection programEnd;

    void end(UploadsInFlight::Removal removal) {
        programEnd.disconnect();
        if (auto action = std::exchange(finish, {})) action(removal);
    }
};

}  // namespace

std::string UploadsInFlight::stoppedText(const std::string& label, const std::string& hostName,
                                         Removal removal) {
    switch (removal) {
        case Removal::done:
            return compose(_("The tab closed before the upload of %1 to \u201C%2\u201D ended. "
                             "Nothing of it was left on the host."),
                           {label, hostName});
        case Removal::failed:
            return compose(_("The tab closed before the upload of %1 to \u201C%2\u201D ended. What "
                             "arrived stays hidden on the host; an upload into that folder clears "
                             "it after ten minutes."),
                           {label, hostName});
        case Removal::programEnded:
            break;
    }
    return compose(_("Quorvel quit before the upload of %1 to \u201C%2\u201D ended. What arrived "
                     "is removed from the host as Quorvel ends, or else by an upload into that "
                     "folder after ten minutes."),
                   {label, hostName});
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
                       done = std::move(done)](Removal removal) {
        for (const auto& [label, hostName] : notices)
            if (uploads->tell_)
                uploads->tell_(_("Upload Stopped"), stoppedText(label, hostName, removal));
        if (done) done();
    };
    closing->programEnd = onApplicationEnd([closing] { closing->end(Removal::programEnded); });
    // Short, and a program that ends meanwhile waits for it: what a cut copy left on the host
    // is not worth leaving there because Quit came a moment later. The job hands its hold on
    // the closing to the main thread, where what that keeps lives.
    WorkerPool::current().postToFinish(
        [endpoint, places, closing, limit = uploads->removalLimit_]() mutable {
            const bool removed = StagedUpload::remove(endpoint, places, {}, limit);
            MainExecutor::post([closing = std::move(closing), removed] {
                closing->end(removed ? Removal::done : Removal::failed);
            });
        });
}

}  // namespace quorvel
