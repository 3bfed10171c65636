#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The shapes in which read-only programs print bytes, read back into the bytes, so that the
// secret scan can look at what a base64 block or a hex dump holds.
namespace quorvel::SecretDecoding {

enum class Alphabet { base64, base32, hex };

// Reads text in one alphabet, piece by piece (a block's lines), into bytes.
class Decoder {
  public:
    explicit Decoder(Alphabet alphabet) : alphabet_(alphabet) {}

    // Appends the bytes of text to out; padding, and a backslash with the byte after it (a
    // "\n" escape), are passed over.
    void feed(std::string_view text, std::string& out);
    // The characters of the alphabet read so far.
    std::size_t chars() const { return chars_; }
    // The characters of the alphabet that hold bytes [begin, end), as [first, last).
    std::pair<std::size_t, std::size_t> charsOf(std::size_t begin, std::size_t end) const;

  private:
    Alphabet alphabet_;
    unsigned bits_ = 0;
    int count_ = 0;
    std::size_t chars_ = 0;
};

// What a dump's lines so far showed of it: a line of three-digit numbers reads as od's octal
// bytes (-b) unless the dump has shown itself decimal (-tu1).
struct DumpShape {
    bool decimal = false;
};

// Appends the bytes of one line of a dump (xxd, xxd -i, xxd -b, od with -c, -a, -b, -o, -x, -d,
// and -t of any integer or floating type and size, with or without offsets, hexdump -C) to
// out; false when the line is no dump line, and out is then as it was. An offset alone, or
// od's "*", is a dump line without bytes. shape carries what one line tells of the next ones.
bool decodeDumpLine(std::string_view line, std::string& out, DumpShape& shape);

enum class KeyData { none, privateKey, publicKey };
// What binary key material starts bytes: a private key (PKCS#1, PKCS#8, also encrypted, SEC 1,
// PKCS#12, OpenSSH's own format), public material (a certificate, a public key, a request), or
// neither.
KeyData keyData(std::string_view bytes);
// The size of the DER structure that bytes start with, its header included, or 0 where they
// start with none; it may pass the end of bytes.
std::size_t derSize(std::string_view bytes);

}  // namespace quorvel::SecretDecoding
