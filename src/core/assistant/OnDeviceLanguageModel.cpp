/*
 * Supplies the system default on-device language model: one instance, shared by every caller, that
 * always reports itself unavailable with deviceNotEligible and never makes a session.
 */
#include "core/assistant/OnDeviceLanguageModel.h"

namespace quorvel {

namespace {

class NoOnDeviceModel : public OnDeviceLanguageModel {
  public:
    Availability availability() const override {
        return {false, UnavailableReason::deviceNotEligible};
    }
    std::unique_ptr<LanguageModelSession> makeSession(const std::string&) const override {
        return nullptr;
    }
};

}  // namespace

std::shared_ptr<const OnDeviceLanguageModel> OnDeviceLanguageModel::systemDefault() {
    // A function-local static is built once on the first call, and the language makes that first
    // build thread-safe.
    static const auto model = std::make_shared<const NoOnDeviceModel>();
    return model;
}

}  // namespace quorvel
