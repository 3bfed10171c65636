/*
 * Wraps a custom GObject that implements GListModel around a shared vector of sidebar lines, and
 * turns a line into a row item through SidebarRowItems only when asked. SplicedLines keeps its own
 * pointer to the current lines and mirrors it into the GObject's field. show() swaps both
 * pointers, then emits items-changed with the span that changedLines reports.
 */
#include "core/sidebar/SplicedLines.h"

#include <gio/gio.h>

#include <new>
#include <utility>

extern "C" {

struct QuorvelSidebarLines {
    GObject parent;
    std::shared_ptr<const quorvel::SplicedLines::Lines> lines;
    std::shared_ptr<quorvel::SidebarRowItems> rowItems;
};

struct QuorvelSidebarLinesClass {
    GObjectClass parent_class;
};

static void quorvel_sidebar_lines_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorvelSidebarLines, quorvel_sidebar_lines, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL,
                                              quorvel_sidebar_lines_list_model_init))

static void quorvel_sidebar_lines_init(QuorvelSidebarLines* self) {
    // g_object_new runs no C++ constructors, so both smart pointers are built here by placement
    // new, and finalize destroys them by hand before chaining up.
    new (&self->lines) std::shared_ptr<const quorvel::SplicedLines::Lines>();
    new (&self->rowItems) std::shared_ptr<quorvel::SidebarRowItems>();
}

static void quorvel_sidebar_lines_finalize(GObject* object) {
    auto* self = reinterpret_cast<QuorvelSidebarLines*>(object);
    self->lines.~shared_ptr();
    self->rowItems.~shared_ptr();
    G_OBJECT_CLASS(quorvel_sidebar_lines_parent_class)->finalize(object);
}

static void quorvel_sidebar_lines_class_init(QuorvelSidebarLinesClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = quorvel_sidebar_lines_finalize;
}

static GType quorvel_sidebar_lines_item_type(GListModel*) { return G_TYPE_OBJECT; }

static guint quorvel_sidebar_lines_n_items(GListModel* model) {
    const auto& lines = reinterpret_cast<QuorvelSidebarLines*>(model)->lines;
    // A model whose lines were never set reports zero rows rather than dereferencing null.
    return lines ? static_cast<guint>(lines->size()) : 0;
}

static gpointer quorvel_sidebar_lines_item(GListModel* model, guint position) {
    auto* self = reinterpret_cast<QuorvelSidebarLines*>(model);
    if (!self->lines || position >= self->lines->size()) return nullptr;
    // rowItems is not checked for null; the constructor sets it right after g_object_new, before
    // the model is wrapped and handed out.
    auto item = self->rowItems->item((*self->lines)[position]);
    // The caller owns the reference handed out.
    item->reference();
    return item->gobj();
}

static void quorvel_sidebar_lines_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = quorvel_sidebar_lines_item_type;
    iface->get_n_items = quorvel_sidebar_lines_n_items;
    iface->get_item = quorvel_sidebar_lines_item;
}

}  // extern "C"

namespace quorvel {

namespace {

QuorvelSidebarLines* linesOf(const Glib::RefPtr<Gio::ListModel>& model) {
    return reinterpret_cast<QuorvelSidebarLines*>(model->gobj());
}

}  // namespace

SplicedLines::SplicedLines(std::shared_ptr<SidebarRowItems> rowItems)
    : lines_(std::make_shared<const Lines>()) {
    auto* model =
        static_cast<QuorvelSidebarLines*>(g_object_new(quorvel_sidebar_lines_get_type(), nullptr));
    model->lines = lines_;
    model->rowItems = std::move(rowItems);
    // Glib::wrap takes over the reference from g_object_new, so model_ holds the object's only
    // reference at first.
    model_ = Glib::wrap(G_LIST_MODEL(model));
}

Glib::RefPtr<SidebarItem> SplicedLines::get_item(guint position) const {
    // Reads lines_ directly rather than going through the GObject, and gives an empty RefPtr past
    // the end where the C callback gives nullptr.
    if (position >= lines_->size()) return {};
    return linesOf(model_)->rowItems->item((*lines_)[position]);
}

void SplicedLines::show(std::shared_ptr<const Lines> lines) {
    // The very same shared vector has nothing to announce.
    if (lines == lines_) return;
    const auto [prefix, removed, added] = changedLines(*lines_, *lines);
    // The same lines: every list over them keeps the ones it shares, not a second copy.
    if (removed == 0 && added == 0) return;
    lines_ = std::move(lines);
    // The GObject's pointer is replaced before items-changed is emitted, so handlers that query
    // the model during the signal see the new rows.
    linesOf(model_)->lines = lines_;
    g_list_model_items_changed(model_->gobj(), prefix, removed, added);
}

}  // namespace quorvel
