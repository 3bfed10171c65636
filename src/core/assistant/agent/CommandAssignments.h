#pragma once

#include <string_view>

namespace quorvel {

struct CommandSegment;

// Variables set before a command ("LANG=C sort f"): whether the rules may let the command go
// ahead with them. A program reads many variables as configuration (OPENSSL_CONF, LD_PRELOAD,
// GIT_*, http_proxy, PAGER…), so only names known to be harmless pass, and plain one-word
// names (FOO) that do not read as a configuration, path, option, library, program, proxy or
// home.
bool isHarmlessAssignmentName(std::string_view name);

// Every assignment before the segment's program passes, as the shell reads them.
bool segmentAssignmentsAreHarmless(const CommandSegment& segment);

}  // namespace quorvel
