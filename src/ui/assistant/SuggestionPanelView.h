/*
 * Declares the suggestion panel: a vertical Gtk::Box that owns its model by value, holds each of
 * its widgets as a member, and owns the snippet editor through a unique_ptr. The accessors expose
 * the model and the widgets, so that outside code can reach and drive them directly.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "core/assistant/SuggestionPanelModel.h"
#include "ui/layout/ShownSpinner.h"

namespace quorvel {

// Declared only, not included: the header uses these types by pointer or reference alone.
class EditorSheet;
class ModelContext;

// The one-command assistant under the terminal: a request field, and for the answer the
// command with Insert, Copy and Save as Snippet…, its explanation and any caution.
class SuggestionPanelView : public Gtk::Box {
  public:
    // insert types a text into the tab's terminal and gives it the keyboard.
    SuggestionPanelView(SuggestionPanelModel::MakeContext makeContext,
                        SuggestionPanelModel::MakeAssistant makeAssistant,
                        std::function<void(const std::string&)> insert, ModelContext& snippets);
    // Defined in the .cpp, where EditorSheet is complete, so that unique_ptr<EditorSheet> can be
    // destroyed there.
    ~SuggestionPanelView() override;

    SuggestionPanelModel& model() { return model_; }
    Gtk::Entry& requestField() { return requestField_; }
    Gtk::Button& suggestButton() { return suggest_; }
    Gtk::Spinner& spinner() { return spinner_; }
    Gtk::Label& errorLabel() { return error_; }
    Gtk::Box& suggestionBlock() { return suggestionBlock_; }
    Gtk::Label& commandLabel() { return command_; }
    Gtk::Label& explanationLabel() { return explanation_; }
    Gtk::Box& cautionRow() { return cautionRow_; }
    Gtk::Label& cautionLabel() { return caution_; }
    Gtk::Box& buttonRow() { return buttons_; }
    Gtk::Button& insertButton() { return insert_; }
    Gtk::Button& copyButton() { return copy_; }
    Gtk::Button& saveSnippetButton() { return saveSnippet_; }
    // The snippet editor while "Save as Snippet…" shows it.
    EditorSheet* snippetEditor() { return snippetEditor_.get(); }

  private:
    void showLoading(bool loading);
    void buildRequestRow();
    void buildSuggestionBlock();
    void show();
    void insertCommand();
    void copyCommand();
    void saveAsSnippet();
    void snippetEditorClosed();
    std::string command() const;

    // Declared before the widgets, so it is constructed first and its state is ready when the
    // constructor calls show().
    SuggestionPanelModel model_;
    std::function<void(const std::string&)> insertText_;
    // A reference, not a copy: the ModelContext must outlive the panel, which hands it to each
    // snippet editor it opens.
    ModelContext& snippets_;
    Gtk::Entry requestField_;
    Gtk::Button suggest_{_("Suggest")};
    ShownSpinner spinner_;
    Gtk::Label error_;
    Gtk::Box suggestionBlock_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label command_;
    Gtk::Label explanation_;
    Gtk::Box cautionRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label caution_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button insert_{_("Insert")};
    Gtk::Button copy_{_("Copy")};
    Gtk::Button saveSnippet_{_("Save as Snippet…")};
    Gtk::Label note_;
    std::unique_ptr<EditorSheet> snippetEditor_;
    // True only while show() writes the model's request into the field.
    bool showing_ = false;
    // The loading state that showLoading last applied. The keyboard moves only when the loading
    // state changes from this value, not on every show().
    bool loadingShown_ = false;
    // The model's changed signal, ended when the panel goes away.
    ScopedConnection modelChanged_;
};

}  // namespace quorvel
