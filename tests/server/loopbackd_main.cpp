// kqloopbackd: the loopback server as a program, for the example and for
// trying the library by hand (the README describes what it serves). It plays
// a server that requires encryption: key exchange, server information and end
// of session; it keeps the entries of the form "Orders" and serves the form,
// field and view definitions of its forms. Serves until SIGINT or SIGTERM,
// then lists the calls it served.
//   kqloopbackd [--port-file FILE] [--highest-version N] [--register]
#include "server/loopback_server.h"

#include "server/definition_store.h"
#include "server/entry_store.h"
#include "server/first_contact_server.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kqloopbackd [--port-file FILE] [--highest-version N] [--register]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  kq::test::ServerOptions options;
  const char *port_file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port-file") == 0 && i + 1 < argc) {
      port_file = argv[++i];
    } else if (std::strcmp(argv[i], "--highest-version") == 0 && i + 1 < argc) {
      char *end = nullptr;
      const unsigned long version = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || version < kq::test::kLowestVersion || version > kq::test::kHighestVersion)
        return Usage();
      options.highest_version = static_cast<uint32_t>(version);
    } else if (std::strcmp(argv[i], "--register") == 0) {
      options.register_with_rpcbind = true;
    } else {
      return Usage();
    }
  }

  // Wait for the stop signals synchronously: block them before the server's
  // threads start, so that every thread inherits the mask. A shell that
  // starts the server in the background has it ignore SIGINT, which would
  // then never arrive: Ctrl-C, or kill -INT, stops it however it started.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  kq::test::LoopbackServer server;
  if (!server.Start(options)) {
    std::fprintf(stderr, "kqloopbackd: %s\n", server.error().c_str());
    return 1;
  }
  kq::test::FirstContactServer first_contact(server, kq::test::ServerPlay{});
  kq::test::EntryStore entries(first_contact);
  kq::test::DefinitionStore definitions(first_contact, entries);
  definitions.DefineForm("Orders",
                         {{1, KQ_DATA_TYPE_CHAR, "Request ID", {}},
                          {7, KQ_DATA_TYPE_ENUM, "Status", {"New", "Assigned", "Closed"}},
                          {8, KQ_DATA_TYPE_CHAR, "Description", {}},
                          {536870913, KQ_DATA_TYPE_INTEGER, "Quantity", {}},
                          {536870914, KQ_DATA_TYPE_ATTACH, "Notes", {}}},
                         {"Default Admin View"});
  if (port_file != nullptr) {
    // Written to a temporary name and renamed, so that a reader polling the
    // file never sees a partial number.
    const std::string temporary = std::string(port_file) + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr || std::fprintf(file, "%u\n", server.port()) < 0 ||
        std::fclose(file) != 0 || std::rename(temporary.c_str(), port_file) != 0) {
      std::fprintf(stderr, "kqloopbackd: cannot write %s\n", port_file);
      return 1;
    }
  }
  std::printf("kqloopbackd: serving on 127.0.0.1%s port %u\n",
              server.serves_ipv6() ? " and ::1" : "", server.port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  constexpr uint32_t kEncrypted = 0x8000;
  for (const kq::test::ReceivedCall &call : server.Calls())
    std::printf("kqloopbackd: served procedure %u in protocol version %u, %s\n",
                call.procedure & ~kEncrypted, call.version,
                (call.procedure & kEncrypted) != 0 ? "encrypted" : "in the clear");
  std::fflush(stdout);
  server.Stop();
  return 0;
}
