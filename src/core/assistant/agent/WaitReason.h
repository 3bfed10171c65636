#pragma once

#include <optional>
#include <string>

#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/SecretPolicy.h"

namespace quorvel {

// Why a tool use waits for the user instead of going ahead: the rule that holds it back and
// the word, file or program it is about. The approval sheet says it.
struct WaitReason {
    enum class Kind {
        // The mode or the tool asks.
        everyTime,          // the conversation asks about every action
        typedIntoTerminal,  // typing into a terminal always asks
        writesAFile,        // a file write asks unless everything runs unasked
        catastrophic,       // subject: the command as read
        // A secret, in every mode.
        secretName,      // subject: the name; rule: where it lies
        secretTree,      // subject: the folder read whole; rule: what lies under it
        secretContents,  // subject: the file; contents: what it holds
        environment,     // subject: the word or program that shows it
        storedSecret,    // subject: the program that prints what its store keeps
        computedName,    // subject: the word whose name only the running command knows
        namesFromInput,  // subject: the program that reads files named in its input or a file
        unknownFolder,   // subject: a relative name where the tab reported no folder
        tooManyFiles,    // the look-up found more files than it judges
        lookUpUnsure,    // the host could not tell where a name leads or what it holds
        // Not known to only read.
        notReadOnly,        // subject: the command (segment) the rules cannot vouch for
        hiddenText,         // text the shell works out when it runs: $(…), `…`, ${…}
        controlCharacters,  // a line break or another control character
        evalOrExec,         // eval or exec, which the rules do not follow
        quotedOperator,     // a ";", "&" or "|" inside quotes, where the rules split all the same
        writesOutput,       // output redirected to a file
        background,         // a command put in the background
        unpacks,            // subject: the program; what it unpacks is not judged before it runs
        undoesSafeguards,   // it could undo what keeps an unasked run to reading
        configuration,      // subject: the program whose configuration on the host starts or
                            // reaches something
    };
    Kind kind = Kind::everyTime;
    std::string subject;
    std::optional<secretpolicy::Rule> rule;
    std::optional<SecretScan::Kind> contents;

    static WaitReason of(Kind kind, std::string subject = {}) {
        return {kind, std::move(subject), std::nullopt, std::nullopt};
    }
    static WaitReason secretName(std::string name, secretpolicy::Rule rule) {
        return {Kind::secretName, std::move(name), rule, std::nullopt};
    }
    static WaitReason secretTree(std::string folder, secretpolicy::Rule rule) {
        return {Kind::secretTree, std::move(folder), rule, std::nullopt};
    }
    static WaitReason secretContents(std::string file, SecretScan::Kind kind) {
        return {Kind::secretContents, std::move(file), std::nullopt, kind};
    }

    // It waits because what it reads holds, or may hold, a secret: it is approved once and
    // never remembered.
    bool readsSecret() const;
    bool isCatastrophic() const { return kind == Kind::catastrophic; }

    // One sentence for the user, translated.
    std::string text() const;

    bool operator==(const WaitReason&) const = default;
};

}  // namespace quorvel
