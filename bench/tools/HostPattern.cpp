// Prints the pattern by which a host's grep picks out the lines of its files that the secret
// rules name, as the look-up before an unasked command passes it: for lookup-filter.sh.
#include <cstdio>

#include "core/assistant/SecretRules.h"

int main() {
    const auto pattern = quorvel::SecretRules::hostPattern();
    std::fwrite(pattern.data(), 1, pattern.size(), stdout);
    return 0;
}
