/*
 * Maps each wait reason's kind to the two things the approval sheet needs: whether what it reads
 * counts as secret, and one translated sentence for the user. readsSecret groups ten kinds through
 * a fall-through switch. text fills %1 and %2 with compose from subject and, for two kinds, from
 * rule or contents. secretName and secretContents dereference those optionals, so such reasons
 * must come from the factories that set them.
 */
#include "core/assistant/agent/WaitReason.h"

#include "base/Translation.h"
#include "core/assistant/agent/NameLookup.h"
#include "core/util/UserLocale.h"

namespace quorvel {

// True for the ten kinds from secretName through lookUpUnsure, the header's secret group. Every
// mode, terminal and read-only kind falls to default and returns false, so only the secret group
// is approved once and never remembered.
bool WaitReason::readsSecret() const {
    switch (kind) {
        case Kind::secretName:
        case Kind::secretTree:
        case Kind::secretContents:
        case Kind::environment:
        case Kind::storedSecret:
        case Kind::computedName:
        case Kind::namesFromInput:
        case Kind::unknownFolder:
        case Kind::tooManyFiles:
        case Kind::lookUpUnsure:
            return true;
        default:
            return false;
    }
}

// Every enumerator has a case that returns, so the empty string after the switch is reached only
// by a value outside the enum.
std::string WaitReason::text() const {
    switch (kind) {
        case Kind::everyTime:
            return _("This conversation asks before every action.");
        case Kind::typedIntoTerminal:
            return _("Typing into your terminal always waits for your answer.");
        case Kind::writesAFile:
            return _("Writing a file waits for your answer unless everything runs unasked.");
        case Kind::catastrophic:
            return _("This command can destroy data or take the host down.");
        // Needs rule to be set, as secretName() does. The rule's own wording from
        // secretpolicy::shown is translated before it fills %2.
        case Kind::secretName:
            // Translators: %1 is a file name, %2 where it lies, such as "a private key" or "in
            // the folder of SSH keys".
            return compose(_("It reads %1, which is %2."),
                           {subject, _(secretpolicy::shown(*rule))});
        case Kind::secretTree:
            return compose(_("It reads everything under %1, where private keys or credentials "
                             "lie."),
                           {subject});
        case Kind::secretContents:
            // An empty subject means no file name is known, so the sentence names only the kind of
            // material SecretScan found; contents must be set in both branches.
            if (subject.empty())
                return compose(_("What a file it reads holds looks like secret material: %1."),
                               {_(SecretScan::userName(*contents))});
            return compose(_("What %1 holds looks like secret material: %2."),
                           {subject, _(SecretScan::userName(*contents))});
        case Kind::environment:
            // Without a subject, the sentence speaks of the command itself rather than a named
            // word or program.
            if (subject.empty())
                return _(
                    "It shows values from the environment, where tokens and passwords "
                    "are passed.");
            return compose(_("%1 shows values from the environment, where tokens and passwords "
                             "are passed."),
                           {subject});
        case Kind::storedSecret:
            return compose(_("%1 prints a secret that it keeps in its store."), {subject});
        case Kind::computedName:
            return compose(_("It reads %1, a name worked out only when the command runs."),
                           {subject});
        case Kind::namesFromInput:
            return compose(_("%1 reads files named in its input or in a file, known only when "
                             "it runs."),
                           {subject});
        case Kind::unknownFolder:
            return compose(_("It reads %1, a relative name, and the tab\u2019s shell reported no "
                             "folder."),
                           {subject});
        case Kind::tooManyFiles:
            // The number shown is the look-up's own limit, NameLookup::kMostFiles, formatted for
            // the user's locale; subject is not used here.
            return compose(_("It reads more than %1 files, more than are judged before a run."),
                           {localNumber(static_cast<std::int64_t>(NameLookup::kMostFiles))});
        case Kind::lookUpUnsure:
            return _(
                "The host could not tell where a name it reads leads or what the file "
                "holds.");
        case Kind::notReadOnly:
            // subject here is the command segment that the rules could not vouch for.
            return compose(_("The rules cannot tell that %1 only reads."), {subject});
        case Kind::hiddenText:
            return _("It holds text that the shell works out only when it runs, such as $(…).");
        case Kind::controlCharacters:
            return _(
                "It spans several lines or holds control characters, which the rules do "
                "not read.");
        case Kind::evalOrExec:
            return _("It uses eval or exec, which the rules do not follow.");
        case Kind::quotedOperator:
            return _(
                "It has a ;, & or | inside quotes, where the rules end a command all the "
                "same.");
        case Kind::writesOutput:
            return _("It writes its output to a file.");
        case Kind::background:
            return _("It puts a command in the background, where it would outlive the run.");
        case Kind::unpacks:
            return compose(_("%1 unpacks what it reads, and only what is stored is judged "
                             "before a run."),
                           {subject});
        case Kind::undoesSafeguards:
            return _("It could undo what keeps a command that runs unasked to reading.");
        case Kind::configuration:
            return compose(_("The configuration of %1 on this host names a program to start or "
                             "another host."),
                           {subject});
    }
    return {};
}

}  // namespace quorvel
