#include "core/files/UploadCollisions.h"

#include <sstream>

#include "base/Task.h"
#include "base/Translation.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteReplace.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

constexpr auto kProbeTime = std::chrono::seconds(30);

// The shell's way into folder: a leading "~" stays outside the quotes so that it expands.
std::string changeDirectory(const std::string& folder) {
    if (folder.empty() || folder == "~") return "cd || exit 1\n";
    if (folder.rfind("~/", 0) == 0)
        return "cd ~/" + ShellQuoting::quoted(folder.substr(2)) + " || exit 1\n";
    return "cd -- " + ShellQuoting::quoted(folder) + " || exit 1\n";
}

struct Asking {
    std::vector<UploadCollisions::Item> items;
    std::vector<UploadCollisions::Collision> collisions;
    std::string folderLabel;
    std::function<void(AlertText, AlertCompletion)> present;
    UploadCollisions::Choices done;
    std::vector<UploadCollisions::Choice> choices;
};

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

void askNext(const std::shared_ptr<Asking>& asking) {
    const auto next = asking->choices.size();
    if (next == asking->collisions.size()) return asking->done(std::move(asking->choices));
    const auto& item = asking->items[asking->collisions[next].index];
    auto applyToAll = std::make_shared<bool>(false);
    const bool several = asking->collisions.size() - next > 1;
    asking->present(UploadCollisions::question(item.name, asking->folderLabel, several, applyToAll),
                    [asking, applyToAll](int button) {
                        const auto choice = choiceFor(button);
                        asking->choices.push_back(choice);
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
        std::error_code error;
        items.push_back(
            {file, file.filename().string(), std::filesystem::is_directory(file, error)});
    }
    return items;
}

std::string UploadCollisions::probeScript(const std::vector<Item>& items,
                                          const std::string& folder) {
    std::string script = changeDirectory(folder);
    script +=
        "taken() { [ -e \"$1\" ] || [ -L \"$1\" ]; }\n"
        "check() { if taken \"$2\"; then n=1; while taken \"$3 ($n)$4\"; do n=$((n+1)); done; "
        "echo \"$1 $n\"; fi; }\n";
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto [base, extension] = FileTransfer::nameParts(item.name, item.isFolder);
        script += "check " + std::to_string(index) + " " + ShellQuoting::quoted(item.name) + " " +
                  ShellQuoting::quoted(base) + " " + ShellQuoting::quoted(extension) + "\n";
    }
    return script;
}

std::vector<UploadCollisions::Collision> UploadCollisions::parse(std::string_view output,
                                                                 std::size_t itemCount) {
    std::vector<Collision> collisions;
    std::istringstream lines{std::string(output)};
    std::size_t index = 0;
    int number = 0;
    while (lines >> index >> number)
        if (index < itemCount && number > 0) collisions.push_back({index, number});
    return collisions;
}

std::vector<UploadCollisions::Collision> UploadCollisions::find(const HostToolRunner& runner,
                                                                const std::vector<Item>& items,
                                                                const std::string& folder,
                                                                const CancellationToken& token) {
    const auto outcome = runner.run(probeScript(items, folder), std::nullopt, kProbeTime, token);
    if (outcome.status != 0)
        throw ListingError(outcome.standardError.empty()
                               ? _("Could not check the folder on the host")
                               : outcome.standardError);
    return parse(outcome.standardOutput, items.size());
}

AlertText UploadCollisions::question(const std::string& name, const std::string& folderLabel,
                                     bool several, std::shared_ptr<bool> applyToAll) {
    AlertText text{_("Replace \u201C") + visibleNameText(name) + "\u201D?",
                   _("An item with this name already exists in \u201C") +
                       visibleNameText(folderLabel) + _("\u201D. Replacing it overwrites it."),
                   {_("Replace"), _("Keep Both"), _("Skip")}};
    if (several) {
        text.checkLabel = _("Apply to all");
        text.checked = std::move(applyToAll);
    }
    return text;
}

void UploadCollisions::ask(const std::vector<Item>& items, const std::vector<Collision>& collisions,
                           const std::string& folderLabel,
                           std::function<void(AlertText, AlertCompletion)> present, Choices done) {
    askNext(std::make_shared<Asking>(
        Asking{items, collisions, folderLabel, std::move(present), std::move(done), {}}));
}

std::vector<UploadCollisions::Copy> UploadCollisions::plan(const std::vector<Item>& items,
                                                           const std::vector<Collision>& collisions,
                                                           const std::vector<Choice>& choices) {
    std::vector<std::optional<Choice>> perItem(items.size());
    for (std::size_t i = 0; i < collisions.size() && i < choices.size(); ++i)
        perItem[collisions[i].index] = choices[i];
    Copy together;
    std::vector<Copy> alone;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        if (perItem[index] == Choice::skip) continue;
        if (perItem[index] == Choice::replace && !item.isFolder) {
            alone.push_back({{item.file}, item.name, true});
        } else if (perItem[index] == Choice::keepBoth) {
            int number = 1;
            for (const auto& collision : collisions)
                if (collision.index == index) number = collision.freeNumber;
            alone.push_back(
                {{item.file}, FileTransfer::numberedName(item.name, number, item.isFolder)});
        } else {
            together.files.push_back(item.file);
        }
    }
    std::vector<Copy> copies;
    if (!together.files.empty()) copies.push_back(std::move(together));
    copies.insert(copies.end(), alone.begin(), alone.end());
    return copies;
}

UploadCollisions::Removals UploadCollisions::replacedNames(const std::vector<Item>& items,
                                                           const std::vector<Collision>& collisions,
                                                           const std::vector<Choice>& choices) {
    Removals removals;
    for (std::size_t i = 0; i < collisions.size() && i < choices.size(); ++i) {
        if (choices[i] != Choice::replace) continue;
        const auto& item = items[collisions[i].index];
        (item.isFolder ? removals.items : removals.foldersInTheWay).push_back(item.name);
    }
    return removals;
}

std::string UploadCollisions::removalScript(const std::vector<std::string>& names,
                                            const std::string& folder,
                                            const std::vector<std::string>& foldersInTheWay) {
    std::string script = changeDirectory(folder);
    if (!names.empty()) {
        script.append("rm -rf --");
        for (const auto& name : names) script.append(1, ' ').append(ShellQuoting::quoted(name));
        script.push_back('\n');
    }
    for (const auto& name : foldersInTheWay) {
        const auto quoted = ShellQuoting::quoted(name);
        script += "if [ -d " + quoted + " ] && [ ! -L " + quoted + " ]; then rm -rf -- " + quoted +
                  " || exit 1; fi\n";
    }
    return script;
}

void UploadCollisions::removeReplaced(const HostToolRunner& runner, const Removals& removals,
                                      const std::string& folder, const CancellationToken& token) {
    if (removals.empty()) return;
    const auto outcome = runner.run(removalScript(removals.items, folder, removals.foldersInTheWay),
                                    std::nullopt, kProbeTime, token);
    if (outcome.status != 0)
        throw ListingError(outcome.standardError.empty()
                               ? _("Could not remove the items being replaced on the host")
                               : outcome.standardError);
}

void UploadCollisions::copy(const std::vector<Copy>& copies, const RemoteEndpoint& endpoint,
                            const std::string& folder, const CancellationToken& token) {
    for (const auto& each : copies) {
        if (each.replaces) {
            RemoteReplace::replace(endpoint, each.files.front(), folder, each.targetName, token);
            continue;
        }
        FileTransfer::run(
            each.targetName.empty()
                ? FileTransfer::uploadArguments(each.files, endpoint.user, endpoint.host,
                                                endpoint.port, folder, endpoint.extraSSHArguments)
                : FileTransfer::uploadAsArguments(each.files.front(), endpoint.user, endpoint.host,
                                                  endpoint.port, folder, each.targetName,
                                                  endpoint.extraSSHArguments),
            token);
    }
}

Task UploadCollisions::upload(std::unique_ptr<HostToolRunner> runner, RemoteEndpoint endpoint,
                              std::vector<std::filesystem::path> files, std::string folder,
                              std::string folderLabel,
                              std::function<void(AlertText, AlertCompletion)> present,
                              std::function<void(bool)> onDone,
                              std::function<void(std::exception_ptr)> onError) {
    CancellationToken token;
    auto items = itemsFor(files);
    std::shared_ptr<const HostToolRunner> shared = std::move(runner);
    auto copyPlanned = [shared, token, endpoint, folder, onDone, onError](std::vector<Copy> copies,
                                                                          Removals replaced) {
        if (copies.empty()) return onDone(false);
        runStep<bool>(
            token,
            [shared, copies, replaced, endpoint, folder, token] {
                // scp would merge a folder into the old one, and a file can't go where a
                // folder is: what stands in the way goes first.
                removeReplaced(*shared, replaced, folder, token);
                copy(copies, endpoint, folder, token);
                return true;
            },
            onDone, onError);
    };
    runStep<std::vector<Collision>>(
        token, [shared, items, folder, token] { return find(*shared, items, folder, token); },
        [items, folderLabel, present, copyPlanned, token](std::vector<Collision> collisions) {
            if (collisions.empty()) return copyPlanned(plan(items, {}, {}), {});
            ask(items, collisions, folderLabel, present,
                [items, collisions, copyPlanned, token](std::vector<Choice> choices) {
                    if (!token.isCancelled())
                        copyPlanned(plan(items, collisions, choices),
                                    replacedNames(items, collisions, choices));
                });
        },
        onError);
    return Task(token);
}

}  // namespace quorvel
