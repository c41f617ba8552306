// The search for the XML companion when the file beside the library lacks a
// function. This test program lies in a folder of its own, with a copy of
// the stand-in companion that lacks one function beside it (see
// tests/support/xml_companion), so that the first candidate is that file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/message_numbers.h"
#include "support/scoped_environment.h"
#include "xml/companion_library.h"

namespace kq::test {
namespace {

std::string CompletePath() {
  return std::string(KQ_TEST_BINARY_DIR) + "/support/xml_companion/complete/" +
         xml::kCompanionLibraryName;
}

TEST(CompanionBeside, AnIncompleteCompanionBesideGivesWayToACompleteOneByPath) {
  char beside[xml::kCompanionPathLimit];
  ASSERT_TRUE(xml::CompanionCandidate(0, beside, sizeof beside));
  ASSERT_TRUE(std::filesystem::exists(beside)) << beside;
  ASSERT_TRUE(std::filesystem::exists(CompletePath())) << CompletePath();
  // No configuration file supplies a path.
  ScopedEnvironment config("KQCONFIG", "/nonexistent/kqapi.conf");

  {
    // Nothing complete anywhere: 8953.
    ScopedEnvironment none(xml::kCompanionPathVariable, nullptr);
    EXPECT_EQ(xml::LoadXMLLibrary(), KQ_ERROR_XML_COMPANION_UNAVAILABLE);
    EXPECT_FALSE(xml::CompanionBound());
  }

  ScopedEnvironment path(xml::kCompanionPathVariable, CompletePath().c_str());
  ASSERT_EQ(xml::LoadXMLLibrary(), 0);
  EXPECT_TRUE(xml::CompanionBound());
  // Bound to the complete file named by the path, not to the one beside.
  Dl_info where{};
  ASSERT_NE(dladdr(xml::CompanionEntry(static_cast<xml::CompanionFunction>(0)), &where), 0);
  EXPECT_EQ(std::filesystem::canonical(where.dli_fname),
            std::filesystem::canonical(CompletePath()));
  xml::ForgetCompanionForTesting();
}

}  // namespace
}  // namespace kq::test
