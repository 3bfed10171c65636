/*
 * Setters of a saved command: each calls willChange before the write and didChange after it, so an
 * attached ModelContext is told on both sides, then listeners get the property signal. Writes are
 * not compared, so an equal value still notifies.
 */
#include "core/store/Snippet.h"

#include <utility>

#include "core/store/ModelContext.h"

namespace quorvel {

Snippet::Snippet(std::string title, std::string command, std::string notes)
    : record_{std::move(title), std::move(command), std::move(notes), currentTimestamp(),
              std::nullopt} {}

Snippet::Snippet(Record record) : record_(std::move(record)) {}

void Snippet::setTitle(std::string value) {
    willChange();
    record_.title = std::move(value);
    didChange(Property::title);
}

void Snippet::setCommand(std::string value) {
    willChange();
    record_.command = std::move(value);
    didChange(Property::command);
}

void Snippet::setNotes(std::string value) {
    willChange();
    record_.notes = std::move(value);
    didChange(Property::notes);
}

void Snippet::setLastUsedAt(std::optional<Timestamp> value) {
    willChange();
    record_.lastUsedAt = value;
    didChange(Property::lastUsedAt);
}

void Snippet::willChange() {
    if (context_) context_->willChange(*this);
}

// The context hears of the change before the property's listeners do.
void Snippet::didChange(Property property) {
    if (context_) context_->didChange(*this, property);
    emitChange(property);
}

}  // namespace quorvel
