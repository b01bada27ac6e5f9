// Throughput of the mail clients against the private servers of
// scripts/with-test-servers.sh (their RP_TEST_* variables must be set):
//   Pop3RetrieveAll/0|1|2: LIST + RETR (and parsing) of every message in
//     the mailbox over one connection on 127.0.0.1 (0 plain, 1 STLS, 2 TLS
//     from the first byte on the POP3S port), the next messages asked for
//     while the current one is parsed (as the get-mail session does) when
//     the server announces PIPELINING.
//   SmtpSend/200: 200 messages with two attachments over one STARTTLS + AUTH
//     connection.
// Pop3RetrieveAll reports messages per second over the retrieval itself,
// from the message count to the last message, the span poplib's clock
// covers in python_baseline.py; setup_ms (connecting, TLS, logging in and
// STAT) and session_ms (connecting to QUIT) are printed beside it. CPU time
// against real time shows how much of the wait is the server's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/Socket.h"
#include "transport/VekPOP3.h"
#include "transport/VekSMTP.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Pop3RetrieveAll(benchmark::State& state) {
  if (Env("RP_TEST_POP3_PORT").empty()) {
    state.SkipWithError("no test servers");
    return;
  }
  const auto security = static_cast<rp::TMailSecurity>(state.range(0));
  int64_t messages = 0;
  double setup_ms = 0, session_ms = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    rp::platform::SimpleEventLoop pump;
    const rp::platform::Env env = rp::platform::SystemEnv(pump);
    rp::TVekPOP pop{env};
    pop.Host = Env("RP_TEST_HOST");
    pop.Port = Env(security == rp::msTLS ? "RP_TEST_POP3S_PORT" : "RP_TEST_POP3_PORT");
    pop.Security = security;
    pop.CAFile = Env("RP_TEST_CA_FILE");
    pop.UserId = Env("RP_TEST_USER");
    pop.UserPasswd = Env("RP_TEST_PASSWORD");
    std::string error;
    pop.OnError = [&](rp::TVekPOP&, int code, const std::string& text) {
      error = ": " + std::to_string(code) + " " + text;
    };
    pop.Connect();
    if (pop.Failed() || !pop.Login()) {
      state.SkipWithError(("login failed" + error).c_str());
      return;
    }
    pop.GetStat();
    const auto retrieving = std::chrono::steady_clock::now();
    setup_ms += std::chrono::duration<double, std::milli>(retrieving - started).count();
    const int count = pop.MessageCount();
    // The messages after each one are named as the get-mail session names
    // them: as many as the client sends ahead.
    std::vector<int> then;
    for (int i = 1; i <= count; ++i) {
      then.clear();
      for (int j = i + 1; j <= count && then.size() < pop.MaxRetrievalsAhead; ++j)
        then.push_back(j);
      std::unique_ptr<rp::TVekMsg> msg = pop.Retrieve(i, then);
      if (!msg) {
        state.SkipWithError(("retrieval failed" + error).c_str());
        return;
      }
      benchmark::DoNotOptimize(msg->Text.size());
      ++messages;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - retrieving).count());
    pop.Quit();
    session_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
  }
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  // Connecting, TLS, logging in and STAT, and the whole session: outside
  // the timed span here as in poplib's, shown so that they are not hidden.
  state.counters["setup_ms"] = setup_ms;
  state.counters["session_ms"] = session_ms;
}
BENCHMARK(Pop3RetrieveAll)
    ->Arg(rp::msNone)
    ->Arg(rp::msStartTLS)
    ->Arg(rp::msTLS)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SmtpSend(benchmark::State& state) {
  if (Env("RP_TEST_SMTP_PORT").empty()) {
    state.SkipWithError("no test servers");
    return;
  }
  char tmpl[] = "/tmp/rp-bench-smtp.XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = tmpl;
  std::string a1;
  for (int i = 0; i < 20000; ++i) a1 += static_cast<char>((i * 131 >> 3) & 255);
  std::string a2;
  for (int i = 0; i < 500; ++i) a2 += "attachment text line\r\n";
  WriteFile(dir + "/data.bin", a1);
  WriteFile(dir + "/notes.txt", a2);
  const int count = static_cast<int>(state.range(0));
  int64_t sent = 0;
  for (auto _ : state) {
    rp::platform::SimpleEventLoop pump;
    const rp::platform::Env env = rp::platform::SystemEnv(pump);
    rp::TVekSMTP smtp{env};
    smtp.Host = Env("RP_TEST_HOST");
    smtp.Port = Env("RP_TEST_SMTP_PORT");
    smtp.Security = rp::msStartTLS;
    smtp.CAFile = Env("RP_TEST_CA_FILE");
    smtp.AuthUserId = Env("RP_TEST_USER");
    smtp.AuthPasswd = Env("RP_TEST_PASSWORD");
    smtp.Connect();
    if (smtp.Failed()) {
      state.SkipWithError("connect failed");
      return;
    }
    for (int i = 0; i < count; ++i) {
      rp::TVekMsg msg;
      msg.From = "bench@example.org";
      msg.SendTo = Env("RP_TEST_ADDRESS");
      msg.Subject = "client bench " + std::to_string(i);
      msg.Text = {"Hello,", "this is message " + std::to_string(i) + "."};
      msg.AttachedFiles.Add(dir + "/data.bin");
      msg.AttachedFiles.Add(dir + "/notes.txt");
      if (!smtp.SendMessage(msg)) {
        state.SkipWithError("sending failed");
        return;
      }
      ++sent;
    }
    smtp.Quit();
  }
  std::filesystem::remove_all(dir);
  state.counters["messages"] = static_cast<double>(sent);
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(SmtpSend)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
