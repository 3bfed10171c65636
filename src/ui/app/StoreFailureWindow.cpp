/*
 * Builds the store-failure window from its UI template, puts the failure's heading and body on the
 * template's status page, and closes the window from its Quit button.
 */
#include "ui/app/StoreFailureWindow.h"

#include <adwaita.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>

#include "ui/common/UiTemplate.h"

namespace quorvel {

std::unique_ptr<StoreFailureWindow> StoreFailureWindow::create(const StoreOpenFailure& failure) {
    return UiTemplate::create<StoreFailureWindow>("app/StoreFailureWindow.ui", failure);
}

StoreFailureWindow::StoreFailureWindow(BaseObjectType* window,
                                       const Glib::RefPtr<Gtk::Builder>& builder,
                                       const StoreOpenFailure& failure)
    : Gtk::Window(window) {
    auto* status = ADW_STATUS_PAGE(UiTemplate::object(builder, "status", ADW_TYPE_STATUS_PAGE));
    adw_status_page_set_title(status, failure.heading.c_str());
    // The description is markup; the reason and the path are text.
    adw_status_page_set_description(status, Glib::Markup::escape_text(failure.body).c_str());
    UiTemplate::widget<Gtk::Button>(builder, "quit").signal_clicked().connect([this] { close(); });
}

}  // namespace quorvel
