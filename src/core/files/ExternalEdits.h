#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "base/Task.h"
#include "core/files/EditorLauncher.h"
#include "core/files/FileEntry.h"
#include "core/files/RemoteEndpoint.h"
#include "core/files/SaveWatcher.h"
#include "core/files/StagedUpload.h"
#include "core/util/AlertText.h"

namespace quorvel {

// Editing files of the browser in the user's editor. A local file opens in place. A remote
// file is copied into a private folder, opened there, and every save is uploaded back half
// a second after the last change: one upload at a time, only when the host still holds the
// version that was fetched (else the user is asked), and a failed upload is tried again at
// the next save. When the tab closes, a save not yet on the host is kept in the cache folder
// and uploaded once more; it stays there, and the user is told where, unless that upload
// succeeds within kClosingWait. Main thread only; one per browser.
class ExternalEdits {
  public:
    struct Hooks {
        // A status text, and whether it clears itself after a while.
        std::function<void(const std::string& text, bool transient)> status;
        // A question for the user; the completion gets the chosen button's index.
        std::function<void(AlertText, AlertCompletion)> ask;
        // Something was written into this remote folder.
        std::function<void(const std::string& folder)> folderChanged;
        // A new private folder for one edit's copy; absent when none can be made.
        std::function<std::optional<std::filesystem::path>()> makeFolder;
        // The folder that keeps saves a closed tab could not upload; absent when unusable.
        std::function<std::optional<std::filesystem::path>()> keptFolder;
        // Tells the user something after the tab is gone (title, body).
        std::function<void(const std::string&, const std::string&)> tell;
    };

    static constexpr std::chrono::milliseconds kUploadPause{500};
    // How long a closing tab waits for its last saves to reach the host.
    static constexpr std::chrono::milliseconds kClosingWait{10000};
    // An upload that has not ended after checkDelay asks the host for an answer over the same
    // connection (while it copies; its other steps answer by ending), again that long after
    // each answer; notice without one and the user hears that the upload waits, giveUp and
    // it is stopped (a step on the host ends by itself at that limit).
    struct AnswerLimits {
        std::chrono::milliseconds checkDelay{5000};
        std::chrono::milliseconds notice{5000};
        std::chrono::milliseconds giveUp{60000};
    };

    // endpoint absent: a local tab.
    ExternalEdits(std::optional<RemoteEndpoint> endpoint,
                  std::shared_ptr<const EditorLauncher> launcher, Hooks hooks);
    ~ExternalEdits();
    ExternalEdits(const ExternalEdits&) = delete;
    ExternalEdits& operator=(const ExternalEdits&) = delete;

    void edit(const FileEntry& entry);
    // Stops watching and deciding. Copies whose saves are all on the host go at once; the
    // others are kept and sent as described above, and settled runs (on the main thread)
    // once each is sent or kept, at the latest after kClosingWait. The tab's connection must
    // stay up until then.
    void shutdown(std::function<void()> settled = {});
    // shutdown, for an owner that lets go of the edits at once: they keep themselves until
    // settled has run, so the last saves are neither cut nor reported lost while they travel.
    static void close(std::shared_ptr<ExternalEdits> edits, std::function<void()> settled);

    // Unsent Edits in Quorvel's cache folder, made private when missing.
    static std::optional<std::filesystem::path> keptEditsFolder();

    // For tests and the panel.
    bool isUploading(const std::string& remotePath) const;
    std::size_t uploadCount() const { return uploads_; }
    // A slow machine may need longer than kClosingWait for a test's big upload.
    void setClosingWait(std::chrono::milliseconds wait) { closingWait_ = wait; }
    // How often an undecided save is asked after, and for how long.
    static constexpr std::chrono::seconds kRecheckPause{5};
    static constexpr std::chrono::minutes kRecheckLimit{StagedUpload::kStaleMinutes};
    // Tests stall a connection for less than a minute.
    void setAnswerLimits(AnswerLimits limits) { answerLimits_ = limits; }

  private:
    struct Edit;
    struct Fetched;
    struct Uploaded;

    std::string keyFor(const std::string& remotePath) const;
    void fetched(const FileEntry& entry, Fetched result);
    void changed(const std::string& key);
    void decide(const std::string& key);
    void startUpload(const std::string& key, bool replaceChanged);
    void uploaded(const std::string& key, Uploaded result);
    void stepReached(const std::string& key, StagedUpload::Step step);
    StagedUpload::Limits stepLimits() const;
    void recheck(const std::string& key, const Uploaded& result);
    void checkAnswerLater(const std::string& key);
    void checkAnswer(const std::string& key);
    void hostAnswered(const std::string& key);
    void hostSilent(const std::string& key);
    void stopUploadUnanswered(const std::string& key);
    static void stopWatchingAnswers(Edit& edit);
    void conflict(const std::string& key);
    void keptStatus(const std::string& text) { hooks_.status(text, false); }
    bool hasUnsentSaves(const Edit& edit) const;
    void keepForClosing(Edit& edit);
    void closingUploadEnded(const std::string& key, const Uploaded& result);
    void finishClosing(const std::string& key, const std::string& failure);
    void giveUpClosing(const std::string& reason);

    std::optional<RemoteEndpoint> endpoint_;
    std::shared_ptr<const EditorLauncher> launcher_;
    Hooks hooks_;
    std::map<std::string, std::unique_ptr<Edit>> edits_;
    // Copies on their way, with the private folder each goes into.
    struct Download {
        Task task;
        std::filesystem::path folder;
    };
    std::map<std::string, Download> downloads_;
    std::size_t uploads_ = 0;
    bool stopped_ = false;
    std::chrono::milliseconds closingWait_ = kClosingWait;
    AnswerLimits answerLimits_;
    std::function<void()> settled_;
    ScopedConnection closingLimit_;
    ScopedConnection programEnd_;
    Lifeline lifeline_;
};

}  // namespace quorvel
