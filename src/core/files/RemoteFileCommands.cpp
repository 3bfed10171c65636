/*
 * Runs single commands on an ssh host and reads their output: a file's long-listing entry, its
 * first bytes, or a checksum of its contents. It also sums a local file in the same forms so the
 * two can be compared. Each command goes to the host's sh on standard input through runOnHost,
 * bounded by the file timeout, and outputOf turns a nonzero status into a ListingError carrying
 * the host's error text.
 */
#include "core/files/RemoteFileCommands.h"

#include <glib.h>

#include <array>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/LongListingParser.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kSSHPath = "/usr/bin/ssh";

// What the checksum command ends with where the host has no program for it.
constexpr int kNoChecksumProgram = 3;

// The command goes to sh on its standard input.
ProcessRunner::Result runOnHost(const RemoteEndpoint& endpoint, const std::string& command,
                                const CancellationToken& token) {
    // No result means the time limit ran out before ssh ended, which becomes a ListingError
    // instead of an empty output; the script gets a closing line break so sh reads its last line.
    const auto limited = HostToolRunner::withTimeout(
        HostToolRunner::kFileTimeout, token, [&](const CancellationToken& inner) {
            return ProcessRunner::run(
                kSSHPath, RemoteFileCommands::sshArguments(endpoint, SSHArguments::kScriptOnInput),
                inner, command + "\n", ProcessRunner::Group::ended);
        });
    if (!limited) throw ListingError::noAnswerWithin(HostToolRunner::kFileTimeout);
    return *limited;
}

// What the command printed; a failure says what it said, or what it ended with.
std::string outputOf(const ProcessRunner::Result& result, const std::string& path) {
    if (result.status == 0) return result.standardOutput;
    // The error text is decoded lossily and trimmed; only when nothing remains does the status
    // fill the message, e.g. "could not read /etc/x (status 1)".
    std::string message = std::string(
        trimmedText(Utf8Text::decodedLossily(result.standardError), Utf8Text::isWhiteSpace));
    if (message.empty())
        message =
            compose(_("could not read %1 (status %2)"), {path, std::to_string(result.status)});
    throw ListingError(message);
}

std::string runRemote(const RemoteEndpoint& endpoint, const std::string& command,
                      const std::string& path, const CancellationToken& token) {
    return outputOf(runOnHost(endpoint, command, token), path);
}

// The CRC of POSIX cksum: polynomial 0x04C11DB7, most significant bit first.
class PosixCrc {
  public:
    void add(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) addByte(static_cast<unsigned char>(data[i]));
        length_ += size;
    }
    // As in cksum, the length is fed in after the data, low byte first, and only up to its highest
    // nonzero byte: 300 bytes (0x12C) adds 0x2C then 0x01, while an empty file adds nothing. The
    // result is "<complemented crc> <byte count>". It changes crc_, so it is called once.
    std::string finish() {
        std::uint64_t length = length_;
        while (length != 0) {
            addByte(static_cast<unsigned char>(length & 0xFF));
            length >>= 8;
        }
        return std::to_string(~crc_ & 0xFFFFFFFFu) + " " + std::to_string(length_);
    }

  private:
    static const std::array<std::uint32_t, 256>& table() {
        // Each entry is one leading byte, shifted to the top and reduced by the polynomial over
        // eight steps; the table is built once, on first use.
        static const auto made = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i << 24;
                for (int bit = 0; bit < 8; ++bit)
                    c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
                t[i] = c;
            }
            return t;
        }();
        return made;
    }
    // The register's top byte, mixed with the new byte, picks the table entry that is folded in as
    // the register shifts left one byte.
    void addByte(unsigned char byte) { crc_ = (crc_ << 8) ^ table()[((crc_ >> 24) ^ byte) & 0xFF]; }

    std::uint32_t crc_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::string RemoteFileCommands::runCommand(const RemoteEndpoint& endpoint,
                                           const std::string& command, const std::string& what,
                                           const CancellationToken& token) {
    return runRemote(endpoint, command, what, token);
}

std::vector<std::string> RemoteFileCommands::sshArguments(const RemoteEndpoint& endpoint,
                                                          const std::string& command) {
    // The endpoint's own options come first, then the destination and port, and the command last,
    // as ssh expects it.
    auto arguments = endpoint.extraSSHArguments;
    const auto target = SSHArguments::forDestination(endpoint.destination(), endpoint.port);
    arguments.insert(arguments.end(), target.begin(), target.end());
    arguments.push_back(command);
    return arguments;
}

FileEntry RemoteFileCommands::describe(const RemoteEndpoint& endpoint, const std::string& path,
                                       const CancellationToken& token) {
    const auto output = runRemote(
        endpoint, longListingCommand("-lLd", "-- " + ShellQuoting::quoted(path)), path, token);
    const auto line = Utf8Text::decodedLossily(output.substr(0, output.find('\n')));
    // The folder is everything before the last slash: "/etc/hosts" gives "/etc", while "/hosts"
    // and a bare "hosts" both give "/".
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    auto entry = parseLongListingLine(line, folder, std::chrono::system_clock::now());
    if (!entry) throw ListingError(compose(_("could not read %1"), {path}));
    // The name comes from path rather than from the lossily decoded ls line, so it keeps the
    // caller's exact bytes.
    entry->name = slash == std::string::npos ? path : path.substr(slash + 1);
    entry->directoryPath = folder;
    return *entry;
}

std::string RemoteFileCommands::headCommand(const std::string& path, std::int64_t count) {
    return "head -c " + std::to_string(count) + " -- " + ShellQuoting::quoted(path);
}

std::string RemoteFileCommands::readHead(const RemoteEndpoint& endpoint, const std::string& path,
                                         std::int64_t count, const CancellationToken& token) {
    return runRemote(endpoint, headCommand(path, count), path, token);
}

std::string RemoteFileCommands::checksumCommand(const std::string& path) {
    const auto file = ShellQuoting::quoted(path);
    // The programs are tried in the order cksum, md5sum, sha256sum, md5. Each output is prefixed
    // with a kind word that checksum and ContentChecksums::matches rely on. When none is found,
    // the script exits with kNoChecksumProgram.
    return "if command -v cksum >/dev/null 2>&1; then printf 'cksum '; cksum < " + file +
           "; elif command -v md5sum >/dev/null 2>&1; then printf 'md5 '; md5sum < " + file +
           "; elif command -v sha256sum >/dev/null 2>&1; then printf 'sha256 '; sha256sum < " +
           file + "; elif command -v md5 >/dev/null 2>&1; then printf 'md5 '; md5 -q < " + file +
           "; else exit " + std::to_string(kNoChecksumProgram) + "; fi";
}

std::string RemoteFileCommands::checksum(const RemoteEndpoint& endpoint, const std::string& path,
                                         const CancellationToken& token) {
    const auto result = runOnHost(endpoint, checksumCommand(path), token);
    // That status counts as "no program" only when standard error is empty, so a failing sum that
    // wrote an error still reports its own message through outputOf.
    if (result.status == kNoChecksumProgram && result.standardError.empty())
        throw ListingError(
            _("The host has no program that sums a file\u2019s contents (cksum, md5sum, "
              "sha256sum or md5), so Quorvel can\u2019t tell whether the file changed there."));
    std::istringstream words(outputOf(result, path));
    std::string kind, first, second;
    // cksum prints a CRC and a length, and both are kept. The other programs print the hex digest
    // first, and only that word is kept, lowercased to compare equal to glib's digests.
    words >> kind >> first;
    if (kind == "cksum") {
        words >> second;
        return kind + " " + first + " " + second;
    }
    for (auto& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kind + " " + first;
}

ContentChecksums RemoteFileCommands::localChecksum(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    PosixCrc crc;
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> md5(g_checksum_new(G_CHECKSUM_MD5),
                                                                     g_checksum_free);
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sha256(
        g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
    std::array<char, 65536> buffer{};
    // The last read falls short and fails the stream, but gcount still gives the bytes it got, so
    // they are summed before the loop ends.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        crc.add(buffer.data(), count);
        const auto* bytes = reinterpret_cast<const guchar*>(buffer.data());
        g_checksum_update(md5.get(), bytes, static_cast<gssize>(count));
        g_checksum_update(sha256.get(), bytes, static_cast<gssize>(count));
    }
    return {crc.finish(), g_checksum_get_string(md5.get()), g_checksum_get_string(sha256.get())};
}

bool ContentChecksums::matches(std::string_view hostChecksum) const {
    // A file that could not be opened gives empty sums, and those never match any host checksum.
    if (empty()) return false;
    return hostChecksum == "cksum " + cksum || hostChecksum == "md5 " + md5 ||
           hostChecksum == "sha256 " + sha256;
}

}  // namespace quorvel
