/*
 * Lets rows of the file table be dragged out as files. Rows that are all local become a plain
 * file-list provider. If any row is remote, a GdkContentProvider subclass carries a FilePromise
 * and offers two formats. The first is a uri-list that, only when read, downloads every file
 * through FileTransfer into a folder of its own and writes the URIs of the copies. The second is a
 * host-paths format, written at once with just the host and the paths. DragCopies is told when
 * each copy starts and finishes and when the drag is over. FileDragSource attaches a
 * Gtk::DragSource to the widget, builds the content from a picker's rows, and remembers the
 * running drag so it can recognise its own.
 */
#include "ui/files/FileDragSource.h"

#include <gio/gio.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/Task.h"
#include "core/files/DragCopies.h"
#include "core/files/FileTransfer.h"
#include "core/terminal/HostPathsDrop.h"
#include "core/util/ErrorDescription.h"

namespace quorvel {

// What a drag of host files promises, and the copies made of them so far.
struct FilePromise {
    std::vector<DraggedFile> files;
    // Shared with each background fetch, which may still be running after the provider is
    // finalized.
    std::shared_ptr<DragCopies> copies = DragCopies::create();
};

}  // namespace quorvel

// A content provider that fetches remote files when the drop target reads the drag.
struct QuorvelPromisedFiles {
    // The parent instance comes first so the struct can be cast to and from GdkContentProvider.
    GdkContentProvider parent;
    // Owned: allocated in instance init and deleted in finalize.
    quorvel::FilePromise* promise;
};

struct QuorvelPromisedFilesClass {
    GdkContentProviderClass parent;
};

// Generates quorvel_promised_files_get_type and the parent-class pointer that finalize chains up
// to.
G_DEFINE_TYPE(QuorvelPromisedFiles, quorvel_promised_files, GDK_TYPE_CONTENT_PROVIDER)

namespace quorvel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kURIListType = "text/uri-list";

// What one read of a drag fetched: the uri-list of the copies, or the failure's text. folder
// is none when nothing was kept.
struct Fetched {
    // Each copy's file URI, one per line, each line ended by CRLF.
    std::string uris;
    std::string failure;
    std::optional<fs::path> folder;
};

// Fetches every file into a private folder of its own, on a worker thread.
Fetched fetchAll(const std::vector<DraggedFile>& files, const CancellationToken& token) {
    Fetched fetched;
    auto& [uris, failure, folder] = fetched;
    // Each read gets its own folder; without one, nothing is fetched.
    folder = DragCopies::makeFolder();
    if (!folder) {
        failure = "No private folder for the copies";
        return fetched;
    }
    try {
        for (const auto& file : files) {
            const auto& remote = *file.remote;
            const auto target = *folder / FileTransfer::safeLocalName(file.name);
            // A blocking download of one file or folder, one row after another. The token from
            // runInBackground is passed so the transfer can be cancelled.
            FileTransfer::run(FileTransfer::downloadArguments({file.path, file.name, file.isFolder},
                                                              remote.user, remote.host, remote.port,
                                                              target, remote.extraSSHArguments),
                              token);
            // A path that cannot be made into a URI is left out of the list without failing the
            // read.
            gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
            if (uri) uris += std::string(uri) + "\r\n";
            g_free(uri);
        }
    } catch (...) {
        failure = errorDescription(std::current_exception());
        uris.clear();
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        folder.reset();
    }
    return fetched;
}

// The rows as their host and paths there, for a terminal of the same host.
HostPathsDrop hostPaths(const std::vector<DraggedFile>& files) {
    HostPathsDrop drop;
    for (const auto& file : files) {
        // Local rows are skipped. Destination and port are overwritten by each remote row, so the
        // last remote row sets them.
        if (!file.remote) continue;
        drop.destination = file.remote->destination();
        drop.port = file.remote->port;
        drop.paths.push_back(file.path);
    }
    return drop;
}

}  // namespace

}  // namespace quorvel

namespace {

void promisedFinalize(GObject* object) {
    auto* promise = reinterpret_cast<QuorvelPromisedFiles*>(object)->promise;
    // No drop target can read this drag any more, whether or not its end was seen.
    promise->copies->dragEnded();
    delete promise;
    // Chains up so GdkContentProvider and GObject release their own state.
    G_OBJECT_CLASS(quorvel_promised_files_parent_class)->finalize(object);
}

GdkContentFormats* promisedFormats(GdkContentProvider*) {
    // The same two formats serve as ordinary and storable formats; the count passed is the array's
    // length.
    const char* types[] = {quorvel::kURIListType, quorvel::HostPathsDrop::kMimeType};
    return gdk_content_formats_new(types, 2);
}

void promisedWrite(GdkContentProvider* provider, const char* mimeType, GOutputStream* stream,
                   int priority, GCancellable* cancellable, GAsyncReadyCallback callback,
                   gpointer data) {
    // Every path ends by completing this task; the reader's callback gets the result through
    // promisedWriteFinish.
    GTask* task = g_task_new(provider, cancellable, callback, data);
    g_task_set_priority(task, priority);
    const auto* promise = reinterpret_cast<QuorvelPromisedFiles*>(provider)->promise;
    if (g_strcmp0(mimeType, quorvel::HostPathsDrop::kMimeType) == 0) {
        // Only names: nothing is fetched for a reader of this format. Written without
        // waiting, since a reader in this program reads on this thread once this returns.
        auto* bytes = new std::string(quorvel::hostPaths(promise->files).encoded());
        // The task owns the string, so the buffer stays alive until the asynchronous write is
        // done.
        g_task_set_task_data(task, bytes,
                             [](gpointer data) { delete static_cast<std::string*>(data); });
        g_output_stream_write_all_async(
            stream, bytes->data(), bytes->size(), priority, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* written = G_TASK(data);
                GError* error = nullptr;
                if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr,
                                                     &error))
                    g_task_return_boolean(written, TRUE);
                else
                    g_task_return_error(written, error);
                // Releases the reference from g_task_new once the result is set.
                g_object_unref(written);
            },
            task);
        return;
    }
    if (g_strcmp0(mimeType, quorvel::kURIListType) != 0) {
        // Only the two advertised types are served; any other is refused.
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Cannot provide %s",
                                mimeType);
        g_object_unref(task);
        return;
    }
    // Copied out before the work starts, because the provider and its promise may be finalized
    // while the fetch runs.
    auto files = promise->files;
    auto copies = promise->copies;
    copies->copyStarted();
    // Held until the completion has written the list and released it.
    g_object_ref(stream);
    // Nothing holds the work: the read answers the drop target however it ends.
    quorvel::runInBackground<quorvel::Fetched>(
        [files = std::move(files)](const quorvel::CancellationToken& token) {
            return quorvel::fetchAll(files, token);
        },
        [task, stream, copies = std::move(copies)](quorvel::Fetched fetched) {
            // Reported before the reader is answered; on failure the folder is empty.
            copies->copyFinished(fetched.folder);
            GError* error = nullptr;
            if (!fetched.failure.empty()) {
                g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s",
                                        fetched.failure.c_str());
            } else if (!g_output_stream_write_all(stream, fetched.uris.data(), fetched.uris.size(),
                                                  nullptr, nullptr, &error)) {
                g_task_return_error(task, error);
            } else {
                g_task_return_boolean(task, TRUE);
            }
            g_object_unref(stream);
            g_object_unref(task);
        })
        .release();
}

gboolean promisedWriteFinish(GdkContentProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

}  // namespace

static void quorvel_promised_files_class_init(QuorvelPromisedFilesClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = promisedFinalize;
    auto* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = promisedFormats;
    // Storable formats are the same two.
    provider->ref_storable_formats = promisedFormats;
    provider->write_mime_type_async = promisedWrite;
    provider->write_mime_type_finish = promisedWriteFinish;
}

static void quorvel_promised_files_init(QuorvelPromisedFiles* self) {
    // Starts empty; contentFor fills in the files.
    self->promise = new quorvel::FilePromise();
}

namespace quorvel {

FileDragSource::FileDragSource(Gtk::Widget& widget, Picker pick) {
    source_ = Gtk::DragSource::create();
    source_->set_actions(Gdk::DragAction::COPY);
    // An empty pick returns no provider, and no drag starts. Connected ahead of the default
    // handler.
    source_->signal_prepare().connect(
        [pick = std::move(pick)](double x, double y) -> Glib::RefPtr<Gdk::ContentProvider> {
            const auto files = pick(x, y);
            if (files.empty()) return {};
            // contentFor hands over its reference, and Glib::wrap takes it.
            return Glib::wrap(contentFor(files));
        },
        false);
    source_->signal_drag_begin().connect(
        [this](const Glib::RefPtr<Gdk::Drag>& drag) { current_ = drag->gobj(); });
    source_->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>& drag, bool) {
        current_ = nullptr;
        if (!drag) return;
        auto* content = gdk_drag_get_content(drag->gobj());
        // Only a promise provider has copies to hear about the drag's end; a file-list provider is
        // left alone.
        if (content && G_TYPE_CHECK_INSTANCE_TYPE(content, quorvel_promised_files_get_type()))
            reinterpret_cast<QuorvelPromisedFiles*>(content)->promise->copies->dragEnded();
    });
    widget.add_controller(source_);
}

FileDragSource::~FileDragSource() = default;

bool FileDragSource::isOwnDrag(const Glib::RefPtr<Gdk::Drag>& drag) const {
    // A null drag never matches, even when no drag is running and current_ is null.
    return drag && drag->gobj() == current_;
}

GdkContentProvider* FileDragSource::contentFor(const std::vector<DraggedFile>& files) {
    bool remote = false;
    // A single remote row makes the whole drag a promise.
    for (const auto& file : files) remote = remote || file.remote.has_value();
    if (!remote) {
        GSList* list = nullptr;
        // Prepending in reverse keeps the rows' order in the list.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            list = g_slist_prepend(list, g_file_new_for_path(it->path.c_str()));
        // The provider keeps its own copy of the file list, so this list and its GFile references
        // are released here.
        auto* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
        g_slist_free_full(list, g_object_unref);
        return provider;
    }
    auto* provider = static_cast<QuorvelPromisedFiles*>(
        g_object_new(quorvel_promised_files_get_type(), nullptr));
    // The caller gets the provider with its first reference.
    provider->promise->files = files;
    return GDK_CONTENT_PROVIDER(provider);
}

}  // namespace quorvel
