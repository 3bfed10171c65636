#include "core/terminal/TypedCommandCheck.h"

#include <cctype>
#include <string>
#include <vector>

namespace quorvel {

namespace {

using Problem = TypedCommandCheck::Problem;
using History = ShellPromptMark::HistoryExpansion;
using Comments = ShellPromptMark::Comments;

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

// Where the Bourne-style shells differ in reading a line.
struct BourneSyntax {
    bool comments = true;         // "#" at a word's start begins a comment
    bool expandsHistory = false;  // "!" (and a leading "^") is replaced from the history
    bool dollarQuotes = true;     // $'…' is a quote with backslash escapes
    bool doubleBrackets = true;   // [[ … ]] is a compound command
    bool pipeBoth = true;         // |& pipes both outputs
    bool zshLoops = false;        // foreach … end and repeat
};

// What the readers share: the line, the place in it, the word being read and what ended the
// last one, and the nesting of quotes, substitutions and groups. Every shell reads alike
// outside quotes that blanks end a word, a backslash escapes and quotes open, and inside
// double quotes that a backslash escapes, a quote closes and $( … ) substitutes a command;
// the readers add what their shell reads otherwise.
class LineScanner {
  public:
    virtual ~LineScanner() = default;

  protected:
    enum class Context { paren, substitution, parameter, backquote, doubleQuote, brace };

    explicit LineScanner(std::string_view text) : text_(text) {}

    // Reads to the end of the line or the first problem, which it returns.
    std::optional<Problem> scan() {
        while (at_ < text_.size() && !problem_) {
            if (inside(Context::doubleQuote))
                readDoubleQuoted();
            else if (!readCommonUnquoted())
                readUnquoted();
        }
        endWord();
        return problem_;
    }
    // The shell's own reading of the character at the place, outside quotes.
    virtual void readUnquoted() = 0;
    // Inside double quotes: true when the shell reads the character at the place itself.
    virtual bool readSpecialInDoubleQuotes(char c) = 0;
    virtual void endWord() = 0;
    // Whether a backslash escapes in single quotes (fish).
    virtual bool singleQuoteEscapes() const { return false; }

    bool inside(Context context) const { return !contexts_.empty() && contexts_.back() == context; }

    // "$(": a command substitution, where a command starts.
    void openSubstitution(std::size_t length) {
        wordQuoted_ = true;
        contexts_.push_back(Context::substitution);
        commandNext_ = true;
        at_ += length;
    }

    // "#" where a word starts, unquoted, begins a comment (where the shell has them).
    bool atWordStart() const { return word_.empty() && !wordQuoted_; }

    char peek(std::size_t ahead = 1) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::optional<Problem> problem_;
    std::string word_;
    bool wordQuoted_ = false;
    bool commandNext_ = true;
    std::string lastOperator_;
    std::vector<Context> contexts_;

  private:
    bool readCommonUnquoted() {
        switch (text_[at_]) {
            case ' ':
            case '\t':
                endWord();
                ++at_;
                return true;
            case '\\':
                readEscape();
                return true;
            case '\'':
                readSingleQuoted(at_ + 1, singleQuoteEscapes());
                return true;
            case '"':
                wordQuoted_ = true;
                contexts_.push_back(Context::doubleQuote);
                ++at_;
                return true;
            default:
                return false;
        }
    }

    void readDoubleQuoted() {
        const char c = text_[at_];
        if (c == '\\') {
            at_ += 2;
        } else if (c == '"') {
            contexts_.pop_back();
            ++at_;
        } else if (c == '$' && peek() == '(') {
            openSubstitution(2);
        } else if (!readSpecialInDoubleQuotes(c)) {
            ++at_;
        }
    }

    // A backslash outside quotes keeps the next character; at the end it continues the line.
    void readEscape() {
        if (at_ + 1 >= text_.size()) {
            problem_ = Problem::continuedLine;
            return;
        }
        wordQuoted_ = true;
        at_ += 2;
    }

  protected:
    // Single quotes from `from` on keep everything, history characters too, up to the closing
    // one; where escapes is true a backslash keeps the character after it.
    void readSingleQuoted(std::size_t from, bool escapes) {
        wordQuoted_ = true;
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
};

// Reads one line as a Bourne-style shell's parser would far enough to tell whether it is
// complete.
class BourneLineReader : public LineScanner {
  public:
    BourneLineReader(std::string_view text, const BourneSyntax& syntax)
        : LineScanner(text), syntax_(syntax) {}

    std::optional<Problem> read() {
        const auto first = text_.find_first_not_of(" \t");
        if (syntax_.expandsHistory && first != std::string_view::npos && text_[first] == '^')
            return Problem::historyExpansion;
        if (scan()) return problem_;
        if (!contexts_.empty()) {
            const bool grouping = contexts_.back() == Context::paren;
            return grouping ? Problem::openCompound : Problem::openQuote;
        }
        if (!closers_.empty() || function_ != Function::none) return Problem::openCompound;
        if (lastOperator_ == "|" || lastOperator_ == "&&" || lastOperator_ == "||" ||
            lastOperator_ == "|&")
            return Problem::unfinishedList;
        return std::nullopt;
    }

  private:
    // A function definition waits for its body: after "function" its name, then the body.
    enum class Function { none, name, body };

    // "!" starts a history expansion unless a blank, the line's end, "=" or "(" follows it.
    bool expandsHere() const {
        if (!syntax_.expandsHistory || at_ + 1 >= text_.size()) return false;
        const char next = peek();
        return next != ' ' && next != '\t' && next != '=' && next != '(';
    }

    bool readSpecialInDoubleQuotes(char c) override {
        if (c == '`') {
            contexts_.push_back(Context::backquote);
            ++at_;
        } else if (c == '$' && peek() == '{') {
            contexts_.push_back(Context::parameter);
            at_ += 2;
        } else if (c == '!' && expandsHere()) {
            problem_ = Problem::historyExpansion;
        } else {
            return false;
        }
        return true;
    }

    void readUnquoted() override {
        const char c = text_[at_];
        switch (c) {
            case '`':
                wordQuoted_ = true;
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
                if (syntax_.comments && atWordStart() && !inside(Context::parameter)) {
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
                openParenthesis();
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

    // "name()" where a command starts defines a function, whose body may follow on the
    // next line; any other parenthesis opens a group.
    void openParenthesis() {
        const bool header = commandNext_ && !word_.empty() && !wordQuoted_ &&
                            word_.find('=') == std::string::npos &&
                            text_.find_first_not_of(" \t", at_ + 1) != std::string_view::npos &&
                            text_[text_.find_first_not_of(" \t", at_ + 1)] == ')';
        if (header) {
            word_.clear();
            at_ = text_.find(')', at_) + 1;
            function_ = Function::body;
            commandNext_ = true;
            lastOperator_.clear();
            return;
        }
        endWord();
        contexts_.push_back(Context::paren);
        operatorRead("(");
        ++at_;
    }

    void readDollar() {
        const char next = peek();
        if (next == '\'' && syntax_.dollarQuotes) {
            readSingleQuoted(at_ + 2, true);
        } else if (next == '(') {
            openSubstitution(2);
        } else if (next == '{') {
            wordQuoted_ = true;
            contexts_.push_back(Context::parameter);
            at_ += 2;
        } else {
            wordQuoted_ = true;
            ++at_;
        }
    }

    void readOperator() {
        endWord();
        std::string op(1, text_[at_]);
        const char next = peek();
        if ((op == "|" && (next == '|' || (next == '&' && syntax_.pipeBoth))) ||
            (op == "&" && next == '&') || (op == ";" && (next == ';' || next == '&')))
            op += next;
        at_ += op.size();
        operatorRead(op);
    }

    void operatorRead(const std::string& op) {
        lastOperator_ = op;
        commandNext_ = true;
    }

    void endWord() override {
        if (word_.empty() && !wordQuoted_) return;
        const bool atCommand = commandNext_ && !wordQuoted_ && !inside(Context::parameter) &&
                               !inside(Context::doubleQuote);
        lastOperator_.clear();
        commandNext_ = false;
        if (function_ == Function::name) {
            function_ = Function::body;
            commandNext_ = true;
        } else if (function_ == Function::body) {
            function_ = Function::none;
        }
        if (atCommand)
            keyword(word_);
        else if (!wordQuoted_ && word_ == "]]" && !closers_.empty() && closers_.back() == "]]")
            closers_.pop_back();
        else if (!wordQuoted_ && word_ == "{")
            closers_.push_back("}");  // "function f {" and the like: a body opens
        word_.clear();
        wordQuoted_ = false;
    }

    // Reserved words open and close compound commands only where a command starts.
    void keyword(const std::string& word) {
        if (word == "if") closers_.push_back("fi");
        if (word == "case") closers_.push_back("esac");
        if (word == "for" || word == "while" || word == "until" || word == "select")
            closers_.push_back("done");
        if (syntax_.zshLoops && word == "repeat") closers_.push_back("done");
        if (syntax_.zshLoops && word == "foreach") closers_.push_back("end");
        if (word == "{") closers_.push_back("}");
        if (syntax_.doubleBrackets && word == "[[") closers_.push_back("]]");
        if (word == "function") function_ = Function::name;
        if (!closers_.empty() && word == closers_.back()) closers_.pop_back();
        // After these a command starts again.
        for (const char* introducer :
             {"if", "then", "else", "elif", "do", "while", "until", "{", "!", "time"})
            if (word == introducer) commandNext_ = true;
    }

    BourneSyntax syntax_;
    std::vector<std::string> closers_;
    Function function_ = Function::none;
};

// fish: no history expansion and no here-documents; single quotes know \' and \\, double
// quotes hold $( … ), parentheses substitute commands, and every block closes with "end".
class FishLineReader : public LineScanner {
  public:
    explicit FishLineReader(std::string_view text) : LineScanner(text) {}

    std::optional<Problem> read() {
        if (scan()) return problem_;
        if (!contexts_.empty())
            return contexts_.back() == Context::doubleQuote ? Problem::openQuote
                                                            : Problem::openCompound;
        if (blocks_ > 0) return Problem::openCompound;
        if (!lastOperator_.empty() && lastOperator_.back() == '|') return Problem::unfinishedList;
        if (lastOperator_ == "&&") return Problem::unfinishedList;
        return std::nullopt;
    }

  private:
    bool singleQuoteEscapes() const override { return true; }

    // fish takes "$" only before a variable's name, another "$" or "(": "$'…'", "${x}", "$$"
    // and a "$" at a word's end make it refuse the line.
    void readDollar() {
        std::size_t next = at_ + 1;
        while (next < text_.size() && text_[next] == '$') ++next;
        const char after = next < text_.size() ? text_[next] : '\0';
        const bool name = std::isalnum(static_cast<unsigned char>(after)) || after == '_';
        if (after == '(' && next == at_ + 1) return openSubstitution(2);
        if (!name) {
            problem_ = Problem::refusedSyntax;
            return;
        }
        wordQuoted_ = true;
        at_ = next;
    }

    bool readSpecialInDoubleQuotes(char c) override {
        if (c != '$') return false;
        readDollar();
        return true;
    }

    void readUnquoted() override {
        const char c = text_[at_];
        switch (c) {
            case '#':
                if (atWordStart()) {
                    at_ = text_.size();
                    return;
                }
                break;
            case '$':
                readDollar();
                return;
            case '(':
                openSubstitution(1);
                return;
            case ')':
                endWord();
                if (inside(Context::substitution)) contexts_.pop_back();
                ++at_;
                return;
            case '{':
                wordQuoted_ = true;
                contexts_.push_back(Context::brace);
                ++at_;
                return;
            case '}':
                if (inside(Context::brace)) {
                    contexts_.pop_back();
                    ++at_;
                    return;
                }
                break;
            case '|':
            case '&':
            case ';':
            case '>':
            case '<':
                readOperator();
                return;
            default:
                break;
        }
        word_ += c;
        ++at_;
    }

    // Operators and redirections, read as one run of these characters: "&|" and "2>|" pipe,
    // "&&" and "||" join; a separator starts a new command.
    void readOperator() {
        // A redirection's number belongs to it (2>|), not to a word.
        if ((text_[at_] == '>' || text_[at_] == '<') && !word_.empty() && !wordQuoted_ &&
            word_.find_first_not_of("0123456789") == std::string::npos)
            word_.clear();
        endWord();
        std::string op;
        while (at_ < text_.size() &&
               std::string_view("|&;<>").find(text_[at_]) != std::string_view::npos)
            op += text_[at_++];
        lastOperator_ = op;
        const char last = op.back();
        commandNext_ = last == '|' || last == ';' || op == "&&" || op == "&";
    }

    void endWord() override {
        if (word_.empty() && !wordQuoted_) return;
        const bool atCommand = commandNext_ && !wordQuoted_ && contexts_.empty();
        const bool atNestedCommand = commandNext_ && !wordQuoted_ && inside(Context::substitution);
        lastOperator_.clear();
        commandNext_ = false;
        if (atCommand || atNestedCommand) keyword(word_);
        word_.clear();
        wordQuoted_ = false;
    }

    void keyword(const std::string& word) {
        // "else if" continues the block it is in.
        const bool elseIf = word == "if" && afterElse_;
        afterElse_ = word == "else";
        if (!elseIf && (word == "begin" || word == "if" || word == "while" || word == "for" ||
                        word == "switch" || word == "function"))
            ++blocks_;
        if (word == "end" && blocks_ > 0) --blocks_;
        for (const char* introducer : {"begin", "if", "while", "else", "and", "or", "not", "time",
                                       "command", "builtin", "exec"})
            if (word == introducer) commandNext_ = true;
    }

    int blocks_ = 0;
    bool afterElse_ = false;
};

std::optional<Problem> readBourne(std::string_view command, BourneSyntax syntax,
                                  Comments comments) {
    if (comments == Comments::otherCharacter) return Problem::historyCharacters;
    if (comments != Comments::unknown) {
        syntax.comments = comments == Comments::on;
        return BourneLineReader(command, syntax).read();
    }
    // A mark that does not tell: the line must read as one command either way.
    for (const bool withComments : {true, false}) {
        syntax.comments = withComments;
        if (auto problem = BourneLineReader(command, syntax).read()) return problem;
    }
    return std::nullopt;
}

}  // namespace

bool TypedCommandCheck::knowsShell(std::string_view shell) {
    return shell == "bash" || shell == "zsh" || shell == "dash" || shell == "fish";
}

std::optional<TypedCommandCheck::Problem> TypedCommandCheck::problem(
    std::string_view command, const ShellPromptMark& prompt) {
    if (!knowsShell(prompt.shell)) return Problem::unknownShell;
    if (holdsControlCharacter(command)) return Problem::controlCharacter;
    if (prompt.shell == "fish") return FishLineReader(command).read();
    if (prompt.history == History::otherCharacters) return Problem::historyCharacters;
    BourneSyntax syntax;
    syntax.expandsHistory = prompt.history == History::usual;
    if (prompt.shell == "dash") {
        syntax.dollarQuotes = false;
        syntax.doubleBrackets = false;
        syntax.pipeBoth = false;
        // dash reads "#" as POSIX says, and has no way to turn that off.
        return readBourne(command, syntax, Comments::on);
    }
    syntax.zshLoops = prompt.shell == "zsh";
    return readBourne(command, syntax, prompt.comments);
}

}  // namespace quorvel
