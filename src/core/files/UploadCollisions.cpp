/*
 * Runs the name check of an upload and the questions after it. upload() builds items from the
 * files, runs find() on a worker under one token, and when names are taken ask() shows one alert
 * per collision, in order, on the main thread. plan() then turns items, collisions and choices
 * into one StagedUpload::upload. plan() pairs choices with collisions by position, so choices[i]
 * answers collisions[i]. Asking holds one round of questions and is shared by the alert
 * completions until done runs.
 */
#include "core/files/UploadCollisions.h"

#include <sstream>

#include "HostScripts.h"
#include "base/MainExecutor.h"
#include "base/Task.h"
#include "base/Translation.h"
#include "core/files/FileTransfer.h"
#include "core/files/TransferCause.h"
#include "core/files/UploadScripts.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

// The check is one more step of the upload on the host, under the same limit.
constexpr auto kProbeTime = UploadLimits{}.step;

// The size of choices is both the number of answers so far and the index of the next collision to
// ask about.
struct Asking {
    std::vector<UploadCollisions::Item> items;
    std::vector<UploadCollisions::Collision> collisions;
    std::string folderLabel;
    std::function<void(AlertText, AlertCompletion)> present;
    UploadCollisions::Choices done;
    std::vector<UploadCollisions::Choice> choices;
};

// Buttons 0 and 1 are Replace and Keep Both, in the order question() lists them; any other value,
// such as a negative one from an alert closed without a choice, skips.
UploadCollisions::Choice choiceFor(int button) {
    if (button == 0) return UploadCollisions::Choice::replace;
    if (button == 1) return UploadCollisions::Choice::keepBoth;
    return UploadCollisions::Choice::skip;
}

// One step of work under the upload's own token.
template <class T>
void runStep(const CancellationToken& token, std::function<T()> work, std::function<void(T)> onDone,
             std::function<void(std::exception_ptr)> onError) {
    runUnderToken<T>(
        token, [work = std::move(work)](const CancellationToken&) { return work(); },
        std::move(onDone), std::move(onError));
}

// Each alert's completion calls askNext again, so questions come one at a time and done gets the
// choices once there is one for every collision.
void askNext(const std::shared_ptr<Asking>& asking) {
    const auto next = asking->choices.size();
    if (next == asking->collisions.size()) return asking->done(std::move(asking->choices));
    const auto& item = asking->items[asking->collisions[next].index];
    // A new flag for each question, shared with that alert's checkbox, which sets it.
    auto applyToAll = std::make_shared<bool>(false);
    // With 3 collisions and next at 1, two remain, so the checkbox shows; at the last collision it
    // is hidden.
    const bool several = asking->collisions.size() - next > 1;
    asking->present(UploadCollisions::question(item.name, asking->folderLabel, several, applyToAll),
                    [asking, applyToAll](int button) {
                        const auto choice = choiceFor(button);
                        asking->choices.push_back(choice);
                        // An alert closed without a choice skips only this item, even with the box
                        // checked. Otherwise the rest are filled alike: with 4 collisions answered
                        // at the second, choices grows from 2 to 4, and the following askNext
                        // finds it full and calls done.
                        if (*applyToAll && button >= 0)
                            asking->choices.resize(asking->collisions.size(), choice);
                        askNext(asking);
                    });
}

}  // namespace

std::vector<UploadCollisions::Item> UploadCollisions::itemsFor(
    const std::vector<std::filesystem::path>& files) {
    std::vector<Item> items;
    for (const auto& file : files) {
        // is_directory with an error code returns false when the file cannot be examined, so such
        // an item is sent as a file.
        std::error_code error;
        items.push_back(
            {file, StagedUpload::sourceName(file), std::filesystem::is_directory(file, error)});
    }
    return items;
}

std::string UploadCollisions::probeScript(const std::vector<Item>& items,
                                          const std::string& folder) {
    std::vector<std::string> arguments;
    for (const auto& item : items) {
        // Three arguments per item, in item order: its name, then base and extension from
        // nameParts.
        const auto [base, extension] = FileTransfer::nameParts(item.name, item.isFolder);
        arguments.insert(arguments.end(), {item.name, base, extension});
    }
    return UploadScripts::inFolder(hostscripts::kUploadCollisions, folder, {}, arguments);
}

std::vector<UploadCollisions::Collision> UploadCollisions::parse(std::string_view output,
                                                                 std::size_t itemCount) {
    std::vector<Collision> collisions;
    std::istringstream lines{std::string(output)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::size_t index = 0;
        int number = 0;
        std::string standing;
        // Lines without two leading numbers are skipped. standing may be missing and then stays
        // empty. For example "2 3 file" gives index 2, free number 3 and standing "file".
        if (!(words >> index >> number)) continue;
        words >> standing;
        // Indexes beyond the items and numbers below 1 are dropped.
        if (index < itemCount && number > 0) collisions.push_back({index, number, standing});
    }
    return collisions;
}

std::vector<UploadCollisions::Collision> UploadCollisions::find(const HostToolRunner& runner,
                                                                const std::vector<Item>& items,
                                                                const std::string& folder,
                                                                const CancellationToken& token) {
    // The probe reads no input and runs under the same limit as an upload step.
    const auto outcome = runner.run(probeScript(items, folder), std::nullopt, kProbeTime, token);
    if (outcome.timedOut) throw ListingError::noAnswerWithin(kProbeTime);
    // A failed probe reports the host's complaint in words through TransferCause, or a fixed
    // sentence when the host said nothing.
    if (outcome.status != 0)
        throw ListingError(outcome.standardError.empty()
                               ? _("Could not check the folder on the host")
                               : TransferCause::describe(outcome.standardError));
    return parse(outcome.standardOutput, items.size());
}

AlertText UploadCollisions::question(const std::string& name, const std::string& folderLabel,
                                     bool several, std::shared_ptr<bool> applyToAll) {
    AlertText text{compose(_("Replace \u201C%1\u201D?"), {visibleNameText(name)}),
                   compose(_("An item with this name already exists in \u201C%1\u201D. Replacing "
                             "it overwrites it."),
                           {visibleNameText(folderLabel)}),
                   {_("Replace"), _("Keep Both"), _("Skip")}};
    // The checkbox appears only while more than one collision is left to ask about.
    if (several) {
        text.checkLabel = _("Apply to all");
        text.checked = std::move(applyToAll);
    }
    text.firstSuggested = true;
    return text;
}

void UploadCollisions::ask(const std::vector<Item>& items, const std::vector<Collision>& collisions,
                           const std::string& folderLabel,
                           std::function<void(AlertText, AlertCompletion)> present, Choices done) {
    askNext(std::make_shared<Asking>(
        Asking{items, collisions, folderLabel, std::move(present), std::move(done), {}}));
}

std::vector<StagedUpload::Item> UploadCollisions::plan(const std::vector<Item>& items,
                                                       const std::vector<Collision>& collisions,
                                                       const std::vector<Choice>& choices) {
    // Items without a collision, or without a choice when choices is shorter than collisions, keep
    // an empty entry. They go under their own name with Replaces::none and free number 1.
    std::vector<std::optional<Choice>> perItem(items.size());
    std::vector<int> freeNumber(items.size(), 1);
    std::vector<std::string> standing(items.size());
    for (std::size_t i = 0; i < collisions.size(); ++i) {
        freeNumber[collisions[i].index] = collisions[i].freeNumber;
        standing[collisions[i].index] = collisions[i].standing;
        // Example: items A, B, C, collisions [{1, 2, "file"}] and choices [keepBoth] give A and C
        // under their own names, and B under numberedName(B, 2).
        if (i < choices.size()) perItem[collisions[i].index] = choices[i];
    }
    std::vector<StagedUpload::Item> planned;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        // An empty optional equals no Choice, so unasked items fall through to the last branch.
        if (perItem[index] == Choice::skip) continue;
        if (perItem[index] == Choice::keepBoth)
            planned.push_back({item.file, FileTransfer::numberedName(item.name, freeNumber[index],
                                                                     item.isFolder)});
        else if (perItem[index] == Choice::replace)
            // What the user was asked about, and nothing that took its name since.
            planned.push_back(
                {item.file, item.name, StagedUpload::Replaces::anything, standing[index]});
        else
            planned.push_back({item.file, item.name, StagedUpload::Replaces::none});
    }
    return planned;
}

Task UploadCollisions::upload(std::unique_ptr<HostToolRunner> runner, RemoteEndpoint endpoint,
                              std::vector<std::filesystem::path> files, StagedUpload::Place place,
                              std::string folderLabel,
                              std::shared_ptr<StagedUpload::Progress> progress,
                              StagedUpload::Limits limits, Answers answers) {
    CancellationToken token;
    auto items = itemsFor(files);
    // std::function needs a copyable callable, so the runner moves into a shared_ptr that the find
    // step's lambda can hold.
    std::shared_ptr<const HostToolRunner> shared = std::move(runner);
    auto copyPlanned = [token, endpoint, place, progress, limits,
                        answers](std::vector<StagedUpload::Item> planned) {
        // When every item was skipped, done(false) comes without any step on the host.
        if (planned.empty()) return answers.done(false);
        runStep<bool>(
            token,
            [planned, endpoint, place, token, progress, limits, undecided = answers.undecided] {
                try {
                    StagedUpload::upload(endpoint, planned, place, token, progress, limits);
                } catch (const StagedUpload::Failure& failure) {
                    // Only a failure while placing whose end is undecided is handled here; every
                    // other one goes to answers.failed. undecided is told on the main thread
                    // unless the upload was cancelled, then settleWhenReachable asks the host
                    // again every kRecheckPause, up to kRecheckLimit.
                    if (!failure.undecided()) throw;
                    MainExecutor::post([token, undecided, message = failure.message()] {
                        if (!token.isCancelled() && undecided) undecided(message);
                    });
                    StagedUpload::settleWhenReachable(endpoint, planned, place, token,
                                                      kRecheckPause, kRecheckLimit, limits);
                }
                // Once settled, done comes with true, as after an upload that went through.
                return true;
            },
            answers.done, answers.failed);
    };
    runStep<std::vector<Collision>>(
        token,
        [shared, items, folder = place.folder, token] {
            return find(*shared, items, folder, token);
        },
        [items, folderLabel, present = answers.present, copyPlanned,
         token](std::vector<Collision> collisions) {
            // With no collisions, plan() gives every item its own name with Replaces::none.
            if (collisions.empty()) return copyPlanned(plan(items, {}, {}));
            ask(items, collisions, folderLabel, present,
                [items, collisions, copyPlanned, token](std::vector<Choice> choices) {
                    // A cancel while the questions were open drops the choices, and nothing is
                    // copied.
                    if (!token.isCancelled()) copyPlanned(plan(items, collisions, choices));
                });
        },
        answers.failed);
    // The Task holds the same token, so cancelling it reaches the check, the copy and the settling
    // alike.
    return Task(token);
}

}  // namespace quorvel
