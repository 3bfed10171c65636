/*
 * Decides whether the shell integration may be typed into a tab and, if so, hands the typing step
 * to the caller's confirm. A prompt mark naming bash, zsh or fish settles it at once. Otherwise an
 * ssh tab asks its host for $SHELL over the tab's tool runner, then either confirms or raises an
 * alert telling why nothing was typed.
 */
#include "core/terminal/ShellIntegrationInstall.h"

#include "base/Task.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/ssh/HostToolRunner.h"
#include "core/store/SSHHost.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/ErrorDescription.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

constexpr auto kAskLimit = std::chrono::seconds(30);

// The question to the host, kept until its answer is back; one at a time per tab is enough.
struct Asking {
    Task task;
};

}  // namespace

bool ShellIntegrationInstall::knowsShell(std::string_view shell) {
    const auto slash = shell.rfind('/');
    // Only the last path component counts: "/usr/bin/zsh" is known, while "zsh5" and "-bash" are
    // not.
    const auto name = slash == std::string_view::npos ? shell : shell.substr(slash + 1);
    return name == "bash" || name == "zsh" || name == "fish";
}

AlertText ShellIntegrationInstall::refusal(const std::string& hostName, const std::string& shell,
                                           const std::optional<std::string>& failure) {
    // The refusal names the failed question first, then a host that named no shell, then a shell
    // outside bash, zsh and fish.
    if (failure)
        return {compose(_("Quorvel can\u2019t tell which shell \u201C%1\u201D runs"), {hostName}),
                compose(_("The shell integration is typed into the terminal only for bash, zsh "
                          "and fish, and asking the host for its login shell failed: %1. Nothing "
                          "was typed."),
                        {*failure}),
                {_("OK")}};
    if (shell.empty())
        return {compose(_("\u201C%1\u201D names no login shell"), {hostName}),
                _("The shell integration works in bash, zsh and fish, and the host did not say "
                  "which shell it logs in with. Nothing was typed."),
                {_("OK")}};
    return {compose(_("The shell integration doesn\u2019t work in %1"), {visibleLineText(shell)}),
            compose(_("The shell integration works in bash, zsh and fish; the login shell on "
                      "\u201C%1\u201D is %2, which would not run it. Nothing was typed."),
                    {hostName, visibleLineText(shell)}),
            {_("OK")}};
}

void ShellIntegrationInstall::start(const std::shared_ptr<TerminalSession>& session,
                                    Confirm confirm) {
    std::weak_ptr<TerminalSession> weak = session;
    // This closure and refuse both hold the tab weakly, so a tab closed while the host is asked
    // gets neither typing nor an alert.
    auto install = [weak] {
        if (auto tab = weak.lock()) ShellIntegration::typeInstall(*tab);
    };
    // A marked prompt names the shell that reads the line.
    if (const auto& mark = session->shellPrompt(); mark && knowsShell(mark->shell))
        return confirm(std::move(install));
    const auto host = session->kind().host();
    // A local tab whose prompt mark names no known shell stops here, without an alert.
    if (!host) return;
    const auto hostName = visibleLineText(host->name());
    auto runner = session->toolRunner();
    // start returns before the answer comes. Meanwhile the task stays referenced through the
    // copies of asking held by both callbacks.
    auto asking = std::make_shared<Asking>();
    const auto refuse = [weak, hostName](const std::string& shell,
                                         const std::optional<std::string>& failure) {
        if (auto tab = weak.lock())
            tab->signal_alert_requested().emit(refusal(hostName, shell, failure), [](int) {});
    };
    // The run holds the question until it answers; the answer lets go of it.
    asking->task = runner->runAsync(
        "printf '%s\\n' \"${SHELL-}\"", std::nullopt, kAskLimit,
        [asking, refuse, confirm = std::move(confirm),
         install = std::move(install)](CommandOutcome outcome) mutable {
            asking->task.release();
            if (outcome.timedOut || outcome.status != 0) {
                // The failure text is the timeout if there was one, else the host's standard
                // error, else the exit status, e.g. "status 1".
                refuse({}, outcome.timedOut ? _("the host did not answer")
                           : outcome.standardError.empty()
                               ? compose(_("status %1"), {std::to_string(outcome.status)})
                               : outcome.standardError);
                return;
            }
            // ${SHELL-} expands to nothing when SHELL is unset, so the trimmed output is then
            // empty and the refusal says no shell was named. Trimming also drops printf's line
            // break.
            const std::string shell(trimmedText(outcome.standardOutput, Utf8Text::isWhiteSpace));
            if (!knowsShell(shell)) return refuse(shell, std::nullopt);
            // install runs only if confirm calls it; nothing here types by itself.
            confirm(std::move(install));
        },
        [asking, refuse](std::exception_ptr error) {
            asking->task.release();
            // A run that throws is refused with the error's description, like a failed one.
            refuse({}, errorDescription(error));
        });
}

}  // namespace quorvel
