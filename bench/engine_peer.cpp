// kq_engine_peer PORT_FILE: the engine benchmarks' servers in a process of
// their own, so that a tracer of the client counts the client alone: one
// speaking versions up to 20, one up to 7. Writes their two ports to the file
// ("PORT20 PORT7") and serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <string>

#include "engine_peer.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kq_engine_peer PORT_FILE\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  kq::bench::EnginePeer newest, oldest;
  if (!newest.Start() || !oldest.Start(7)) return 1;
  const std::string temporary = std::string(argv[1]) + ".tmp";
  FILE *file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr ||
      std::fprintf(file, "%u %u\n", newest.server.port(), oldest.server.port()) < 0 ||
      std::fclose(file) != 0 || std::rename(temporary.c_str(), argv[1]) != 0)
    return 1;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
