/*
 * Checks the host name and host lookup helpers against Python's socket module, which is run as a
 * child process. Lookups of the local name and "localhost" must agree with getaddrinfo, and bad
 * names, small buffers and null names must fail.
 */
#include "platform/host_lookup.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "support/python_runner.h"

namespace kq::platform {
namespace {

std::string Python(const std::string &script) {
  std::string output;
  EXPECT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << script;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(HostLookup, AgreesWithPythonsSocketModule) {
  char name[256];
  ASSERT_EQ(LocalHostName(name, sizeof name), 0);
  EXPECT_EQ(name, Python("import socket\nprint(socket.gethostname())"));

  for (const std::string &host : {std::string(name), std::string("localhost")}) {
    HostEntry entry{};
    char buffer[kHostEntryBufferSize];
    // On success the call returns the pointer to the entry it was given.
    ASSERT_EQ(LookupHostEntry(host.c_str(), &entry, buffer, sizeof buffer), &entry) << host;
    // The canonical name comes from the first getaddrinfo result requested with AI_CANONNAME; its
    // fourth field is that name.
    EXPECT_EQ(entry.officialName,
              Python("import socket\nprint(socket.getaddrinfo('" + host +
                     "', None, type=socket.SOCK_STREAM, flags=socket.AI_CANONNAME)[0][3])"));
    EXPECT_TRUE(entry.family == AF_INET || entry.family == AF_INET6);
  }
}

TEST(HostLookup, FailuresGiveNull) {
  HostEntry entry{};
  char buffer[kHostEntryBufferSize];
  EXPECT_EQ(LookupHostEntry("no-such-host.invalid", &entry, buffer, sizeof buffer), nullptr);
  char tiny[4];
  // A four-byte buffer cannot hold the entry's data, so the lookup returns null instead of a
  // partial entry.
  EXPECT_EQ(LookupHostEntry("localhost", &entry, tiny, sizeof tiny), nullptr);
  EXPECT_EQ(LookupHostEntry(nullptr, &entry, buffer, sizeof buffer), nullptr);
  char name[1];
  // A one-byte buffer holds only the NUL, so the call returns -1 and leaves it empty.
  EXPECT_EQ(LocalHostName(name, sizeof name), -1);
  EXPECT_STREQ(name, "");
}

}  // namespace
}  // namespace kq::platform
