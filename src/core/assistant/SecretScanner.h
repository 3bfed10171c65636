#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/SecretDecoding.h"
#include "core/assistant/SecretScan.h"

namespace quorvel {

// What decoded text is read back into: for each depth of decoding, the bytes of a base64 or
// hex block or run, and those of a dump. Shared by the scanners of one scan.
struct SecretScanBuffers {
    static constexpr int kDepths = 3;
    std::array<std::string, kDepths> decoded;
    std::array<std::string, kDepths> dumped;
};

// One pass over text, line by line: each byte is looked at once, and what a form needs of
// the text before it (a key's body before its end marker, a block's lines) is kept as it
// goes by, never looked for again. Blocks of base64 or hex and dumps are decoded and their
// bytes scanned in turn, two levels deep.
class SecretScanner {
  public:
    using Finding = SecretScan::Finding;
    using Kind = SecretScan::Kind;

    // Findings are added to out, in no particular order and possibly overlapping.
    SecretScanner(std::string_view text, int depth, SecretScanBuffers& buffers,
                  std::vector<Finding>& out);
    void run();

  private:
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    enum class LineKind { none, header, base64 };
    struct LineShape {
        LineKind kind = LineKind::none;
        std::size_t coreBegin = 0;
        std::size_t coreEnd = 0;
        std::uint16_t allOf = 0;  // the classes every byte of the core has
        std::uint16_t anyOf = 0;  // the classes some byte of the core has
    };
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::uint16_t allOf;
    };
    // A key whose begin marker was read, waiting for its end marker.
    struct OpenKey {
        std::size_t begin;
        std::size_t marker;
        std::size_t markerEnd;
        std::size_t bodyEnd;
        std::size_t line;
        bool bodyGoesOn;
        bool afterHeader;
    };
    // A key whose end marker was read: body lines right after it are still its own.
    struct KeyTail {
        std::size_t begin;
        std::size_t end;
        std::size_t line;
        bool hasBody;
    };
    // A YAML block scalar of a secret's name, its lines still to come.
    struct BlockValue {
        Kind kind;
        std::size_t indent;
        std::size_t line;
        std::size_t begin;
        std::size_t end;
    };
    struct BlockLine {
        std::size_t begin;
        std::size_t end;
    };
    struct DumpLine {
        std::size_t begin;
        std::size_t end;
        std::size_t bytesBefore;
    };

    // The line's bytes, left to right.
    void scanLine();
    std::size_t atOpening(std::size_t pos);
    std::size_t atMark(std::size_t pos);
    std::size_t atDashes(std::size_t pos);
    std::size_t atURL(std::size_t pos);
    std::size_t atAssignment(std::size_t pos);
    std::size_t atAuthorization(std::size_t pos);
    std::size_t atBearer(std::size_t pos);
    std::size_t atWebToken(std::size_t pos);
    void beginKey(std::size_t pos, std::size_t markerEnd);
    void endKey(std::size_t pos, std::size_t markerEnd);
    void endRun(std::size_t end);
    void take(Kind kind, std::size_t begin, std::size_t end);
    void add(Kind kind, std::size_t begin, std::size_t end);

    // Values of assignments.
    std::optional<Span> valueAt(std::size_t pos, bool wholeLine, char string);
    std::size_t closingQuote(std::size_t pos, char quote);
    bool startsLine(std::size_t nameBegin) const;
    bool lineEndsStatement() const;

    // The line as a whole, once read.
    void endLine();
    LineShape shapeOfLine() const;
    bool holdsBody(std::size_t begin, std::size_t end) const;
    void closeOpenKey();
    void closeKeyTail();
    void addBlockLine(const LineShape& shape, bool covered);
    void closeBlock();
    bool looksLikeKeyBody() const;
    void addDumpLine(bool isDumpLine);
    void closeDump();
    void checkRun(const Run& run);
    void readPuTTY();
    void readBlockValue();
    void closeBlockValue();
    void readPasswordLine();
    void readStoredKey();
    void noteKeyMember(std::string_view name, std::size_t valueFrom);
    void closeWebKeys();
    void finish();

    // Scans decoded bytes; the findings in them, in their own offsets.
    std::vector<Finding> scanDecoded(std::string_view bytes);
    static Kind strongest(const std::vector<Finding>& findings);

    std::string_view text_;
    int depth_;
    SecretScanBuffers& buffers_;
    std::vector<Finding>& out_;

    // The line being read.
    std::size_t lineStart_ = 0;
    std::size_t lineEnd_ = 0;
    std::size_t blankEnd_ = 0;           // its first byte that is no blank
    std::size_t leadEnd_ = 0;            // its first byte that is no blank, quote or diff mark
    std::size_t trimmedEnd_ = 0;         // its end without closing quotes, commas and blanks
    bool lineTaken_ = false;             // a finding took part of it
    bool inString_[2] = {false, false};  // inside "…" or '…'
    std::size_t quoteSearchFrom_[2] = {0, 0};
    std::size_t quoteFound_[2] = {0, 0};
    std::size_t runBegin_;
    std::uint16_t runAllOf_ = 0;
    std::vector<Run> runs_;
    int colons_ = 0;
    bool netrcEntry_ = false;

    // Private keys.
    std::optional<OpenKey> openKey_;
    std::optional<KeyTail> keyTail_;
    bool bodyRun_ = false;  // the lines up to the one before are a key's body
    std::size_t bodyRunBegin_ = 0;
    bool publicBlock_ = false;  // inside a certificate's or public key's block
    bool publicMayPause_ = false;
    std::size_t publicLine_ = 0;
    int puttyLines_ = 0;
    std::size_t puttyBegin_ = 0;
    std::size_t puttyEnd_ = 0;

    std::optional<BlockValue> blockValue_;

    // A JSON web key's private members, and where keys say their type ("kty"): a member counts
    // where a type stands near it.
    struct KeyMember {
        Kind kind;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<KeyMember> keyMembers_;
    std::vector<std::size_t> keyTypes_;

    // The lines of base64 or hex up to here.
    std::vector<BlockLine> blockLines_;
    std::vector<std::size_t> blockChars_;
    std::uint16_t blockAllOf_;
    std::uint16_t blockAnyOf_ = 0;
    bool blockCovered_ = false;
    bool blockPublic_ = false;

    // The lines of a dump up to here.
    std::vector<DumpLine> dumpLines_;
    SecretDecoding::DumpShape dumpShape_;
};

}  // namespace quorvel
