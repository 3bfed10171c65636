/*
 * Closes an owner's uploads and writes the notices about them. close() takes every upload from the
 * owner, cancels each task, and gathers a Closing that waits for one end per upload: from its
 * Progress, or at once when it has none. Each end goes through told(), which tells the user once
 * per upload and, when none is left, drops the program-end hook and runs done. If the program ends
 * first, the hook tells every upload not yet ended with quitText, which counts down the same way.
 */
#include "core/files/UploadsInFlight.h"

#include <utility>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "platform/ApplicationEnd.h"

namespace quorvel {

namespace {

// One closing: the uploads not yet ended, and what runs once none is left.
struct Closing {
    // ended keeps an upload from being told twice, as when its Progress ends after the program-end
    // hook has already told it.
    struct Waiting {
        std::string label;
        std::string hostName;
        std::shared_ptr<StagedUpload::Progress> progress;
        bool ended = false;
    };
    std::vector<Waiting> waiting;
    std::size_t left = 0;
    UploadsInFlight::Tell tell;
    std::function<void()> done;
    ScopedConnection programEnd;

    void told(std::size_t index, const std::string& body) {
        auto& upload = waiting[index];
        if (upload.ended) return;
        upload.ended = true;
        if (tell) tell(_("Upload Stopped"), body);
        if (--left == 0) finish();
    }
    // done is emptied before it runs, so a second finish runs nothing.
    void finish() {
        programEnd.disconnect();
        if (auto action = std::exchange(done, {})) action();
    }
};

}  // namespace

std::string UploadsInFlight::stoppedText(const std::string& label, const std::string& hostName,
                                         const StagedUpload::Progress::End& end) {
    // With no End the placing went through, so the upload arrived whole.
    if (!end)
        return compose(_("The tab closed while the upload of %1 to \u201C%2\u201D was being put in "
                         "place. It arrived whole."),
                       {label, hostName});
    if (end->undecided())
        return compose(_("The tab closed while the upload of %1 to \u201C%2\u201D was being put in "
                         "place. %3"),
                       {label, hostName, end->outcome()});
    // The host's outcome is told when there is one, else the failure's message.
    return compose(_("The tab closed before the upload of %1 to \u201C%2\u201D ended. %3"),
                   {label, hostName, end->outcome().empty() ? end->message() : end->outcome()});
}

std::string UploadsInFlight::quitText(const std::string& label, const std::string& hostName,
                                      std::optional<StagedUpload::Step> reached) {
    if (reached == StagedUpload::Step::placing)
        return compose(_("Quorvel quit while the upload of %1 to \u201C%2\u201D was being put in "
                         "place. The host finishes putting it in place by itself; Quorvel "
                         "can\u2019t tell whether it arrived."),
                       {label, hostName});
    // The same count picks the singular or plural text and fills %3.
    constexpr auto minutes = static_cast<unsigned long>(StagedUpload::kStaleMinutes);
    return compose(ngettext("Quorvel quit before the upload of %1 to \u201C%2\u201D ended. What "
                            "arrived is removed from the host as Quorvel ends, or else by an "
                            "upload into that folder after %3 minute.",
                            "Quorvel quit before the upload of %1 to \u201C%2\u201D ended. What "
                            "arrived is removed from the host as Quorvel ends, or else by an "
                            "upload into that folder after %3 minutes.",
                            minutes),
                   {label, hostName, std::to_string(minutes)});
}

void UploadsInFlight::close(std::shared_ptr<UploadsInFlight> uploads, std::function<void()> done) {
    auto stopped = std::exchange(uploads->uploads_, {});
    if (stopped.empty()) {
        if (done) done();
        return;
    }
    auto closing = std::make_shared<Closing>();
    closing->tell = uploads->tell_;
    closing->done = std::move(done);
    // Both loops below walk stopped in the same order, so the index of an upload in waiting
    // matches the index counted in the second loop.
    closing->left = stopped.size();
    for (const auto& [id, upload] : stopped)
        closing->waiting.push_back({upload.label, upload.hostName, upload.progress});
    // The program waits for them as it ends (its last windows close before); one that ends
    // without waiting tells now what goes on without it.
    closing->programEnd = onApplicationEnd([closing] {
        for (std::size_t index = 0; index < closing->waiting.size(); ++index) {
            const auto& upload = closing->waiting[index];
            closing->told(index,
                          quitText(upload.label, upload.hostName,
                                   upload.progress ? upload.progress->reached() : std::nullopt));
        }
    });
    std::size_t index = 0;
    for (auto& [id, upload] : stopped) {
        // The copy ends with its scp and the upload removes what it staged; a placing under
        // way is not stopped, and is waited for.
        upload.task.cancel();
        const auto label = upload.label;
        const auto hostName = upload.hostName;
        // An upload with no Progress can report no end, so it is told at once from an empty
        // Failure.
        if (!upload.progress) {
            closing->told(
                index++, stoppedText(label, hostName, StagedUpload::Failure("", "", std::nullopt)));
            continue;
        }
        // index is captured before it grows, so each callback tells its own entry in waiting.
        upload.progress->whenEnded(
            [closing, index, label, hostName](const StagedUpload::Progress::End& end) {
                closing->told(index, stoppedText(label, hostName, end));
            });
        ++index;
    }
}

}  // namespace quorvel
