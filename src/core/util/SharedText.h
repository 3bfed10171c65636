#pragma once

#include <compare>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvel {

// An immutable string whose copies share one buffer: many values that repeat (a folder's
// path in each of its entries, an owner's name) cost one pointer each. Safe to copy between
// threads; the text never changes once made.
class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }

    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    char back() const { return str().back(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
        return a.str() <=> b.str();
    }
    friend std::string operator+(const SharedText& a, std::string_view b) {
        return a.str() + std::string(b);
    }
    friend std::string operator+(std::string_view a, const SharedText& b) {
        return std::string(a) + b.str();
    }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
        return out << text.str();
    }

  private:
    static const std::string& none() {
        static const std::string none;
        return none;
    }

    std::shared_ptr<const std::string> text_;
};

// Hands out one SharedText per distinct text it is asked for. One pool per listing; not
// shared between threads.
class SharedTextPool {
  public:
    SharedText intern(std::string_view text) {
        if (text.empty()) return {};
        if (auto found = texts_.find(text); found != texts_.end()) return found->second;
        SharedText made{text};
        texts_.emplace(made.str(), made);
        return made;
    }

  private:
    // Keys view the texts the pool's own values hold.
    std::unordered_map<std::string_view, SharedText> texts_;
};

}  // namespace quorvel
