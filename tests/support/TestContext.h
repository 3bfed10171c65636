#pragma once

#include <filesystem>

#include "core/app/AppContext.h"
#include "support/TempDir.h"

namespace quorvel::test {

// An application context over a temporary folder of its own (defaults.json and the store
// in it), so that a test never reads or writes the user's files.
class TestContext {
  public:
    TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    AppContext& operator*() { return context_; }
    AppContext* operator->() { return &context_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

  private:
    TempDir dir_;
    AppContext context_;
};

// The context of the binary's one application (sharedDelegate starts on it): made on first
// use and gone at the end of the run.
AppContext& sharedContext();

}  // namespace quorvel::test
