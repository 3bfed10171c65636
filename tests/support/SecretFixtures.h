#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

// Secret material in the forms files keep it, filed under the secret rule (SecretRules) each
// form belongs to, each with a plain twin of its shape that holds none. Keys are made for the
// run with the system's ssh-keygen and openssl; the rest is throw-away text.
struct SecretFixture {
    std::string rule;
    std::string name;
    std::string secret;
    std::string plain;
};

const std::vector<SecretFixture>& secretFixtures();

// Lines of an ordinary log, at least bytes long in all: what stands around a secret placed late
// in a file.
std::string plainLog(std::size_t bytes);

}  // namespace quorvel::test
