/*
 * Searches a host's files by name with whichever tool the host offers. detectBackend runs a probe
 * script and maps its trimmed output to a SearchBackend, falling back to find. run trims the
 * query, fills the search script for the backend, runs it with a timeout that depends on the
 * backend, and passes the output to parseOutput. parseOutput turns the output into absolute paths,
 * capped at kMaxHits and skipping upload staging folders. hitEntry turns one path into a FileEntry
 * with only the name and folder set, and rawValue and searchBackendFromRaw map backends to and
 * from the names the scripts use.
 */
#include "core/files/FileSearch.h"

#include "HostScripts.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/StagedUpload.h"
#include "core/ssh/HostScript.h"
#include "core/ssh/ListingError.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// Whether a part of path is a folder an upload stages in, or one of its other names.
bool inStaging(std::string_view path) {
    // Tests each slash-separated component in turn. For "/home/u/file" that is "", "home", "u" and
    // "file", the empty one coming from the leading slash.
    while (!path.empty()) {
        const auto slash = path.find('/');
        if (StagedUpload::isStagingName(path.substr(0, slash))) return true;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return false;
}

}  // namespace

std::string rawValue(SearchBackend backend) {
    switch (backend) {
        case SearchBackend::spotlight:
            return "spotlight";
        case SearchBackend::plocate:
            return "plocate";
        case SearchBackend::locate:
            return "locate";
        case SearchBackend::find:
            // find leaves the switch and takes the return below, so every value gets a name.
            break;
    }
    return "find";
}

std::optional<SearchBackend> searchBackendFromRaw(std::string_view text) {
    for (auto backend : {SearchBackend::spotlight, SearchBackend::plocate, SearchBackend::locate,
                         SearchBackend::find})
        if (rawValue(backend) == text) return backend;
    return std::nullopt;
}

const std::string& FileSearch::probeScript() {
    static const std::string script(hostscripts::kFileSearchProbe);
    return script;
}

SearchBackend FileSearch::detectBackend(const HostToolRunner& runner,
                                        const CancellationToken& token) {
    try {
        // Output such as "plocate\n" is trimmed before matching. Unrecognised output, or a failure
        // to run the probe, means find.
        const auto outcome = runner.run(probeScript(), std::nullopt, kProbeTimeout, token);
        return searchBackendFromRaw(
                   std::string(trimmedText(outcome.standardOutput, Utf8Text::isWhiteSpace)))
            .value_or(SearchBackend::find);
    } catch (const std::system_error&) {
        return SearchBackend::find;
    }
}

std::string FileSearch::command(SearchBackend backend, const std::string& term) {
    return hostScript(hostscripts::kFileSearch, {{"quorvel_backend", rawValue(backend)},
                                                 {"quorvel_term", term},
                                                 {"quorvel_most", std::to_string(kMaxHits + 1)}});
}

FileSearch::Result FileSearch::parseOutput(const CommandOutcome& outcome, SearchBackend backend) {
    Result result{{}, backend, false};
    std::string_view rest(outcome.standardOutput);
    // When the output holds any zero byte, hits are read as zero-separated; otherwise they are one
    // per line.
    const char separator = rest.find('\0') != std::string_view::npos ? '\0' : '\n';
    while (!rest.empty()) {
        const auto end = std::min(rest.find(separator), rest.size());
        const auto line = rest.substr(0, end);
        // The last hit may have no separator after it; the min keeps the prefix removal within the
        // text.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Empty lines and anything not starting with "/", such as a message from the tool, are not
        // hits.
        if (line.empty() || line.front() != '/') continue;
        // An upload still on its way is nobody's file yet.
        if (inStaging(line)) continue;
        // The extra hit the script was asked for shows that more exist, so the list is marked as
        // truncated and reading stops.
        if (result.paths.size() == kMaxHits) {
            result.truncated = true;
            break;
        }
        result.paths.emplace_back(line);
    }
    // An index tool that writes errors and finds nothing is reported as an unavailable index.
    // find's error output, such as unreadable folders, does not fail a search that finds nothing.
    if (result.paths.empty() && !outcome.standardError.empty() && backend != SearchBackend::find)
        throw IndexUnavailable(backend, outcome.standardError);
    return result;
}

FileSearch::Result FileSearch::run(const std::string& query, SearchBackend backend,
                                   const HostToolRunner& runner, const CancellationToken& token) {
    const auto term = std::string(trimmedText(query, Utf8Text::isWhiteSpace));
    // A blank query runs nothing on the host and returns no hits.
    if (term.empty()) return Result{{}, backend, false};
    const auto timeout = backend == SearchBackend::find ? kFindTimeout : kIndexTimeout;
    const auto outcome = runner.run(command(backend, term), std::nullopt, timeout, token);
    if (outcome.timedOut) throw ListingError(_("Search timed out on this host."));
    return parseOutput(outcome, backend);
}

FileEntry FileSearch::hitEntry(const std::string& path) {
    std::string_view rest(path);
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    FileEntry entry;
    entry.name = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
    std::string_view folder = slash == std::string_view::npos ? "" : rest.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    entry.directoryPath = folder.empty() ? "/" : std::string(folder);
    return entry;
}

std::string FileSearch::backendDescription(SearchBackend backend) {
    switch (backend) {
        case SearchBackend::spotlight:
            return _("via Spotlight");
        case SearchBackend::plocate:
        case SearchBackend::locate:
            // plocate and locate share one text naming the tool, since both answer from an index.
            return compose(_("via %1 \u2014 from an index, usually rebuilt daily"),
                           {rawValue(backend)});
        case SearchBackend::find:
            break;
    }
    return _("by scanning the filesystem");
}

}  // namespace quorvel
