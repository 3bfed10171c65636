#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/assistant/OutputSecrets.h"
#include "core/assistant/SecretScan.h"

using namespace quorvel;

namespace {

// What a command prints on a busy host: listings, log lines, an environment dump and a key,
// repeated to the size asked for.
std::string commandOutput(std::size_t bytes) {
    const std::string block =
        "-rw-r--r-- 1 root root  4096 Dec 15 10:37 nginx.conf\n"
        "2026-12-15T10:37:01Z web-1 sshd[812]: Accepted publickey for admin from 10.0.0.7\n"
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin\nHOME=/root\nPWD=/srv/app\n"
        "DB_PASSWORD=hunter22\nGITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789\n"
        "url = https://deploy:s3cret@git.example.com/app.git\n"
        "-----BEGIN OPENSSH PRIVATE KEY-----\n"
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
        "-----END OPENSSH PRIVATE KEY-----\n"
        "{\"level\":\"info\",\"msg\":\"request done\",\"status\":200,\"ms\":12}\n";
    std::string text;
    while (text.size() < bytes) text += block;
    return text;
}

// The shapes that make each separator or marker worth a look: one long line of them.
std::string hostileOutput(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "token=$x -----END RSA PRIVATE KEY----- a:b eyJ ";
    return text;
}

// A long key body and then one line of nothing but end markers: each marker may take in the
// body before it.
std::string markersAfterBody() {
    std::string text;
    const std::string line = "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n";
    while (text.size() < 60'000) text += line;
    for (int i = 0; i < 8000; ++i) text += "-----END RSA PRIVATE KEY-----";
    return text + "\n";
}

// The command output as `xxd` prints it: every line a dump line to decode.
std::string hexDump(std::size_t bytes) {
    const auto data = commandOutput(bytes / 4);
    std::string text;
    char line[96];
    for (std::size_t at = 0; at < data.size(); at += 16) {
        int used = std::snprintf(line, sizeof line, "%08zx:", at);
        for (std::size_t i = at; i < at + 16; ++i) {
            if (i < data.size())
                used += std::snprintf(line + used, sizeof line - used, (i % 2) ? "%02x" : " %02x",
                                      static_cast<unsigned char>(data[i]));
            else
                used += std::snprintf(line + used, sizeof line - used, (i % 2) ? "  " : "   ");
        }
        text.append(line, static_cast<std::size_t>(used));
        text += "  ";
        for (std::size_t i = at; i < at + 16 && i < data.size(); ++i)
            text += (data[i] >= 0x20 && data[i] < 0x7f) ? data[i] : '.';
        text += '\n';
    }
    return text;
}

// The command output as `od -An -tu1` prints it: every line a dump line of decimal bytes.
std::string decimalDump(std::size_t bytes) {
    const auto data = commandOutput(bytes / 4);
    std::string text;
    char cell[8];
    for (std::size_t at = 0; at < data.size(); ++at) {
        std::snprintf(cell, sizeof cell, "%4u", static_cast<unsigned char>(data[at]));
        text += cell;
        if (at % 16 == 15) text += '\n';
    }
    return text + "\n";
}

// With SECRET_SCAN_BENCH_INPUTS=folder, each input is also written there, so that other tools
// can be timed on the same bytes.
const std::string& kept(const char* name, const std::string& text) {
    if (const char* folder = std::getenv("SECRET_SCAN_BENCH_INPUTS"))
        std::ofstream(std::string(folder) + "/" + name + ".txt", std::ios::binary) << text;
    return text;
}

// A line of secrets' names, each with a value, and .netrc words: what Send Redacted reads
// generously once a secret was found, and whose values it then looks for everywhere.
std::string namedValues(std::size_t bytes) {
    std::string text = "machine h login l password x1Y2z3W4v5 ";
    while (text.size() < bytes) text += "DB_PASSWORD=hunter22 password Ab1Cd2Ef3 token: Zq9Xw8Yv7 ";
    return text;
}

template <class Find>
void scan(benchmark::State& state, const std::string& text, Find find) {
    for (auto _ : state) benchmark::DoNotOptimize(find(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void scan(benchmark::State& state, const std::string& text) {
    scan(state, text, [](const std::string& t) { return SecretScan::find(t); });
}

// What a tool result is checked with: the scan of the text and of its readings (lines apart,
// backwards), and, once something was found, what Send Redacted replaces beside it.
void check(benchmark::State& state, const std::string& text) {
    scan(state, text, [](const std::string& t) { return OutputSecrets::find(t); });
}

}  // namespace

// A tool result is scanned before it goes to the AI service.
static void BM_ScanCommandOutput(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    scan(state, kept(bytes < (1 << 20) ? "output-24k" : "output-1m", commandOutput(bytes)));
}
BENCHMARK(BM_ScanCommandOutput)->Arg(24 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

static void BM_ScanHostileOutput(benchmark::State& state) {
    scan(state, kept("hostile-1m", hostileOutput(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_ScanHostileOutput)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

static void BM_ScanMarkersAfterKeyBody(benchmark::State& state) {
    scan(state, kept("markers", markersAfterBody()));
}
BENCHMARK(BM_ScanMarkersAfterKeyBody)->Unit(benchmark::kMillisecond);

static void BM_ScanHexDump(benchmark::State& state) {
    scan(state, kept("xxd-1m", hexDump(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_ScanHexDump)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

static void BM_ScanDecimalDump(benchmark::State& state) {
    scan(state, kept("od-tu1-1m", decimalDump(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_ScanDecimalDump)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

static void BM_CheckCommandOutput(benchmark::State& state) {
    check(state, commandOutput(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CheckCommandOutput)
    ->Arg(24 << 10)
    ->Arg(96 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

static void BM_CheckHostileOutput(benchmark::State& state) {
    check(state, hostileOutput(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CheckHostileOutput)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

static void BM_CheckNamedValues(benchmark::State& state) {
    check(state, namedValues(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CheckNamedValues)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
