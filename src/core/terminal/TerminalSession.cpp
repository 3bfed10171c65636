#include "core/terminal/TerminalSession.h"

#include <glib.h>
#include <glibmm/main.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/DirectoryReportHost.h"
#include "core/terminal/TypedCommandCheck.h"
#include "core/terminal/TypedPathQuoting.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"
#include "platform/LocalSystem.h"

namespace quorvel {

namespace {

constexpr double kMinimumStartWidth = 80.0;
constexpr std::chrono::milliseconds kDirectoryPollInterval{1000};
constexpr const char* kSSHProgram = "/usr/bin/ssh";
constexpr const char* kEmDash = " \u2014 ";
constexpr const char* kMiddleDot = " \u00B7 ";
// What a host calls itself, as its shell's $HOSTNAME (bash) and $HOST (zsh) do.
constexpr const char* kHostNameCommand = "hostname 2>/dev/null || uname -n";
constexpr std::chrono::seconds kHostNameLimit{20};
// Asked again after a failure at a later report, this often per connection at most.
constexpr int kMostHostNameQueries = 3;

std::string newSessionID() {
    gchar* uuid = g_uuid_string_random();
    std::string text(uuid);
    g_free(uuid);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_toupper(c)); });
    return text;
}

std::string lastPathComponent(const std::string& path) {
    gchar* base = g_path_get_basename(path.c_str());
    std::string name(base);
    g_free(base);
    return name;
}

// An ssh title such as "user@host: ~/src" names the remote directory after its first ": ".
std::optional<std::string> directoryFromTitle(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    auto separator = title->find(": ");
    if (separator == std::string::npos) return std::nullopt;
    std::string rest =
        std::string(trimmedText(std::string_view(*title).substr(separator + 2), Utf8Text::isBlank));
    if (rest.empty() || (rest.front() != '/' && rest.front() != '~')) return std::nullopt;
    return rest;
}

// A file URI's path runs to the end of the report: the shell prints the folder unescaped but
// for "%" and control characters, so a "#" or "?" in a folder's name belongs to the path,
// not to a fragment or query.
std::optional<std::string> rawPathOfFileURI(const std::string& text) {
    constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size() ||
        g_ascii_strncasecmp(text.c_str(), kScheme.data(), kScheme.size()) != 0)
        return std::nullopt;
    const auto slash = text.find('/', kScheme.size());
    if (slash == std::string::npos) return std::string();
    return text.substr(slash);
}

// The path of a reported directory URI, percent-decoded; absent when the text is no URI,
// its path is empty, or the decoded path is not text.
std::optional<std::string> pathOfDirectoryURI(const std::string& text) {
    auto encoded = rawPathOfFileURI(text);
    if (!encoded) {
        GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
        if (!uri) return std::nullopt;
        encoded = g_uri_get_path(uri);
        g_uri_unref(uri);
    }
    gchar* decoded = g_uri_unescape_string(encoded->c_str(), nullptr);
    std::optional<std::string> path;
    if (decoded && *decoded && g_utf8_validate(decoded, -1, nullptr)) path = decoded;
    g_free(decoded);
    return path;
}

std::vector<std::string> localMachineNames() {
    const std::string name = LocalSystem::hostName();
    return {"localhost", name, name.substr(0, name.find('.'))};
}

std::string exitMessageFor(std::optional<std::int32_t> waitStatus) {
    if (!waitStatus) return _("Session ended.");
    const std::int32_t status = *waitStatus;
    if ((status & 0x7F) != 0)
        return compose(_("Session terminated by signal %1."), {std::to_string(status & 0x7F)});
    const std::int32_t code = (status >> 8) & 0xFF;
    if (code == 0) return _("Session ended.");
    return compose(_("Session ended with exit code %1."), {std::to_string(code)});
}

template <class T>
bool assign(std::optional<T>& field, std::optional<T> value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

std::shared_ptr<TerminalSession> TerminalSession::create(std::shared_ptr<SSHHost> host,
                                                         const TerminalEngineFactory& makeView,
                                                         NameResolver resolver) {
    std::shared_ptr<TerminalSession> session(
        new TerminalSession(std::move(host), std::move(resolver)));
    session->attachView(makeView);
    session->watchHost();
    return session;
}

TerminalSession::TerminalSession(std::shared_ptr<SSHHost> host, NameResolver resolver)
    : id_(newSessionID()),
      kind_(host ? SessionKind::ssh(std::move(host)) : SessionKind::local()),
      resolver_(std::move(resolver)),
      startTimer_([](sigc::slot<bool()> action, std::chrono::milliseconds interval) {
          // Millisecond timeouts run on the monotonic clock, without the seconds batching.
          return Glib::signal_timeout().connect(std::move(action),
                                                static_cast<unsigned>(interval.count()));
      }) {
    if (kind_.isSSH()) muxSocketPath_ = ConnectionSharing::muxSocketPath(id_);
    reportHost_ = std::make_unique<DirectoryReportHost>(
        kind_.isSSH() ? std::vector<std::string>{} : localMachineNames(), kind_.isSSH());
    if (kind_.isSSH()) reportHost_->setKnownNames(hostMachineNames());
}

std::vector<std::string> TerminalSession::hostMachineNames() const {
    return {kind_.host()->hostname(), resolvedFQDN_.value_or("")};
}

TerminalSession::~TerminalSession() = default;

void TerminalSession::attachView(const TerminalEngineFactory& makeView) {
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    terminalView_ = makeView([weak](const std::vector<std::string>& paths) {
        if (auto session = weak.lock()) session->handleFileDrop(paths);
    });
    terminalView_->setEventHandler(weak);
}

void TerminalSession::watchHost() {
    if (!kind_.isSSH()) return;
    hostChanged_ = kind_.host()->signal_changed().connect([this](SSHHost::Property property) {
        using P = SSHHost::Property;
        if (property == P::name || property == P::hostname || property == P::username ||
            property == P::port)
            titleChanged_.emit();
    });
}

// ---- lifecycle ----

bool TerminalSession::layoutAllowsStart() const {
    return startingPlaced_ || (viewInWindow_ && viewWidth_ > kMinimumStartWidth);
}

void TerminalSession::viewLayoutChanged(bool inWindow, double width) {
    viewInWindow_ = inWindow;
    viewWidth_ = width;
    if (startRequested_) start();
}

void TerminalSession::start() {
    if (started_ || closed_) return;
    // Until the view is in a window with a real size the child would start on a tiny pty;
    // the request waits for the layout instead of giving up after a number of tries.
    startRequested_ = true;
    if (!layoutAllowsStart()) return;
    startRequested_ = false;
    started_ = true;
    setExitMessage(std::nullopt);
    focusRequested_.emit();
    changeShellLine([](ShellPromptTracker& prompt) { prompt.reset(); });
    if (kind_.isSSH())
        launchSSH();
    else
        launchLocal();
}

void TerminalSession::startPlaced() {
    startingPlaced_ = true;
    start();
    startingPlaced_ = false;
}

void TerminalSession::restart() {
    if (!exitMessage_ || closed_) return;
    started_ = false;
    start();
}

void TerminalSession::close() {
    stopFollowing();
    endConnection();
}

void TerminalSession::stopFollowing() {
    if (closed_) return;
    closed_ = true;
    startRequested_ = false;
    cwdTimer_.disconnect();
    hostNaming_.cancel();
}

void TerminalSession::endConnection() {
    if (connectionEnded_) return;
    connectionEnded_ = true;
    terminalView_->endChild();
    if (muxSocketPath_)
        ConnectionSharing::endMasterInBackground(*muxSocketPath_,
                                                 SSHArguments::destination(*kind_.host()));
}

std::vector<std::string> TerminalSession::childEnvironment() const {
    auto environment = TerminalEngineView::defaultChildEnvironment();
    environment.push_back("TERM_PROGRAM=Quorvel");
    if (auto agentSocket = TerminalEngineView::programEnvironment("SSH_AUTH_SOCK"))
        environment.push_back("SSH_AUTH_SOCK=" + *agentSocket);
    return environment;
}

void TerminalSession::launchLocal() {
    const std::string shell = LocalSystem::loginShell();
    // A leading "-" in argv[0] makes the shell a login shell.
    std::string argv0 = "-";
    argv0 += lastPathComponent(shell);
    terminalView_->launchChild(shell, {}, childEnvironment(), argv0, LocalSystem::homeDirectory());
    ensureCwdTimer();
}

void TerminalSession::ensureCwdTimer() {
    if (cwdTimer_.connected()) return;
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    cwdTimer_ = startTimer(
        [weak] {
            auto session = weak.lock();
            if (!session) return false;
            session->pollLocalDirectory();
            return true;
        },
        kDirectoryPollInterval);
}

void TerminalSession::pollLocalDirectory() {
    auto pid = terminalView_->childProcessID();
    if (!pid) return;
    auto directory = LocalSystem::workingDirectoryOfProcess(*pid);
    if (!directory) return;
    // Beside a reported folder the poll is no news: it would tell of a cd before the shell's
    // report of it, and the browser would take the old report for the shell moving back.
    if (assign(polledLocalCwd_, std::move(directory)) && !reportedCwd_)
        currentDirectoryChanged_.emit();
}

void TerminalSession::launchSSH() {
    SSHHost& host = *kind_.host();
    host.setLastUsedAt(currentTimestamp());
    reportHost_->forget();
    reportHost_->setKnownNames(hostMachineNames());
    hostNaming_.cancel();
    hostNameQueries_ = 0;
    unconfirmedReport_.reset();
    startResolution();
    std::vector<std::string> arguments;
    // The folder is checked again: a restart may come long after the path was handed out.
    if (const auto socket = ConnectionSharing::checkedSocketPath(muxSocketPath_)) {
        // A socket left by a crashed master would make ssh refuse to listen.
        ::unlink(socket->c_str());
        arguments = ConnectionSharing::sshMasterOptions(*socket);
    }
    auto hostArguments = SSHArguments::forHost(host);
    arguments.insert(arguments.end(), hostArguments.begin(), hostArguments.end());
    terminalView_->launchChild(kSSHProgram, arguments, childEnvironment(), std::nullopt,
                               std::nullopt);
}

void TerminalSession::startResolution() {
    if (resolutionStarted_) return;
    resolutionStarted_ = true;
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    resolution_ = resolver_(kind_.host()->hostname(), [weak](HostResolver::Resolution result) {
        auto session = weak.lock();
        if (!session) return;
        bool changed = assign(session->resolvedFQDN_, std::move(result.canonical));
        changed = assign(session->resolvedIP_, std::move(result.ip)) || changed;
        if (changed) session->titleChanged_.emit();
        session->reportHost_->setKnownNames(session->hostMachineNames());
    });
}

// ---- engine events ----

void TerminalSession::terminalResized(int, int) {}

void TerminalSession::terminalTitleChanged(const std::string& title) {
    if (!assign(dynamicTitle_, std::optional<std::string>(title))) return;
    titleChanged_.emit();
    if (kind_.isSSH()) currentDirectoryChanged_.emit();
}

void TerminalSession::terminalDirectoryChanged(const std::optional<std::string>& directory) {
    if (!directory) {
        unconfirmedReport_.reset();
        return followDirectoryReport(std::nullopt);
    }
    using Verdict = DirectoryReportHost::Verdict;
    switch (reportHost_->judge(DirectoryReportHost::hostOf(*directory))) {
        case Verdict::own:
            unconfirmedReport_.reset();
            followDirectoryReport(directory);
            break;
        case Verdict::other:
            // A folder of another machine is none of this tab's: the browser keeps the one it
            // has.
            break;
        case Verdict::unconfirmed:
            unconfirmedReport_ = directory;
            askHostName();
            break;
    }
}

void TerminalSession::followDirectoryReport(const std::optional<std::string>& directory) {
    std::optional<std::string> value;
    if (directory) value = pathOfDirectoryURI(*directory).value_or(*directory);
    if (assign(reportedCwd_, std::move(value))) currentDirectoryChanged_.emit();
}

void TerminalSession::askHostName() {
    if (hostNaming_.isActive() || hostNameQueries_ >= kMostHostNameQueries) return;
    ++hostNameQueries_;
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    auto onNames = [weak](std::vector<std::string> names) {
        if (auto session = weak.lock()) session->hostNamed(std::move(names));
    };
    hostNaming_ =
        hostNameQuery_ ? hostNameQuery_(std::move(onNames)) : runHostNameQuery(std::move(onNames));
}

void TerminalSession::hostNamed(std::vector<std::string> names) {
    hostNaming_.release();
    auto report = std::exchange(unconfirmedReport_, std::nullopt);
    // Not asked: a later report asks again.
    if (names.empty()) return;
    reportHost_->setOwnNames(std::move(names));
    if (report) terminalDirectoryChanged(*report);
}

Task TerminalSession::runHostNameQuery(
    std::function<void(std::vector<std::string>)> onNames) const {
    return toolRunner()->runAsync(
        kHostNameCommand, std::nullopt, kHostNameLimit,
        [onNames](CommandOutcome outcome) {
            const auto line = outcome.standardOutput.substr(0, outcome.standardOutput.find('\n'));
            const std::string name(trimmedText(line, Utf8Text::isWhiteSpace));
            if (outcome.status != 0 || name.empty()) return onNames({});
            onNames({name});
        },
        [onNames](std::exception_ptr) { onNames({}); });
}

void TerminalSession::terminalProcessEnded(std::optional<std::int32_t> waitStatus) {
    changeShellLine([](ShellPromptTracker& prompt) { prompt.reset(); });
    setExitMessage(exitMessageFor(waitStatus));
}

void TerminalSession::terminalInputSent(std::string_view bytes, bool lineBuffered) {
    changeShellLine([&](ShellPromptTracker& prompt) { prompt.inputSent(bytes, lineBuffered); });
}

void TerminalSession::terminalFirstOutput() {
    if (std::exchange(shownOutput_, true)) return;
    firstOutput_.emit();
}

void TerminalSession::terminalCurrentFileChanged(const std::optional<std::string>& uri) {
    const auto mark = uri ? ShellPromptMark::parse(*uri) : std::nullopt;
    if (!mark) return;
    changeShellLine([&](ShellPromptTracker& prompt) { prompt.marked(*mark); });
    // The terminal passes on no report equal to the last, so a command that left the folder
    // and came back (cd .. && cd it) goes unreported: each prompt stands for the shell
    // reporting its folder again (the shell integration reports it just before), which a
    // browser whose listing of it failed takes as the cue to try once more.
    if (mark->kind == ShellPromptMark::Kind::prompt && reportedCwd_)
        currentDirectoryChanged_.emit();
}

// Observers hear of the line once a change is complete, not of the steps inside it (the
// program's own typing passes through terminalInputSent).
template <class Change>
void TerminalSession::changeShellLine(Change change) {
    if (changingShellLine_) return change(prompt_);
    const auto before = prompt_.line();
    changingShellLine_ = true;
    change(prompt_);
    changingShellLine_ = false;
    if (prompt_.line() != before) shellLineChanged_.emit();
}

bool TerminalSession::runCommandAtPrompt(std::string_view command) {
    if (prompt_.line() != ShellPromptTracker::Line::freshPrompt) return false;
    // Only what this shell reads as one whole command, as it stands: anything else would run
    // differently, or wait for more and take what the user types next.
    if (TypedCommandCheck::problem(command, *prompt_.lastPrompt())) return false;
    changeShellLine([&](ShellPromptTracker& prompt) {
        // As a paste: a line editor that asked for pastes in one piece inserts it as it
        // stands, whatever its keys are bound to; Return then runs it.
        terminalView_->pasteText(command);
        terminalView_->typeText("\r");
        prompt.programTypedCommand();
    });
    return true;
}

TypedPathQuoting::Reader TerminalSession::typedPathReader() const {
    if (const auto& mark = prompt_.lastPrompt()) return TypedPathQuoting::readerOf(mark->shell);
    if (kind_.isLocal()) return TypedPathQuoting::readerOf(LocalSystem::loginShell());
    return TypedPathQuoting::Reader::plain;
}

bool TerminalSession::terminalHostPathsDropped(const HostPathsDrop& drop) {
    const auto& host = kind_.host();
    if (!host || drop.paths.empty()) return false;
    if (drop.destination != SSHArguments::destination(*host) || drop.port != host->port())
        return false;
    const auto typed = TypedPathQuoting::typedText(drop.paths, typedPathReader());
    if (!typed) return false;
    terminalView_->typeText(*typed);
    focusRequested_.emit();
    return true;
}

void TerminalSession::setExitMessage(std::optional<std::string> message) {
    if (assign(exitMessage_, std::move(message))) exitMessageChanged_.emit();
}

void TerminalSession::setUploadStatus(std::optional<std::string> status) {
    if (assign(uploadStatus_, std::move(status))) uploadStatusChanged_.emit();
}

// ---- texts ----

std::string TerminalSession::shortName() const {
    return kind_.isSSH() ? kind_.host()->name() : "Local";
}

std::string TerminalSession::endpointLabel() const {
    return kind_.isSSH() ? SSHArguments::endpointLabel(*kind_.host()) : "";
}

// A local shell's own title is the window's, as in GNOME's terminals; before it sets one the
// window names this computer. A host's title keeps the saved host's name in front, so that a
// title the host sets cannot pass for another machine's.
std::string TerminalSession::displayTitle() const {
    const bool ownTitle = dynamicTitle_ && !dynamicTitle_->empty();
    if (kind_.isLocal() && ownTitle) return *dynamicTitle_;
    std::string title;
    if (kind_.isSSH()) {
        const SSHHost& host = *kind_.host();
        title = host.name() + kEmDash + endpointLabel();
        std::vector<std::string> extras;
        if (resolvedFQDN_ &&
            TextRules::lowercased(*resolvedFQDN_) != TextRules::lowercased(host.hostname()))
            extras.push_back(*resolvedFQDN_);
        if (resolvedIP_ && *resolvedIP_ != host.hostname()) extras.push_back(*resolvedIP_);
        for (const auto& extra : extras) title += kMiddleDot + extra;
    } else {
        // Translators: %1 is this computer's name.
        title = compose(_("Local \u2014 %1"), {LocalSystem::hostName()});
    }
    if (ownTitle) title += kEmDash + *dynamicTitle_;
    return title;
}

std::optional<std::string> TerminalSession::currentDirectory() const {
    if (reportedCwd_) return reportedCwd_;
    if (kind_.isLocal()) return polledLocalCwd_;
    return directoryFromTitle(dynamicTitle_);
}

// ---- services ----

std::unique_ptr<HostToolRunner> TerminalSession::toolRunner() const {
    if (!kind_.isSSH()) return std::make_unique<LocalToolRunner>();
    const SSHHost& host = *kind_.host();
    return std::make_unique<RemoteToolRunner>(SSHArguments::destination(host), host.port(),
                                              ConnectionSharing::sshHelperOptions(muxSocketPath_));
}

std::string TerminalSession::sessionDescription() const {
    if (kind_.isSSH()) {
        const SSHHost& host = *kind_.host();
        return "SSH session to '" + host.name() + "' (" + SSHArguments::destination(host) +
               "); remote OS only known from output";
    }
    return "local " + LocalSystem::operatingSystemName() + ", shell " +
           lastPathComponent(LocalSystem::loginShell());
}

std::optional<std::string> TerminalSession::recentOutput(std::size_t characterCount) const {
    const std::string text = terminalView_->screenText();
    if (text.empty()) return std::nullopt;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    return TextRules::lastGraphemeClusters(text, characterCount);
}

// ---- dropped files ----

void TerminalSession::handleFileDrop(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    filesDropped_.emit(paths);
}

}  // namespace quorvel
