#include "ui/sidebar/DeletionToasts.h"

#include <utility>

#include "base/Translation.h"
#include "ui/common/ToastArea.h"

namespace quorvel {

DeletionToasts::DeletionToasts(Gtk::Widget& owner, PendingDeletions& pending)
    : owner_(owner), pending_(pending) {}

DeletionToasts::~DeletionToasts() {
    // The window and its overlay may be on their way out: the toast is left to them.
    const auto id = id_;
    release(false);
    pending_.commit(id);
}

void DeletionToasts::offer(PendingDeletions::Id id) {
    auto* area = ToastArea::of(owner_);
    if (toast_) adw_toast_dismiss(toast_);
    if (!area) {
        // Nowhere to offer Undo: the deletion is done at once.
        pending_.commit(id);
        return;
    }
    id_ = id;
    toast_ = ADW_TOAST(adw_toast_new(pending_.description(id).c_str()));
    adw_toast_set_button_label(toast_, _("_Undo"));
    adw_toast_set_timeout(toast_, undoSeconds_);
    g_signal_connect(toast_, "button-clicked", G_CALLBACK(onUndo), this);
    g_signal_connect(toast_, "dismissed", G_CALLBACK(onDismissed), this);
    area->add(toast_);
}

void DeletionToasts::release(bool dismiss) {
    if (!toast_) return;
    AdwToast* toast = std::exchange(toast_, nullptr);
    g_signal_handlers_disconnect_by_data(toast, this);
    if (dismiss) adw_toast_dismiss(toast);
    g_object_unref(toast);
    id_ = 0;
}

void DeletionToasts::onUndo(AdwToast*, gpointer self) {
    auto* toasts = static_cast<DeletionToasts*>(self);
    const auto id = toasts->id_;
    // The toast dismisses itself after its button.
    toasts->release(false);
    toasts->pending_.undo(id);
    // The button that had the keyboard goes with the toast: it returns to the terminal, not
    // to whatever row is next in line.
    toasts->owner_.activate_action("win.focus-terminal");
}

void DeletionToasts::onDismissed(AdwToast*, gpointer self) {
    auto* toasts = static_cast<DeletionToasts*>(self);
    const auto id = toasts->id_;
    toasts->release(false);
    toasts->pending_.commit(id);
}

}  // namespace quorvel
