/*
 * Turns a browser entry into a local file plus its preview content, doing all reading on
 * background tasks. preview picks the local or remote path depending on whether an endpoint was
 * given. Both paths go through start, which keeps each Task in running_ under a fresh id until its
 * result or exception arrives, then hands the result to a callback. Remote copies go into the
 * folder made through hooks_.makeFolder. Progress and failures reach the user through
 * hooks_.status, and onReady is called only on success; shutdown drops the running tasks and
 * deletes the folder.
 */
#include "core/files/FilePreviewer.h"

#include <sys/stat.h>

#include <fstream>

#include "base/Translation.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteFileCommands.h"
#include "core/ssh/ListingError.h"
#include "core/util/ByteCountFormat.h"
#include "core/util/VisibleCommandText.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace fs = std::filesystem;

// What a worker hands back. A non-empty failure means nothing can be shown; binary means the
// remote head was not text, so no copy was written; bytes is how much of the head was read; total
// is the size the host reported.
struct FilePreviewer::Fetched {
    bool partial = false;
    bool binary = false;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> total;
    std::string failure;
    PreviewContent content;
};

FilePreviewer::FilePreviewer(std::optional<RemoteEndpoint> endpoint, Hooks hooks)
    : endpoint_(std::move(endpoint)), hooks_(std::move(hooks)) {}

FilePreviewer::~FilePreviewer() { shutdown(); }

std::optional<fs::path> FilePreviewer::folder() {
    std::error_code error;
    // The folder is made again when it was never made or is no longer a directory. An error from
    // the check counts as missing. When makeFolder gives nothing, folder_ stays empty and the next
    // preview tries again.
    if (!folder_ || !fs::is_directory(*folder_, error)) folder_ = hooks_.makeFolder();
    return folder_;
}

void FilePreviewer::preview(const FileEntry& entry, OnReady onReady) {
    // Anything but a regular file or a link not known to lead to a folder is ignored without a
    // message.
    if (!entry.isFileLike()) return;
    if (endpoint_)
        remotePreview(entry, std::move(onReady));
    else
        localPreview(entry, std::move(onReady));
}

void FilePreviewer::start(std::function<Fetched(const CancellationToken&)> work,
                          std::function<void(Fetched)> done) {
    // Ids only increase, so the callbacks of a finished preview remove only their own task.
    const auto id = nextId_++;
    running_[id] = runInBackground<Fetched>(
        std::move(work),
        [this, id, done = std::move(done)](Fetched result) {
            // The task leaves running_ before done runs, so done may start another preview without
            // the finished one still listed.
            running_.at(id).release();
            running_.erase(id);
            done(std::move(result));
        },
        [this, id](std::exception_ptr) {
            // An exception, including a cancellation rethrown by the worker, ends the preview
            // without any status line or onReady.
            running_.at(id).release();
            running_.erase(id);
        });
}

// The file is read on a worker, and only when it is a regular file once its links are
// followed: opening a named pipe would wait for a writer for good.
void FilePreviewer::localPreview(const FileEntry& entry, OnReady onReady) {
    const fs::path file = entry.id();
    start(
        [file, name = entry.name](const CancellationToken&) {
            Fetched result;
            std::error_code error;
            // fs::status follows links, so a link to a regular file is previewed and a link to a
            // pipe is refused.
            const auto status = fs::status(file, error);
            if (error)
                result.failure = name + ": " + error.message();
            else if (!fs::is_regular_file(status))
                result.failure = compose(_("%1 is not a regular file"), {name});
            else
                result.content = FilePreview::inspect(file);
            return result;
        },
        [this, file, onReady = std::move(onReady)](Fetched result) {
            if (!result.failure.empty())
                return hooks_.status(compose(_("Preview failed: %1"), {result.failure}), false);
            onReady(file, std::move(result.content));
        });
}

void FilePreviewer::remotePreview(const FileEntry& entry, OnReady onReady) {
    const auto place = folder();
    if (!place) return hooks_.status(_("Preview failed: no private folder for the copy"), false);
    // The copy is named by safeLocalName inside the private folder. An earlier copy of the same
    // name is removed first, so the existence check after fetching cannot be fooled by a stale
    // file.
    const auto copy = *place / FileTransfer::safeLocalName(entry.name);
    std::error_code ignored;
    fs::remove(copy, ignored);
    // This only picks the message, from the listed size. The worker decides again from the size
    // the host reports now.
    const bool large = entry.size && *entry.size >= FilePreview::kLargeFileBytes;
    const auto shown = visibleNameText(entry.name);
    hooks_.status(large ? compose(_("Reading the start of %1\u2026"), {shown})
                        : compose(_("Fetching %1 for preview\u2026"), {shown}),
                  false);
    start(
        [endpoint = *endpoint_, path = entry.id(), name = entry.name,
         copy](const CancellationToken& token) {
            Fetched result;
            try {
                // The host is asked about the item again, so an item that stopped being a regular
                // file since the listing fails here, as a message caught below.
                const auto item = RemoteFileCommands::describe(endpoint, path, token);
                if (!item.kind.isRegular())
                    throw ListingError(
                        compose(_("%1 is not a regular file"), {visibleNameText(name)}));
                result.total = item.size;
                // An unknown size is never fetched whole: only its start is read.
                if (item.size && *item.size < FilePreview::kLargeFileBytes) {
                    FileTransfer::run(FileTransfer::downloadArguments(
                                          {path, name, false}, endpoint.user, endpoint.host,
                                          endpoint.port, copy, endpoint.extraSSHArguments),
                                      token);
                } else {
                    const auto head = RemoteFileCommands::readHead(endpoint, path,
                                                                   FilePreview::kHeadBytes, token);
                    result.partial = true;
                    result.bytes = static_cast<std::int64_t>(head.size());
                    result.binary = !FilePreview::looksLikeText(head);
                    // A binary head is never written, so no copy exists and nothing is inspected.
                    if (!result.binary) std::ofstream(copy, std::ios::binary) << head;
                }
                ::chmod(copy.c_str(), 0600);
                if (!result.binary) result.content = FilePreview::inspect(copy);
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception& error) {
                result.failure = error.what();
            }
            return result;
        },
        [this, entry, copy, onReady = std::move(onReady)](Fetched result) {
            if (!result.failure.empty())
                return hooks_.status(compose(_("Preview failed: %1"), {result.failure}), false);
            if (result.binary) {
                auto described = entry;
                // The binary message uses the size the host reported rather than the listed one;
                // when that is unknown, sizeText gives a dash.
                described.size = result.total;
                return hooks_.status(
                    compose(_("%1 is %2 of binary data \u2014 download it instead"),
                            {visibleNameText(entry.name), described.sizeText()}),
                    false);
            }
            std::error_code error;
            // Catches a download or write that returned without leaving a file behind.
            if (!fs::exists(copy, error))
                return hooks_.status(_("Preview failed: the copy could not be written"), false);
            hooks_.status(
                result.partial
                    ? compose(_("Previewing the first %1 of %2"),
                              {ByteCountFormat::file(result.bytes), visibleNameText(entry.name)})
                    : compose(_("Previewing %1"), {visibleNameText(entry.name)}),
                true);
            onReady(copy, std::move(result.content));
        });
}

void FilePreviewer::shutdown() {
    // The destructor also calls this. folder_ is cleared, so a later preview asks makeFolder for a
    // new folder.
    running_.clear();
    if (folder_) {
        std::error_code ignored;
        fs::remove_all(*folder_, ignored);
        folder_.reset();
    }
}

}  // namespace quorvel
