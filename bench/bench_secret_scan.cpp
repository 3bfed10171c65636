#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace

// A tool result is scanned before it goes to the AI service.
static void BM_ScanCommandOutput(benchmark::State& state) {
    const auto text = commandOutput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SecretScan::find(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScanCommandOutput)->Arg(24 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

static void BM_ScanHostileOutput(benchmark::State& state) {
    const auto text = hostileOutput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SecretScan::find(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScanHostileOutput)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
