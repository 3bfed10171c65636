/*
 * A GListModel written in C whose items are small place objects, each carrying a position and a
 * placed flag, wrapped by the C++ PlacedLines, which owns the model and the shared list of lines.
 * The model hands out one place per position and tracks it through a weak reference. Asking again
 * for a position returns the same object while anyone holds it. show compares old and new lines,
 * shifts or retires the held places and announces only the net change. position() and line() map a
 * place back to the current list.
 */
#include "core/sidebar/PlacedLines.h"

#include <gio/gio.h>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

extern "C" {

struct QuorvelLinePlace {
    GObject parent;
    guint position;
    // Cleared once the place's line is removed, renew runs or the model is finalized; position is
    // then stale.
    gboolean placed;
};

struct QuorvelLinePlaceClass {
    GObjectClass parent_class;
};

G_DEFINE_TYPE(QuorvelLinePlace, quorvel_line_place, G_TYPE_OBJECT)

static void quorvel_line_place_init(QuorvelLinePlace* self) {
    self->position = 0;
    // Starts placed at 0; item() sets the real position right after.
    self->placed = TRUE;
}

static void quorvel_line_place_class_init(QuorvelLinePlaceClass*) {}

struct QuorvelPlacedLines {
    GObject parent;
    // GObject memory is zeroed without running C++ constructors, so these members are
    // placement-new'd in init and destroyed by hand in finalize.
    std::shared_ptr<const quorvel::PlacedLines::Lines> lines;
    // The places a list holds, by position; a place nobody holds is forgotten.
    std::unordered_map<guint, QuorvelLinePlace*> held;
};

struct QuorvelPlacedLinesClass {
    GObjectClass parent_class;
};

static void quorvel_placed_lines_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorvelPlacedLines, quorvel_placed_lines, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL,
                                              quorvel_placed_lines_list_model_init))

static void quorvel_placed_lines_forget(gpointer data, GObject* gone) {
    auto* self = static_cast<QuorvelPlacedLines*>(data);
    auto* place = reinterpret_cast<QuorvelLinePlace*>(gone);
    // A retired place is no longer in held, and another place may already own its old position;
    // the pointer check below keeps that newer entry.
    if (!place->placed) return;
    auto found = self->held.find(place->position);
    if (found != self->held.end() && found->second == place) self->held.erase(found);
}

static void quorvel_placed_lines_init(QuorvelPlacedLines* self) {
    new (&self->lines) std::shared_ptr<const quorvel::PlacedLines::Lines>();
    new (&self->held) std::unordered_map<guint, QuorvelLinePlace*>();
}

static void quorvel_placed_lines_finalize(GObject* object) {
    auto* self = reinterpret_cast<QuorvelPlacedLines*>(object);
    // Places can outlive the model, so their weak refs are removed and they are marked unplaced,
    // and no callback reaches the freed model.
    for (auto& [position, place] : self->held) {
        place->placed = FALSE;
        g_object_weak_unref(G_OBJECT(place), quorvel_placed_lines_forget, self);
    }
    self->held.~unordered_map();
    self->lines.~shared_ptr();
    G_OBJECT_CLASS(quorvel_placed_lines_parent_class)->finalize(object);
}

static void quorvel_placed_lines_class_init(QuorvelPlacedLinesClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = quorvel_placed_lines_finalize;
}

static GType quorvel_placed_lines_item_type(GListModel*) { return quorvel_line_place_get_type(); }

static guint quorvel_placed_lines_n_items(GListModel* model) {
    const auto& lines = reinterpret_cast<QuorvelPlacedLines*>(model)->lines;
    return lines ? static_cast<guint>(lines->size()) : 0;
}

static gpointer quorvel_placed_lines_item(GListModel* model, guint position) {
    auto* self = reinterpret_cast<QuorvelPlacedLines*>(model);
    // Out of range gives null, as GListModel expects past the end.
    if (!self->lines || position >= self->lines->size()) return nullptr;
    auto& slot = self->held[position];
    // A place still held is returned with an extra reference, so rows asking twice for a position
    // share one object.
    if (slot) return g_object_ref(slot);
    slot = static_cast<QuorvelLinePlace*>(g_object_new(quorvel_line_place_get_type(), nullptr));
    slot->position = position;
    // A weak reference, so the model does not keep places alive; when the last holder lets go,
    // forget drops the entry.
    g_object_weak_ref(G_OBJECT(slot), quorvel_placed_lines_forget, self);
    // The caller owns the reference handed out.
    return slot;
}

static void quorvel_placed_lines_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = quorvel_placed_lines_item_type;
    iface->get_n_items = quorvel_placed_lines_n_items;
    iface->get_item = quorvel_placed_lines_item;
}

}  // extern "C"

namespace quorvel {

namespace {

QuorvelPlacedLines* placesOf(const Glib::RefPtr<Gio::ListModel>& model) {
    return reinterpret_cast<QuorvelPlacedLines*>(model->gobj());
}

const QuorvelLinePlace* asPlace(const GObject* object) {
    // Objects of another type give null rather than being read as places.
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, quorvel_line_place_get_type()))
        return nullptr;
    return reinterpret_cast<const QuorvelLinePlace*>(object);
}

}  // namespace

PlacedLines::PlacedLines(std::shared_ptr<SidebarRowItems> rowItems)
    : lines_(std::make_shared<const Lines>()), rowItems_(std::move(rowItems)) {
    auto* model =
        static_cast<QuorvelPlacedLines*>(g_object_new(quorvel_placed_lines_get_type(), nullptr));
    model->lines = lines_;
    model_ = Glib::wrap(G_LIST_MODEL(model));
}

PlacedLines::Place PlacedLines::hold(GObject* place) {
    // The extra reference balances the unref the Place makes when it is destroyed.
    return Place(place ? static_cast<GObject*>(g_object_ref(place)) : nullptr);
}

std::optional<guint> PlacedLines::position(const GObject* place) {
    auto* found = asPlace(place);
    if (!found || !found->placed) return std::nullopt;
    return found->position;
}

const SidebarLine* PlacedLines::line(const GObject* place) const {
    auto at = position(place);
    if (!at || *at >= lines_->size()) return nullptr;
    return &(*lines_)[*at];
}

Glib::RefPtr<SidebarItem> PlacedLines::item(const SidebarLine& line) const {
    return rowItems_->item(line);
}

void PlacedLines::show(std::shared_ptr<const Lines> lines) {
    // Only the same pointer is skipped; a new list with equal contents is still compared.
    if (lines == lines_) return;
    // Example: prefix 3, removed 4, added 2 gives kept 2, at 5, gone 2, made 0. Places 5 and 6
    // retire, places from 7 up move down by 2, and items_changed(5, 2, 0) follows.
    const auto [prefix, removed, added] = changedLines(*lines_, *lines);
    // The places both lists have in the changed middle stay, showing their new lines; only
    // the rest are announced.
    const auto kept = std::min(removed, added);
    const auto at = prefix + kept;
    const auto gone = removed - kept;
    const auto made = added - kept;

    auto* model = placesOf(model_);
    if (gone > 0 || made > 0) {
        std::unordered_map<guint, QuorvelLinePlace*> held;
        held.reserve(model->held.size());
        for (auto [position, place] : model->held) {
            if (position < at) {
                held.emplace(position, place);
            } else if (position < at + gone) {
                place->placed = FALSE;
            } else {
                // Places past the removed run shift by the net change: with gone 0 and made 2,
                // place 5 becomes 7.
                place->position = position - gone + made;
                held.emplace(place->position, place);
            }
        }
        // A new map is built because shifted keys could clash with old keys not yet visited.
        model->held = std::move(held);
    }
    lines_ = std::move(lines);
    // The model sees the new list before items_changed, so handlers read the new count and items.
    model->lines = lines_;
    if (gone > 0 || made > 0) g_list_model_items_changed(model_->gobj(), at, gone, made);
}

}  // namespace quorvel

namespace quorvel {

void PlacedLines::renew() {
    auto* model = placesOf(model_);
    // Every place retires, so rows drop the old ones and ask the model for fresh places.
    for (auto& [position, place] : model->held) place->placed = FALSE;
    model->held.clear();
    const auto count = get_n_items();
    if (count > 0) g_list_model_items_changed(model_->gobj(), 0, count, count);
}

}  // namespace quorvel
