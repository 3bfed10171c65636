/*
 * A GTK window, built from a UI template, that lays out a CredentialFillModel: two auto-fill
 * fields, a list of stored logins with a delete menu, three status labels, and Save, Cancel and
 * two Insert buttons. User actions call into the model, and the model's changed signal comes back
 * through modelChanged. modelChanged redraws only the part named by the field, then resets which
 * buttons are sensitive. The constructor draws the stored list before asking the model to load, so
 * the load's change signal refills it. Every way of closing passes through closing, which runs its
 * work once and ends with onClosed.
 */
#include "ui/hosttools/PasswordFillView.h"

#include <giomm/menu.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

#include "base/Translation.h"
#include "core/terminal/TerminalSession.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/StyleSheet.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

namespace {

// showSelection puts this class on the picked row, and kPickedRowStyle tints rows that carry it.
constexpr const char* kPickedClass = "quorvel-picked";

constexpr const char* kPickedRowStyle =
    "row.quorvel-picked { background-color: alpha(currentColor, 0.08); border-radius: 6px; }";

// Returns the same label so a call can style it and append it in one step.
Gtk::Label& caption(Gtk::Label& label) {
    label.add_css_class("caption");
    label.add_css_class("dim-label");
    label.set_xalign(0);
    return label;
}

}  // namespace

// Loads the template, and the builder then runs the private constructor with the parent, session
// and callback appended.
std::unique_ptr<PasswordFillView> PasswordFillView::create(Gtk::Window* parent,
                                                           TerminalSession& session,
                                                           std::function<void()> onClosed) {
    return UiTemplate::create<PasswordFillView>("hosttools/PasswordFillView.ui", parent, session,
                                                std::move(onClosed));
}

PasswordFillView::PasswordFillView(BaseObjectType* window,
                                   const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window* parent,
                                   TerminalSession& session, std::function<void()> onClosed)
    : Gtk::Window(window),
      model_(session),
      onClosed_(std::move(onClosed)),
      keychainMessage_(UiTemplate::widget<Gtk::Label>(builder, "keychain-message")),
      insertRefusal_(UiTemplate::widget<Gtk::Label>(builder, "insert-refusal")),
      savedSection_(UiTemplate::widget<Gtk::Box>(builder, "saved-section")),
      list_(UiTemplate::widget<Gtk::ListBox>(builder, "saved-list")),
      saveButton_(UiTemplate::widget<Gtk::Button>(builder, "save")),
      saveStatus_(UiTemplate::widget<Gtk::Label>(builder, "save-status")),
      cancelButton_(UiTemplate::widget<Gtk::Button>(builder, "cancel")),
      insertUsernameButton_(UiTemplate::widget<Gtk::Button>(builder, "insert-username")),
      insertPasswordButton_(UiTemplate::widget<Gtk::Button>(builder, "insert-password")) {
    // Making the sheet transient for the parent and giving it the parent's application ties its
    // life and stacking to that window.
    if (parent) {
        set_transient_for(*parent);
        if (auto application = parent->get_application()) set_application(application);
    }
    installStyleSheet(kPickedRowStyle);
    // The title names the session once; Cancel is the one way out, as GNOME's dialogs have.
    set_title(model_.header());
    addFields(UiTemplate::widget<Gtk::Box>(builder, "fields"));
    // A row's index is its position in the model's stored list; entryOf gives null when the index
    // is out of range, and then nothing is selected.
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (const auto* entry = row ? entryOf(*row) : nullptr) model_.select(*entry);
    });
    addContextMenu();
    connectButtons();

    auto keys = Gtk::EventControllerKey::create();
    // Connected before the default handlers; returning true stops Escape there, and other keys go
    // on.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
    (model_.username().empty() ? usernameField_ : passwordField_)->widget().grab_focus();

    // The connection is scoped, so the model cannot call back into a destroyed view.
    modelChanged_ =
        model_.signal_changed().connect(sigc::mem_fun(*this, &PasswordFillView::modelChanged));
    // Runs before the default handler; closing returns false, so the window still closes.
    signal_close_request().connect(sigc::mem_fun(*this, &PasswordFillView::closing), false);
    refreshButtons();
    showStored();
    model_.loadStored();
}

// rowMenu_ was parented to the list by hand, so it must be unparented before the window and list
// go away.
PasswordFillView::~PasswordFillView() { rowMenu_.unparent(); }

// Each field pushes every edit into the model's setter; only the username field starts with the
// model's value.
void PasswordFillView::addFields(Gtk::Box& fields) {
    usernameField_ = std::make_unique<AutoFillTextField>(
        AutoFillTextField::ContentType::username, _("User name"), false,
        [this](const std::string& text) { model_.setUsername(text); });
    usernameField_->update(model_.username());
    passwordField_ = std::make_unique<AutoFillTextField>(
        AutoFillTextField::ContentType::password, _("Password"), true,
        [this](const std::string& text) { model_.setPassword(text); });
    fields.append(usernameField_->widget());
    fields.append(passwordField_->widget());
}

// One item, on a right click, the Menu key or Shift+F10 on a row.
void PasswordFillView::addContextMenu() {
    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action_with_parameter(
        "delete-entry", Glib::VariantType("s"), [this](const Glib::VariantBase& parameter) {
            // The menu passes the entry's id, not a row index, so the action finds the entry even
            // if the list has changed since the menu opened. The loop stops at the first match, so
            // it never goes on over a list that remove may have changed.
            const auto id =
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
            for (const auto& entry : model_.stored())
                if (entry.id == id.raw()) {
                    model_.remove(entry);
                    break;
                }
        });
    // The "sheet" prefix matches "sheet.delete-entry", the action name in showMenuFor.
    insert_action_group("sheet", actions_);
    // Parented to the list so the rectangle from showMenuFor is in list coordinates.
    rowMenu_.set_parent(list_);
    rowMenu_.set_has_arrow(false);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    // Only the secondary button; the row under the pointer's y, if any, gets the menu.
    click->signal_pressed().connect([this](int, double, double y) {
        if (auto* row = list_.get_row_at_y(static_cast<int>(y))) showMenuFor(*row);
    });
    list_.add_controller(click);
    // Before the window's default button: Return on a row picks it, and never inserts.
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase runs this before the focused row and the window's default button see the
    // key.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // The list's focus child is the focused row. When focus is elsewhere in the list or
            // outside it, the handler returns false and the key passes on.
            auto* focused = gtk_widget_get_focus_child(GTK_WIDGET(list_.gobj()));
            auto* row = focused ? dynamic_cast<Gtk::ListBoxRow*>(Glib::wrap(focused)) : nullptr;
            if (!row) return false;
            const bool shift =
                (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if (keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && shift)) {
                showMenuFor(*row);
                return true;
            }
            // Return, keypad Enter, ISO Enter and space select the row and are consumed.
            if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter ||
                keyval == GDK_KEY_ISO_Enter || keyval == GDK_KEY_space) {
                if (const auto* entry = entryOf(*row)) model_.select(*entry);
                return true;
            }
            return false;
        },
        false);
    list_.add_controller(keys);
}

// A fresh one-item menu is built each time, carrying this entry's id as the action target, and it
// points at the row's full rectangle.
void PasswordFillView::showMenuFor(Gtk::ListBoxRow& row) {
    const auto* entry = entryOf(row);
    if (!entry) return;
    auto menu = Gio::Menu::create();
    auto item = Gio::MenuItem::create(_("Delete from Keyring"), "");
    item->set_action_and_target("sheet.delete-entry",
                                Glib::Variant<Glib::ustring>::create(entry->id));
    menu->append_item(item);
    rowMenu_.set_menu_model(menu);
    double x = 0;
    double y = 0;
    row.translate_coordinates(list_, 0, 0, x, y);
    rowMenu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y),
                                            row.get_width(), row.get_height()));
    rowMenu_.popup();
}

void PasswordFillView::connectButtons() {
    saveButton_.signal_clicked().connect([this] { model_.save(); });
    cancelButton_.signal_clicked().connect([this] { close(); });
    insertUsernameButton_.signal_clicked().connect(
        [this] { insertAndClose(&CredentialFillModel::insertUsername); });
    insertPasswordButton_.signal_clicked().connect([this] { insertPassword(); });
}

// Rows are appended in the order of stored(), so position matches position. With 3 stored entries,
// index 3 or a detached row (-1) gives null.
const StoredCredential* PasswordFillView::entryOf(const Gtk::ListBoxRow& row) const {
    const int index = row.get_index();
    if (index < 0 || static_cast<std::size_t>(index) >= model_.stored().size()) return nullptr;
    return &model_.stored()[static_cast<std::size_t>(index)];
}

// After any field, button sensitivity is computed again, since it can depend on any of them.
void PasswordFillView::modelChanged(CredentialFillModel::Field field) {
    using Field = CredentialFillModel::Field;
    switch (field) {
        case Field::username:
            usernameField_->update(model_.username());
            break;
        case Field::password:
            passwordField_->update(model_.password());
            break;
        case Field::stored:
            showStored();
            break;
        case Field::selection:
            showSelection();
            break;
        case Field::saveStatus:
        case Field::keychainMessage:
        case Field::insertRefusal:
            showStatus();
            break;
    }
    refreshButtons();
}

// Only rows this view added (kept in rows_) are removed, then one row is built per stored entry.
// The check image is the last child of each row's box, which showSelection shows or hides. The
// section is hidden when no entries are stored.
void PasswordFillView::showStored() {
    for (auto* row : rows_) list_.remove(*row);
    rows_.clear();
    for (const auto& entry : model_.stored()) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->set_margin_start(8);
        line->set_margin_end(8);
        line->set_margin_top(4);
        line->set_margin_bottom(4);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto* account = Gtk::make_managed<Gtk::Label>(entry.account);
        account->set_xalign(0);
        account->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*account);
        auto* server = Gtk::make_managed<Gtk::Label>(entry.server);
        server->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(caption(*server));
        texts->set_hexpand(true);
        line->append(*texts);
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic");
        check->add_css_class("accent");
        line->append(*check);
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->set_child(*line);
        // Screen readers hear the account and the server together, for example "name, host".
        gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       (entry.account + ", " + entry.server).c_str(), -1);
        list_.append(*row);
        rows_.push_back(row);
    }
    savedSection_.set_visible(!rows_.empty());
    showSelection();
}

// Relies on rows_ matching stored() index for index, as showStored builds them. A row is picked
// when its entry's id equals selectedID.
void PasswordFillView::showSelection() {
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const bool picked = model_.selectedID() == model_.stored()[index].id;
        auto* line = dynamic_cast<Gtk::Box*>(rows_[index]->get_child());
        if (line && line->get_last_child()) line->get_last_child()->set_visible(picked);
        if (picked)
            rows_[index]->add_css_class(kPickedClass);
        else
            rows_[index]->remove_css_class(kPickedClass);
    }
}

// Each label shows only while its optional holds text; empty text with a value still shows the
// label.
void PasswordFillView::showStatus() {
    saveStatus_.set_text(model_.saveStatus().value_or(""));
    saveStatus_.set_visible(model_.saveStatus().has_value());
    keychainMessage_.set_text(model_.keychainMessage().value_or(""));
    keychainMessage_.set_visible(model_.keychainMessage().has_value());
    insertRefusal_.set_text(model_.insertRefusal().value_or(""));
    insertRefusal_.set_visible(model_.insertRefusal().has_value());
}

void PasswordFillView::refreshButtons() {
    saveButton_.set_sensitive(model_.canSave());
    insertUsernameButton_.set_sensitive(model_.canInsertUsername());
    insertPasswordButton_.set_sensitive(model_.canInsertPassword());
}

// Takes a pointer to a model member; the sheet closes only when that call reports success.
void PasswordFillView::insertAndClose(bool (CredentialFillModel::*insert)()) {
    if ((model_.*insert)()) close();
}

// Where the terminal does not show that it asks for the password, the user decides first.
void PasswordFillView::insertPassword() {
    using Insert = CredentialFillModel::Insert;
    // Three outcomes: typed closes the sheet, needsConfirmation asks the user first, and anything
    // else leaves the sheet open.
    const auto typed = model_.insertPassword();
    if (typed == Insert::typed) return close();
    if (typed != Insert::needsConfirmation) return;
    // The lifeline guard keeps the answer from running after the view is gone. The checks then
    // skip the answer if the sheet already closed, the first button was not chosen, or the
    // password was cleared meanwhile. Only then is insertion forced with true.
    AlertPresenter::present(this, Glib::RefPtr<Gtk::Application>(),
                            CredentialFillModel::passwordQuestion(),
                            lifeline_.guard([this](int button) {
                                if (closed_ || button != 0 || model_.password().empty()) return;
                                if (model_.insertPassword(true) == Insert::typed) close();
                            }),
                            AlertDefault::last);
}

// Every way of closing passes here: the password leaves the model and the field.
bool PasswordFillView::closing() {
    // A second call returns at once, so the model is closed and onClosed runs only once.
    if (closed_) return false;
    closed_ = true;
    model_.close();
    passwordField_->update("");
    // Asks the parent window's win.focus-terminal action to hand the keyboard back to the
    // terminal.
    if (auto* parent = get_transient_for())
        gtk_widget_activate_action(GTK_WIDGET(parent->gobj()), "win.focus-terminal", nullptr);
    if (onClosed_) onClosed_();
    return false;
}

}  // namespace quorvel
