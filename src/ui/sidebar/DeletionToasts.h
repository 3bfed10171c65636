#pragma once

#include <adwaita.h>
#include <gtkmm/widget.h>

#include "core/sidebar/PendingDeletions.h"

namespace quorvel {

// The toast that offers to undo a deletion from the sidebar, shown in the toast overlay
// around the sidebar's window. One offer at a time: a new deletion ends the one before,
// which commits it. Whatever this offered and is still pending is committed when it goes.
class DeletionToasts {
  public:
    // Long enough to reach Undo, short enough that the store is not kept waiting.
    static constexpr guint kUndoSeconds = 7;

    DeletionToasts(Gtk::Widget& owner, PendingDeletions& pending);
    ~DeletionToasts();
    DeletionToasts(const DeletionToasts&) = delete;
    DeletionToasts& operator=(const DeletionToasts&) = delete;

    void offer(PendingDeletions::Id id);
    // The toast on offer, or null.
    AdwToast* toast() const { return toast_; }
    // How long a toast offers Undo; 0 keeps it until it is dismissed. For tests, whose steps
    // on a loaded machine can outlast the usual seconds.
    void setUndoSeconds(guint seconds) { undoSeconds_ = seconds; }

  private:
    void release(bool dismiss);
    static void onUndo(AdwToast* toast, gpointer self);
    static void onDismissed(AdwToast* toast, gpointer self);

    Gtk::Widget& owner_;
    PendingDeletions& pending_;
    AdwToast* toast_ = nullptr;
    PendingDeletions::Id id_ = 0;
    guint undoSeconds_ = kUndoSeconds;
};

}  // namespace quorvel
