#include "core/files/RemoteFileCommands.h"

#include <array>
#include <chrono>
#include <fstream>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/LongListingParser.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kSSHPath = "/usr/bin/ssh";

std::string runRemote(const RemoteEndpoint& endpoint, const std::string& command,
                      const std::string& path, const CancellationToken& token) {
    const auto limited = HostToolRunner::withTimeout(
        HostToolRunner::kFileTimeout, token, [&](const CancellationToken& inner) {
            return ProcessRunner::run(kSSHPath, RemoteFileCommands::sshArguments(endpoint, command),
                                      inner, std::nullopt, ProcessRunner::Group::ended);
        });
    if (!limited) throw ListingError::noAnswerWithin(HostToolRunner::kFileTimeout);
    const auto& result = *limited;
    if (result.status == 0) return result.standardOutput;
    std::string message = std::string(
        trimmedText(Utf8Text::decodedLossily(result.standardError), Utf8Text::isWhiteSpace));
    if (message.empty())
        message =
            _("could not read ") + path + _(" (status ") + std::to_string(result.status) + ")";
    throw ListingError(message);
}

// The CRC of POSIX cksum: polynomial 0x04C11DB7, most significant bit first.
class PosixCrc {
  public:
    void add(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) addByte(static_cast<unsigned char>(data[i]));
        length_ += size;
    }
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
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    auto entry = parseLongListingLine(line, folder, std::chrono::system_clock::now());
    if (!entry) throw ListingError(_("could not read ") + path);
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

std::string RemoteFileCommands::checksum(const RemoteEndpoint& endpoint, const std::string& path,
                                         const CancellationToken& token) {
    return std::string(
        trimmedText(runRemote(endpoint, "cksum < " + ShellQuoting::quoted(path), path, token),
                    Utf8Text::isWhiteSpace));
}

std::string RemoteFileCommands::localChecksum(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    PosixCrc crc;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        crc.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return crc.finish();
}

}  // namespace quorvel
