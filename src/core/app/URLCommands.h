#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/AlertText.h"

namespace quorvel {

class ModelContext;
class SSHHost;

// A host named by a link: what would be saved and connected to.
struct LinkedHost {
    std::optional<std::string> user;  // present (maybe empty) when the link names one
    std::string host;
    std::int64_t port = 22;
    std::optional<std::string> label;  // the link's own name for the host
    // Why the link can't be used, when reading it showed that already.
    std::optional<std::string> problem;

    bool operator==(const LinkedHost&) const = default;
};

// What the link commands need of the running application. The toolkit layer implements it.
class URLCommandsDelegate {
  public:
    virtual ~URLCommandsDelegate() = default;
    // Brings the program to the front, taking the focus from other programs.
    virtual void bringToFront() = 0;
    // The main context of the shared store, opened on first use.
    virtual ModelContext& modelContext() = 0;
    // Every saved host in the store's order, less those whose deletion can still be undone.
    // Throws StoreError when the store can't be read.
    virtual std::vector<std::shared_ptr<SSHHost>> savedHosts() = 0;
    // Shows a modal alert; onAnswer runs at most once.
    virtual void ask(const AlertText& alert, AlertCompletion onAnswer) = 0;
    // Opens the host in a new tab.
    virtual void openTab(const std::shared_ptr<SSHHost>& host) = 0;
};

// Links that add a host and open it: quorvel://connect?to=… and ssh://[user@]host[:port].
// Main thread only; the functions keep no state of their own.
class URLCommands {
  public:
    // The schemes the program answers, lower case.
    static constexpr std::string_view kConnectScheme = "quorvel";
    static constexpr std::string_view kSSHScheme = "ssh";

    // Routes a link by its scheme (any letter case); other links are ignored, and one longer
    // than the bound is refused at once.
    static void route(std::string_view url, URLCommandsDelegate& delegate);
    static void handleConnectURL(std::string_view url, URLCommandsDelegate& delegate);
    static void openHostURL(std::string_view url, URLCommandsDelegate& delegate);
    static void confirmAndConnect(const LinkedHost& link, URLCommandsDelegate& delegate);

    // The readers behind the two handlers; absent for a link that is ignored.
    static std::optional<LinkedHost> readConnectURL(std::string_view url);
    static std::optional<LinkedHost> readHostURL(std::string_view url);
    // The URL's scheme in lower case, absent when it has none.
    static std::optional<std::string> scheme(std::string_view url);

    static bool findSavedHost(const SSHHost& saved, std::string_view host, std::int64_t port,
                              const std::optional<std::string>& user);

    // user@host (also for an empty user), then :port unless it is 22.
    static std::string destinationText(const LinkedHost& link);
    static AlertText confirmationAlert(const LinkedHost& link);
    // The alert for a link whose names are too long, whose user or host could reach ssh
    // as an option or split into several words, whose port ssh would refuse, or that carries
    // an ssh option or a broken name; absent when the link is usable.
    static std::optional<AlertText> refusalAlert(const LinkedHost& link);
    // The alert for a link refused for problem, without quoting the link.
    static AlertText unusableLinkAlert(const std::string& problem);
};

}  // namespace quorvel
