// Loading and binding the XML companion library: where it is looked for,
// the retry after a failed load, and a library that lacks a function.
#include "xml/companion_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/message_numbers.h"
#include "xml_call_invokers.h"
#include "xml_fixture.h"

namespace kq::test {
namespace {

using xml::CompanionBound;
using xml::CompanionCandidate;
using xml::LoadXMLLibrary;

class CompanionLibraryTest : public XmlBridgeTest {};

std::string Candidate(int candidate) {
  char path[xml::kCompanionPathLimit];
  return CompanionCandidate(candidate, path, sizeof path) ? path : "(none)";
}

TEST_F(CompanionLibraryTest, IsLookedForBesideTheLibraryThenAtAnAbsolutePathSetting) {
  char own[xml::kCompanionPathLimit];
  ASSERT_TRUE(platform::OwnDirectory(own, sizeof own));
  EXPECT_EQ(Candidate(0), std::string(own) + "libkqxmlutil81.so");

  // The environment variable first, then the configuration value; a path
  // that is not absolute (a bare name would go through the system's search,
  // a relative one through the current folder) is never taken.
  struct Case {
    const char *variable;
    const char *setting;
    const char *expected;
  };
  const Case cases[] = {
      {"/opt/xml/libkqxmlutil81.so", "/etc/other.so", "/opt/xml/libkqxmlutil81.so"},
      {nullptr, "/etc/other.so", "/etc/other.so"},
      {"", "/etc/other.so", "/etc/other.so"},
      {"libkqxmlutil81.so", "/etc/other.so", "(none)"},
      {"lib/libkqxmlutil81.so", nullptr, "(none)"},
      {nullptr, "libkqxmlutil81.so", "(none)"},
      {nullptr, nullptr, "(none)"},
  };
  for (const Case &c : cases) {
    ScopedEnv variable(xml::kCompanionPathVariable, c.variable);
    WriteConfig(c.setting != nullptr
                    ? std::vector<std::string>{std::string("XmlLibrary=") + c.setting}
                    : std::vector<std::string>{});
    EXPECT_EQ(Candidate(1), c.expected)
        << (c.variable ? c.variable : "-") << " / " << (c.setting ? c.setting : "-");
  }
  EXPECT_EQ(Candidate(2), "(none)");
}

TEST_F(CompanionLibraryTest, AbsentAtTheFirstCallAndPresentAtTheSecond) {
  UseCompanionAt("/nonexistent/libkqxmlutil81.so");
  OwnedStatus status;
  EXPECT_EQ(CallByName("KQGetFilterFromXML", &status), 2);
  EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_XML_COMPANION_UNAVAILABLE}}));
  EXPECT_EQ(status.items[0].appendedText, nullptr);
  EXPECT_FALSE(CompanionBound());
  // The release calls have no status list: they return the number.
  EXPECT_EQ(FreeKQXMLInputDoc(nullptr, 0), KQ_ERROR_XML_COMPANION_UNAVAILABLE);

  UseCompanion("complete");
  OwnedStatus second;
  EXPECT_EQ(CallByName("KQGetFilterFromXML", &second), 0);
  EXPECT_EQ(second.numItems, 0u);
  EXPECT_TRUE(CompanionBound());
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].function, "GetFilterFromXML");

  // Bound for good: a later change of the setting changes nothing.
  UseCompanionAt("/nonexistent/libkqxmlutil81.so");
  EXPECT_EQ(LoadXMLLibrary(), 0);
}

TEST_F(CompanionLibraryTest, ALibraryLackingAFunctionIsNeverBound) {
  UseCompanion("lacking");
  KQControlStruct &control = OpenSession();
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (std::size_t i = 0; i < kXmlCallInvokerCount; ++i) {
      const XmlCallInvoker &call = kXmlCallInvokers[i];
      const bool release = std::strncmp(call.name, "Free", 4) == 0;
      OwnedStatus status;
      const int result =
          release ? CallByName(call.name, nullptr) : CallByName(call.name, &status, &control);
      if (std::strcmp(call.name, "FreeKQXMLParserHandle") == 0) {
        EXPECT_EQ(result, 0) << call.name;  // never loads the companion
      } else if (release) {
        EXPECT_EQ(result, KQ_ERROR_XML_COMPANION_UNAVAILABLE) << call.name;
      } else {
        EXPECT_EQ(result, 2) << call.name;
        EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_XML_COMPANION_UNAVAILABLE}})) << call.name;
      }
    }
  }
  EXPECT_FALSE(CompanionBound());
  // The refused library was unloaded again.
  EXPECT_EQ(dlopen(StandinPath("lacking").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(CompanionLibraryTest, ASessionThatNeverUsedXmlDoesNotLoadTheCompanion) {
  KQControlStruct &control = OpenSession();
  OwnedStatus status;
  EXPECT_EQ(KQTermination(&control, &status), 0);
  EXPECT_FALSE(CompanionBound());
  EXPECT_EQ(FreeKQXMLParserHandle(nullptr, 0), 0);
  EXPECT_FALSE(CompanionBound());
}

}  // namespace
}  // namespace kq::test
