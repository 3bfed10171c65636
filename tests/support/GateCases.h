#pragma once

#include <filesystem>

#include "core/ssh/HostToolRunner.h"

namespace quorvel::test {

// Runs one runner's gate through its cases in the folder (which must exist and be empty): the
// command starts only once the judge vouches for the look-up's report, the report never
// reaches the outcome, and the look-up reads nothing of the run's input.
void expectGateHoldsBackUnvouchedRuns(const HostToolRunner& runner,
                                      const std::filesystem::path& folder);

}  // namespace quorvel::test
