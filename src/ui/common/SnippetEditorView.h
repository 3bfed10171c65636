#pragma once

#include <memory>

#include "core/sidebar/SnippetEditorModel.h"
#include "ui/common/EditorSheet.h"

namespace quorvel {

// The sheet that adds a snippet (snippet null, command starting as initialCommand) or
// edits one. Also opened by the assistant to save a suggested command.
class SnippetEditorView : public EditorSheet {
  public:
    static std::unique_ptr<SnippetEditorView> create(Gtk::Window& parent, ModelContext& context,
                                                     std::shared_ptr<Snippet> snippet,
                                                     std::string initialCommand = {});

    SnippetEditorModel& model() { return model_; }
    EntryRowField& titleField() { return title_; }
    Gtk::TextView& commandField() { return command_; }

  protected:
    void confirm() override;

  private:
    friend class Gtk::Builder;
    SnippetEditorView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                      Gtk::Window& parent, ModelContext& context, std::shared_ptr<Snippet> snippet,
                      std::string initialCommand);
    void update();

    SnippetEditorModel model_;
    EntryRowField title_;
    Gtk::TextView& command_;
    Gtk::TextView& notes_;
};

}  // namespace quorvel
