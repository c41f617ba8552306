/*
 * Tests the dynamic library helpers: finding the folder of the file the code was loaded from, and
 * opening a shared library, looking up a symbol, reporting errors and closing it. The system zlib
 * serves as the library to load.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>

namespace kq::platform {
namespace {

TEST(DynamicLibrary, OwnDirectoryIsTheFolderOfTheLoadedFile) {
  // The tests link the code statically, so its file is the test program.
  char program[PATH_MAX];
  // readlink does not add a NUL, so the returned length is used and one byte is kept spare.
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  ASSERT_GT(length, 0);
  std::string expected(program, static_cast<std::size_t>(length));
  // The trailing slash is kept, so "/a/b/prog" becomes "/a/b/".
  expected.erase(expected.rfind('/') + 1);

  char folder[PATH_MAX];
  ASSERT_TRUE(OwnDirectory(folder, sizeof folder));
  EXPECT_EQ(folder, expected);
  EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
  char small[2];
  // A two-byte buffer cannot hold this folder, so the call fails and leaves an empty string.
  EXPECT_FALSE(OwnDirectory(small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST(DynamicLibrary, OpensLooksUpAndCloses) {
  void *library = OpenLibrary("libz.so.1");
  ASSERT_NE(library, nullptr) << LastLibraryError();
  using VersionCall = const char *(*)();
  auto version = reinterpret_cast<VersionCall>(FindSymbol(library, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  // The looked-up function must give the same text as the zlibVersion linked into the test.
  EXPECT_STREQ(version(), zlibVersion());
  EXPECT_EQ(FindSymbol(library, "no_such_symbol_here"), nullptr);
  // A failed lookup leaves a non-empty error text.
  EXPECT_STRNE(LastLibraryError(), "");
  CloseLibrary(library);

  EXPECT_EQ(OpenLibrary("/nonexistent/libnothing.so"), nullptr);
  EXPECT_NE(std::strstr(LastLibraryError(), "libnothing"), nullptr);
  EXPECT_EQ(OpenLibrary(""), nullptr);
  // A null handle is tolerated both by the lookup and by closing.
  EXPECT_EQ(FindSymbol(nullptr, "zlibVersion"), nullptr);
  CloseLibrary(nullptr);
}

}  // namespace
}  // namespace kq::platform
