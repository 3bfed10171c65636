/*
 * Finds the default application GIO associates with a content type, falling back to plain text's,
 * and either names it or launches it on a file.
 */
#include "core/files/EditorLauncher.h"

#include <giomm/appinfo.h>
#include <giomm/file.h>
#include <giomm/init.h>

namespace quorvel {

namespace {

Glib::RefPtr<Gio::AppInfo> defaultApplication(const std::string& contentType) {
    // Makes sure GIO is set up before any lookup.
    Gio::init();
    for (const auto& type : {contentType, std::string("text/plain")}) {
        // False asks for an application that can open local files, not only URIs.
        if (auto app = Gio::AppInfo::get_default_for_type(type, false)) return app;
    }
    return {};
}

}  // namespace

std::optional<std::string> GioEditorLauncher::editorFor(const std::string& contentType) const {
    const auto app = defaultApplication(contentType);
    if (!app) return std::nullopt;
    return app->get_display_name();
}

bool GioEditorLauncher::open(const std::filesystem::path& file,
                             const std::string& contentType) const {
    const auto app = defaultApplication(contentType);
    if (!app) return false;
    try {
        // A failed launch may throw Glib::Error instead of returning false; both become false.
        return app->launch(Gio::File::create_for_path(file.string()));
    } catch (const Glib::Error&) {
        return false;
    }
}

}  // namespace quorvel
