/*
 * Keeps a tab's known names and its machine's answered names in lower case, pulls the host out of
 * a directory report's URI, and judges that host against both lists. Until the machine answers, an
 * ssh tab's unmatched host stays unconfirmed.
 */
#include "core/terminal/DirectoryReportHost.h"

#include <glib.h>

#include <algorithm>

#include "core/util/TextRules.h"

namespace quorvel {

namespace {

std::vector<std::string> lowercasedNames(std::vector<std::string> names) {
    std::vector<std::string> kept;
    // Empty names are dropped; judge handles an empty host on its own.
    for (auto& name : names)
        if (!name.empty()) kept.push_back(TextRules::lowercased(name));
    return kept;
}

}  // namespace

DirectoryReportHost::DirectoryReportHost(std::vector<std::string> knownNames, bool asksHost)
    : known_(lowercasedNames(std::move(knownNames))), asksHost_(asksHost) {}

void DirectoryReportHost::setKnownNames(std::vector<std::string> names) {
    known_ = lowercasedNames(std::move(names));
}

void DirectoryReportHost::setOwnNames(std::vector<std::string> names) {
    own_ = lowercasedNames(std::move(names));
}

std::string DirectoryReportHost::hostOf(const std::string& report) {
    constexpr std::string_view kScheme = "file://";
    if (report.size() >= kScheme.size() &&
        g_ascii_strncasecmp(report.c_str(), kScheme.data(), kScheme.size()) == 0) {
        const auto slash = report.find('/', kScheme.size());
        const std::string raw = report.substr(kScheme.size(), slash - kScheme.size());
        gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
        // A name that does not decode is no name of ours.
        std::string host = decoded ? decoded : raw + "%";
        g_free(decoded);
        return host;
    }
    GUri* uri = g_uri_parse(report.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    const char* host = g_uri_get_host(uri);
    std::string named = host ? host : "";
    g_uri_unref(uri);
    return named;
}

DirectoryReportHost::Verdict DirectoryReportHost::judge(const std::string& host) const {
    if (host.empty()) return Verdict::own;
    const std::string name = TextRules::lowercased(host);
    const auto named = [&name](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (named(known_)) return Verdict::own;
    if (own_) return named(*own_) ? Verdict::own : Verdict::other;
    return asksHost_ ? Verdict::unconfirmed : Verdict::other;
}

}  // namespace quorvel
