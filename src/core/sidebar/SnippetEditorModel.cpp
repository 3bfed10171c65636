/*
 * Holds editable copies of a snippet's title, command and notes. The copies are seeded from an
 * existing snippet, or from an initial command when there is no snippet. save() either creates a
 * snippet and inserts it into the context, or writes the copies back onto the existing snippet.
 */
#include "core/sidebar/SnippetEditorModel.h"

#include <utility>

#include "base/TrimmedText.h"
#include "core/store/ModelContext.h"
#include "core/store/Snippet.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

SnippetEditorModel::SnippetEditorModel(ModelContext& context, std::shared_ptr<Snippet> snippet,
                                       std::string initialCommand)
    : context_(context), snippet_(std::move(snippet)) {
    if (snippet_) {
        title_ = snippet_->title();
        command_ = snippet_->command();
        notes_ = snippet_->notes();
    } else {
        command_ = std::move(initialCommand);
    }
}

bool SnippetEditorModel::canSave() const {
    return !trimmedText(title_, Utf8Text::isWhiteSpace).empty() && !command_.empty();
}

std::shared_ptr<Snippet> SnippetEditorModel::save() {
    if (!snippet_) {
        // Only this path calls the context; the edit path below changes the shared snippet in
        // place.
        auto snippet = std::make_shared<Snippet>(title_, command_, notes_);
        context_.insert(snippet);
        return snippet;
    }
    snippet_->setTitle(title_);
    snippet_->setCommand(command_);
    snippet_->setNotes(notes_);
    return snippet_;
}

}  // namespace quorvel
