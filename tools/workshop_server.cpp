// Serves a folder of workshop pages and pictures on a local address until it
// is interrupted, for trying the program without the real workshop.
//   qlx_workshop_server ROOT [PORT [HOST]]
// ROOT holds pages/<id>.html, images/<name> and optionally behaviour.txt.
// PORT 0 picks a free port; the address served is printed on one line.
// The environment may ask for a slower or stricter server:
//   QLX_WORKSHOP_LATENCY_MS      each reply delayed this long
//   QLX_WORKSHOP_MAX_CONNECTIONS connections beyond this many are dropped
//   QLX_WORKSHOP_TOO_MANY_ABOVE  requests beyond this many at once get 429
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "workshop_server_lib.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s ROOT [PORT [HOST]]\n", argv[0]);
    return 2;
  }
  qlx::tools::WorkshopServerOptions options;
  options.root = argv[1];
  if (argc >= 3) options.port = std::atoi(argv[2]);
  if (argc >= 4) options.host = argv[3];
  auto number = [](const char* name, int& out) {
    if (const char* v = std::getenv(name)) out = std::atoi(v);
  };
  number("QLX_WORKSHOP_LATENCY_MS", options.latencyMs);
  number("QLX_WORKSHOP_MAX_CONNECTIONS", options.maxConnections);
  number("QLX_WORKSHOP_TOO_MANY_ABOVE", options.tooManyAbove);

  // Wait for the end signals on this thread; the server's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  qlx::tools::WorkshopServer server(options);
  if (!server.start()) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  std::printf("%s\n", server.pagePrefix().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&signals, &sig);
  server.stop();
  return 0;
}
