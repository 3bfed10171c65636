/*
 * Accepts drops of files on the terminal widget. A drop carrying the host-paths format is read and
 * decoded first, and the plain file list is read when that format is missing or that path fails.
 * Each asynchronous step keeps the drop's DropReading inside a heap PendingStep that stepEnded
 * frees, and the drop is finished whenever the last owner of the DropReading lets it go. The
 * action is a copy only if some step called taken(). The continuations go through lifeline_.guard,
 * while the step itself always releases what it holds.
 */
#include "ui/terminal/TerminalDropTarget.h"

#include <utility>

namespace quorvel {

// One drop while it is read. The drop is answered when this goes: a copy when the drop was
// taken, a refusal otherwise.
class DropReading {
  public:
    // The reference keeps the drop alive across the asynchronous reads until the destructor
    // finishes it.
    explicit DropReading(GdkDrop* drop) : drop_(GDK_DROP(g_object_ref(drop))) {}
    ~DropReading() {
        // Because the DropReading only ever moves from step to step, each drop is finished exactly
        // once, with a refusal unless taken() was called.
        gdk_drop_finish(drop_, action_);
        g_object_unref(drop_);
    }
    DropReading(const DropReading&) = delete;
    DropReading& operator=(const DropReading&) = delete;

    GdkDrop* drop() const { return drop_; }
    void taken() { action_ = GDK_ACTION_COPY; }

  private:
    GdkDrop* drop_;
    // Zero means no action, which GDK reports as a refused drop.
    GdkDragAction action_ = static_cast<GdkDragAction>(0);
};

namespace {

// One asynchronous step of reading a drop: what the step needs when it ends, and the objects
// to let go of then, whether or not the terminal is still there to take the result.
struct PendingStep {
    using Next =
        std::function<void(std::unique_ptr<DropReading>&, GObject* source, GAsyncResult* result)>;
    std::unique_ptr<DropReading> reading;
    Next next;
    // An extra object released when the step ends, such as the memory stream a splice writes into.
    GObject* kept = nullptr;

    ~PendingStep() {
        if (kept) g_object_unref(kept);
    }
};

// Owning the step here frees it after next returns. That releases kept and, unless next moved the
// reading on to another step, the DropReading, which finishes the drop.
void stepEnded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingStep> step(static_cast<PendingStep*>(data));
    step->next(step->reading, source, result);
}

// Only files with a local path are kept, because g_file_get_path yields null for others. A null
// value or one of another type gives an empty list.
std::vector<std::string> localPaths(const GValue* value) {
    std::vector<std::string> paths;
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
    auto* files = static_cast<GSList*>(g_value_get_boxed(value));
    for (GSList* item = files; item; item = item->next) {
        char* path = g_file_get_path(G_FILE(item->data));
        if (path) paths.emplace_back(path);
        g_free(path);
    }
    return paths;
}

}  // namespace

TerminalDropTarget::TerminalDropTarget(GtkWidget* widget, TakeHostPaths takeHostPaths,
                                       TakeFiles takeFiles)
    : takeHostPaths_(std::move(takeHostPaths)), takeFiles_(std::move(takeFiles)) {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_mime_type(builder, HostPathsDrop::kMimeType);
    gdk_content_formats_builder_add_gtype(builder, GDK_TYPE_FILE_LIST);
    // The file list as other programs offer it too (text/uri-list).
    GdkContentFormats* formats = gdk_content_formats_union_deserialize_mime_types(
        gdk_content_formats_builder_free_to_formats(builder));
    // Copy is the only action offered, which matches the GDK_ACTION_COPY that DropReading reports.
    target_ = gtk_drop_target_async_new(formats, GDK_ACTION_COPY);
    g_signal_connect(target_, "drop", G_CALLBACK(onDrop), this);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target_));
}

// Disconnecting keeps a later drop from calling onDrop with a destroyed target.
TerminalDropTarget::~TerminalDropTarget() { g_signal_handlers_disconnect_by_data(target_, this); }

gboolean TerminalDropTarget::onDrop(GtkDropTargetAsync*, GdkDrop* drop, double, double,
                                    gpointer self) {
    auto* target = static_cast<TerminalDropTarget*>(self);
    auto reading = std::make_unique<DropReading>(drop);
    // The host-paths format is preferred when offered, and readFiles stays as the fallback.
    if (gdk_content_formats_contain_mime_type(gdk_drop_get_formats(drop), HostPathsDrop::kMimeType))
        target->readHostPaths(std::move(reading));
    else
        target->readFiles(std::move(reading));
    // Returning TRUE accepts the drop now. The outcome is reported later, when the DropReading is
    // destroyed.
    return TRUE;
}

void TerminalDropTarget::readHostPaths(std::unique_ptr<DropReading> reading) {
    static const char* const kTypes[] = {HostPathsDrop::kMimeType, nullptr};
    GdkDrop* drop = reading->drop();
    auto opened = [this](std::unique_ptr<DropReading>& reading, GObject*, GAsyncResult* result) {
        // When the stream cannot be opened, the same DropReading goes on to the file-list read, so
        // the drop is still answered.
        GInputStream* input = gdk_drop_read_finish(reading->drop(), result, nullptr, nullptr);
        if (!input) return readFiles(std::move(reading));
        // The resizable memory stream gathers the whole payload. It is released as this step's
        // kept object only after hostPathsRead has copied the bytes into a std::string.
        GOutputStream* bytes = g_memory_output_stream_new_resizable();
        auto read = [this](std::unique_ptr<DropReading>& reading, GObject* source,
                           GAsyncResult* result) {
            auto* out = G_OUTPUT_STREAM(source);
            if (g_output_stream_splice_finish(out, result, nullptr) < 0)
                return readFiles(std::move(reading));
            auto* memory = G_MEMORY_OUTPUT_STREAM(out);
            hostPathsRead(
                std::move(reading),
                std::string(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                            g_memory_output_stream_get_data_size(memory)));
        };
        // The splice flags close both streams when the copy ends.
        g_output_stream_splice_async(
            bytes, input,
            static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, nullptr, stepEnded,
            new PendingStep{std::move(reading), lifeline_.guard(std::move(read)), G_OBJECT(bytes)});
        g_object_unref(input);
    };
    // kTypes is the null-terminated list of MIME types that gdk_drop_read_async expects.
    gdk_drop_read_async(drop, const_cast<const char**>(kTypes), G_PRIORITY_DEFAULT, nullptr,
                        stepEnded,
                        new PendingStep{std::move(reading), lifeline_.guard(std::move(opened))});
}

void TerminalDropTarget::hostPathsRead(std::unique_ptr<DropReading> reading,
                                       const std::string& bytes) {
    // A payload that fails to decode, a missing handler or a handler that returns false all fall
    // back to reading the file list.
    const auto drop = HostPathsDrop::decoded(bytes);
    if (drop && takeHostPaths_ && takeHostPaths_(*drop)) {
        reading->taken();
        return;
    }
    readFiles(std::move(reading));
}

void TerminalDropTarget::readFiles(std::unique_ptr<DropReading> reading) {
    GdkDrop* drop = reading->drop();
    auto read = [this](std::unique_ptr<DropReading>& reading, GObject*, GAsyncResult* result) {
        const auto paths = localPaths(gdk_drop_read_value_finish(reading->drop(), result, nullptr));
        // With no local paths, the reading is released untouched and the drop is refused.
        if (paths.empty()) return;
        // The drop counts as a copy as soon as paths were found, even when no takeFiles_ handler
        // is set.
        reading->taken();
        if (takeFiles_) takeFiles_(paths);
    };
    gdk_drop_read_value_async(
        drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr, stepEnded,
        new PendingStep{std::move(reading), lifeline_.guard(std::move(read))});
}

}  // namespace quorvel
