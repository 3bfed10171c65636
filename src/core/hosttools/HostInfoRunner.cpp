/*
 * Runs the host-status shell script, either locally through /bin/sh or on the session's host over
 * ssh, and turns the result into a HostInfo. commandLine builds the program and arguments. run
 * picks the time limit, runs the command through RemoteToolRunner or HostToolRunner under the
 * output cap, and passes the result to interpret. interpret parses standard output only when the
 * process exited with 0 and its output holds the end marker as a whole line. In every other case
 * it throws a ListingError carrying the trimmed standard error or a fallback message.
 */
#include "core/hosttools/HostInfoRunner.h"

#include <glib.h>

#include <algorithm>

#include "HostScripts.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/Base64.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

std::string validUtf8OrEmpty(const std::string& bytes) {
    // Invalid UTF-8 discards the whole text, so standard error with one bad byte counts as empty
    // and the fallback messages apply.
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) ? bytes : "";
}

// The script's last line; output without it was cut short (the connection dropped, or the
// host could not decode the script) and would otherwise read as a host with no figures.
bool endsProperly(const std::string& output) {
    constexpr std::string_view kEnd = "===END===";
    // Every occurrence is checked because the marker text may also appear inside a line.
    for (std::size_t at = output.find(kEnd); at != std::string::npos;
         at = output.find(kEnd, at + 1)) {
        const std::size_t after = at + kEnd.size();
        // The marker counts only as a whole line: "x===END===" does not, while "...\n===END===\n"
        // does.
        if ((at == 0 || output[at - 1] == '\n') &&
            (after == output.size() || output[after] == '\n'))
            return true;
    }
    return false;
}

std::string trimmedError(const ProcessRunner::Result& result) {
    return std::string(trimmedText(validUtf8OrEmpty(result.standardError), Utf8Text::isWhiteSpace));
}

}  // namespace

const std::string& HostInfoRunner::script() {
    // Built once on first use; later calls return the same string.
    static const std::string text(hostscripts::kHostInfo);
    return text;
}

HostInfoRunner::CommandLine HostInfoRunner::commandLine(bool quick) const {
    const std::string mode = quick ? "quick" : "full";
    // Locally the script is the -c text, "hostinfo" becomes its $0 and the mode its $1.
    if (!remote) return {"/bin/sh", {"-c", script(), "hostinfo", mode}};
    CommandLine line{"/usr/bin/ssh", remote->extraSSHArguments};
    // "--" before the destination, as everywhere, so that it is never read as an option.
    auto target = SSHArguments::forDestination(remote->destination, remote->port);
    line.arguments.insert(line.arguments.end(), target.begin(), target.end());
    // Remotely the script travels Base64-encoded inside one command line; the Base64 alphabet has
    // no characters special to the shell. It is decoded into sh's standard input, with the mode as
    // its first positional argument.
    line.arguments.push_back("echo " + Base64::encoded(script()) + " | base64 -d | sh -s -- " +
                             mode);
    return line;
}

HostInfo HostInfoRunner::run(bool quick, const CancellationToken& token) const {
    // Remote runs use timeLimit as set; local runs get at least kLocalTimeLimit, so the default 30
    // s becomes 180 s.
    const auto limit =
        remote ? timeLimit : std::max<std::chrono::milliseconds>(timeLimit, kLocalTimeLimit);
    std::optional<ProcessRunner::Result> result;
    if (remote) {
        const CommandLine line = commandLine(quick);
        // Only the remote command string of the built line is used; the runner receives the
        // destination, port and extra arguments separately.
        result = RemoteToolRunner(remote->destination, remote->port, remote->extraSSHArguments)
                     .runCapped(line.arguments.back(), limit, kOutputLimit, token);
    } else {
        // The local command runs under the inner token that withTimeout hands in, so the timeout
        // can stop it.
        result = HostToolRunner::withTimeout(limit, token, [&](const CancellationToken& inner) {
            const CommandLine line = commandLine(quick);
            return ProcessRunner::run(line.path, line.arguments, inner, std::nullopt,
                                      ProcessRunner::Group::ended, kOutputLimit);
        });
    }
    // An empty result is reported as no answer within the limit that was actually used.
    if (!result) throw ListingError::noAnswerWithin(limit);
    return interpret(*result);
}

HostInfo HostInfoRunner::interpret(const ProcessRunner::Result& result) {
    std::string message = trimmedError(result);
    // Example: status 0 with the marker parses; status 0 without it uses standard error or
    // kIncompleteOutput; status 127 with empty standard error reads "exited with status 127".
    if (result.status == 0) {
        if (endsProperly(result.standardOutput))
            return HostInfo::parse(validUtf8OrEmpty(result.standardOutput));
        if (message.empty()) message = _(kIncompleteOutput);
    } else if (message.empty()) {
        message = compose(_("host info collection exited with status %1"),
                          {std::to_string(result.status)});
    }
    throw ListingError(message);
}

HostInfoRunner HostInfoRunner::of(const TerminalSession& session) {
    // A session that is not SSH gets a runner with no remote part, which runs on this computer.
    if (!session.kind().isSSH()) return {};
    const SSHHost& host = *session.kind().host();
    // The helper options come from the session's shared-connection socket, so the run goes over
    // the tab's own connection.
    return {Remote{SSHArguments::destination(host), host.port(),
                   ConnectionSharing::sshHelperOptions(session.muxSocketPath())}};
}

}  // namespace quorvel
