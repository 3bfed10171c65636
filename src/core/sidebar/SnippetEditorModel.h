#pragma once

#include <memory>
#include <string>

#include "base/Translation.h"

namespace quorvel {

class ModelContext;
class Snippet;

// The state and rules of the snippet editor sheet. The texts are stored exactly as typed,
// and only by save(); a title of blanks only names nothing in the sidebar and is refused.
class SnippetEditorModel {
  public:
    // snippet null adds a new one whose command starts as initialCommand.
    SnippetEditorModel(ModelContext& context, std::shared_ptr<Snippet> snippet,
                       std::string initialCommand = {});

    bool isNewSnippet() const { return snippet_ == nullptr; }
    const std::string& title() const { return title_; }
    const std::string& command() const { return command_; }
    const std::string& notes() const { return notes_; }
    void setTitle(std::string value) { title_ = std::move(value); }
    void setCommand(std::string value) { command_ = std::move(value); }
    void setNotes(std::string value) { notes_ = std::move(value); }

    // A command of blanks counts as filled in.
    bool canSave() const;
    std::string confirmTitle() const { return isNewSnippet() ? _("Add Snippet") : _("Save"); }

    // Call only when canSave(). Returns the saved snippet.
    std::shared_ptr<Snippet> save();

  private:
    ModelContext& context_;
    std::shared_ptr<Snippet> snippet_;
    std::string title_;
    std::string command_;
    std::string notes_;
};

}  // namespace quorvel
