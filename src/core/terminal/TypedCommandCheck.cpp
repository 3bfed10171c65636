#include "core/terminal/TypedCommandCheck.h"

#include <string>
#include <vector>

namespace quorvel {

namespace {

using Problem = TypedCommandCheck::Problem;
using History = ShellPromptMark::HistoryExpansion;

// C0, DEL and C1 controls: typed into a terminal, each is a key.
bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

// Reads one line as a shell's parser would far enough to tell whether it is complete.
class LineReader {
  public:
    LineReader(std::string_view text, bool expandsHistory)
        : text_(text), expandsHistory_(expandsHistory) {}

    std::optional<Problem> read() {
        const auto first = text_.find_first_not_of(" \t");
        if (expandsHistory_ && first != std::string_view::npos && text_[first] == '^')
            return Problem::historyExpansion;
        while (at_ < text_.size() && !problem_) {
            if (inside(Context::doubleQuote))
                readQuoted();
            else
                readUnquoted();
        }
        endWord();
        if (problem_) return problem_;
        if (!contexts_.empty()) {
            const bool grouping = contexts_.back() == Context::paren;
            return grouping ? Problem::openCompound : Problem::openQuote;
        }
        if (!closers_.empty()) return Problem::openCompound;
        if (lastOperator_ == "|" || lastOperator_ == "&&" || lastOperator_ == "||" ||
            lastOperator_ == "|&")
            return Problem::unfinishedList;
        return std::nullopt;
    }

  private:
    enum class Context { paren, substitution, parameter, backquote, doubleQuote };

    bool inside(Context context) const { return !contexts_.empty() && contexts_.back() == context; }
    char peek(std::size_t ahead = 1) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    // "!" starts a history expansion unless a blank, the line's end, "=" or "(" follows it.
    bool expandsHere() const {
        if (!expandsHistory_ || at_ + 1 >= text_.size()) return false;
        const char next = peek();
        return next != ' ' && next != '\t' && next != '=' && next != '(';
    }

    void readQuoted() {
        const char c = text_[at_];
        if (c == '\\') {
            at_ += 2;
        } else if (c == '"') {
            contexts_.pop_back();
            ++at_;
        } else if (c == '`') {
            contexts_.push_back(Context::backquote);
            ++at_;
        } else if (c == '$' && (peek() == '(' || peek() == '{')) {
            contexts_.push_back(peek() == '(' ? Context::substitution : Context::parameter);
            at_ += 2;
        } else if (c == '!' && expandsHere()) {
            problem_ = Problem::historyExpansion;
        } else {
            ++at_;
        }
    }

    void readUnquoted() {
        const char c = text_[at_];
        switch (c) {
            case ' ':
            case '\t':
                endWord();
                ++at_;
                return;
            case '\\':
                if (at_ + 1 >= text_.size()) {
                    problem_ = Problem::continuedLine;
                    return;
                }
                quotedWordPart();
                at_ += 2;
                return;
            case '\'':
                skipSingleQuoted(at_ + 1, false);
                return;
            case '"':
                quotedWordPart();
                contexts_.push_back(Context::doubleQuote);
                ++at_;
                return;
            case '`':
                quotedWordPart();
                if (inside(Context::backquote))
                    contexts_.pop_back();
                else
                    contexts_.push_back(Context::backquote);
                ++at_;
                return;
            case '$':
                readDollar();
                return;
            case '#':
                if (word_.empty() && !wordQuoted_ && !inside(Context::parameter)) {
                    at_ = text_.size();  // a comment runs to the end of the line
                    return;
                }
                break;
            case '!':
                if (expandsHere()) {
                    problem_ = Problem::historyExpansion;
                    return;
                }
                break;
            case '(':
                endWord();
                contexts_.push_back(Context::paren);
                operatorRead("(");
                ++at_;
                return;
            case ')':
                endWord();
                if (inside(Context::paren) || inside(Context::substitution)) contexts_.pop_back();
                operatorRead(")");
                ++at_;
                return;
            case '}':
                if (inside(Context::parameter)) {
                    contexts_.pop_back();
                    ++at_;
                    return;
                }
                break;
            case '<':
                if (peek() == '<' && peek(2) != '<') {
                    problem_ = Problem::hereDocument;
                    return;
                }
                endWord();
                while (at_ < text_.size() && text_[at_] == '<') ++at_;
                return;
            case '|':
            case '&':
            case ';':
                readOperator();
                return;
            default:
                break;
        }
        word_ += c;
        ++at_;
    }

    void readDollar() {
        const char next = peek();
        if (next == '\'') {
            skipSingleQuoted(at_ + 2, true);
        } else if (next == '(' || next == '{') {
            quotedWordPart();
            contexts_.push_back(next == '(' ? Context::substitution : Context::parameter);
            at_ += 2;
            if (next == '(') commandNext_ = true;
        } else {
            quotedWordPart();
            ++at_;
        }
    }

    // Single quotes keep everything, history characters too; $'…' knows backslash escapes.
    void skipSingleQuoted(std::size_t from, bool escapes) {
        quotedWordPart();
        for (std::size_t i = from; i < text_.size(); ++i) {
            if (escapes && text_[i] == '\\') {
                ++i;
                continue;
            }
            if (text_[i] == '\'') {
                at_ = i + 1;
                return;
            }
        }
        problem_ = Problem::openQuote;
    }

    void readOperator() {
        endWord();
        std::string op(1, text_[at_]);
        const char next = peek();
        if ((op == "|" && (next == '|' || next == '&')) || (op == "&" && next == '&') ||
            (op == ";" && (next == ';' || next == '&')))
            op += next;
        at_ += op.size();
        operatorRead(op);
    }

    void operatorRead(const std::string& op) {
        lastOperator_ = op;
        commandNext_ = true;
    }

    void quotedWordPart() { wordQuoted_ = true; }

    void endWord() {
        if (word_.empty() && !wordQuoted_) return;
        const bool atCommand = commandNext_ && !wordQuoted_ && !inside(Context::parameter) &&
                               !inside(Context::doubleQuote);
        lastOperator_.clear();
        commandNext_ = false;
        if (atCommand)
            keyword(word_);
        else if (!wordQuoted_ && word_ == "]]" && !closers_.empty() && closers_.back() == "]]")
            closers_.pop_back();
        word_.clear();
        wordQuoted_ = false;
    }

    // Reserved words open and close compound commands only where a command starts.
    void keyword(const std::string& word) {
        if (word == "if") closers_.push_back("fi");
        if (word == "case") closers_.push_back("esac");
        if (word == "for" || word == "while" || word == "until" || word == "select")
            closers_.push_back("done");
        if (word == "{") closers_.push_back("}");
        if (word == "[[") closers_.push_back("]]");
        if (!closers_.empty() && word == closers_.back()) closers_.pop_back();
        // After these a command starts again.
        for (const char* introducer :
             {"if", "then", "else", "elif", "do", "while", "until", "{", "!", "time"})
            if (word == introducer) commandNext_ = true;
    }

    std::string_view text_;
    bool expandsHistory_;
    std::size_t at_ = 0;
    std::optional<Problem> problem_;
    std::vector<Context> contexts_;
    std::vector<std::string> closers_;
    std::string word_;
    bool wordQuoted_ = false;
    bool commandNext_ = true;
    std::string lastOperator_;
};

}  // namespace

std::optional<TypedCommandCheck::Problem> TypedCommandCheck::problem(std::string_view command,
                                                                     History history) {
    if (holdsControlCharacter(command)) return Problem::controlCharacter;
    if (history == History::otherCharacters) return Problem::historyCharacters;
    return LineReader(command, history == History::usual).read();
}

}  // namespace quorvel
