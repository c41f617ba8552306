/*
 * Exercises the message catalogue functions. They open a compiled catalogue by path, or by bare
 * name through the configured folder or NLSPATH, fetch texts by set and number with a default, and
 * close descriptors. The fixture compiles a small message source with gencat into a fresh
 * temporary folder and points KQCONFIG at a configuration file there. TearDown restores the
 * environment. Every fetched text is heap memory that a Text frees at scope end.
 */
#include "platform/catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/config_store.h"

namespace kq::platform {
namespace {

// Texts from GetCatalogText are released with std::free. This deleter has each Text free its text
// even when an ASSERT leaves the test early.
struct FreeText {
  void operator()(char *text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

// Builds the fixture catalogue with gencat in a folder of its own; the
// configuration store points into the same folder so tests can set the
// catalogue folder without touching the user's settings.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after success the pattern holds the new folder's
    // name.
    char pattern[] = "/tmp/kq_catalog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    {
      std::ofstream source(folder_ + "/messages.msg");
      // "$quote" makes double quotes delimit a message, which keeps the trailing space after "= "
      // in set 1, message 1. Unquoted messages run to the end of their line.
      source << "$quote \"\n"
                "$set 1\n"
                "1 \"Message not in catalog; Message number = \"\n"
                "154 Out of memory\n"
                "$set 20\n"
                "1001 Text of set twenty\n"
                "$set 255\n"
                "84 KQ_RENAMED_TIMEOUTS\n";
    }
    catalogPath_ = folder_ + "/" + kCatalogFileName;
    // Both paths are wrapped in single quotes for the shell. std::system returns 0 only when
    // gencat exits with status 0.
    std::string command = "gencat '" + catalogPath_ + "' '" + folder_ + "/messages.msg'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const char *config = std::getenv("KQCONFIG");
    savedConfig_ = config != nullptr ? config : "";
    // Kept apart from savedConfig_ so TearDown can tell an unset variable from one set to the
    // empty string.
    hadConfig_ = config != nullptr;
    setenv("KQCONFIG", (folder_ + "/kqapi.conf").c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_) {
      setenv("KQCONFIG", savedConfig_.c_str(), 1);
    } else {
      unsetenv("KQCONFIG");
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  std::string folder_;
  std::string catalogPath_;
  std::string savedConfig_;
  bool hadConfig_ = false;
};

// The cases cover found texts and the default for a missing number, a missing set, set 0 and a
// negative number.
TEST_F(Catalog, ReadsSetsOneTwentyAndTwoHundredFiftyFive) {
  int catalog = OpenCatalog(catalogPath_.c_str());
  ASSERT_GE(catalog, 0);
  struct Case {
    int set;
    int number;
    const char *expected;
  } cases[] = {
      {1, 1, "Message not in catalog; Message number = "},
      {1, 154, "Out of memory"},
      {20, 1001, "Text of set twenty"},
      {255, 84, "KQ_RENAMED_TIMEOUTS"},
      {1, 2, "default"},  // no such number
      {2, 1, "default"},  // no such set
      {0, 1, "default"},  // sets and numbers start at 1
      {255, -84, "default"},
  };
  for (const Case &c : cases) {
    Text text(GetCatalogText(catalog, c.set, c.number, "default"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), c.expected) << c.set << "," << c.number;
  }
  // A null default yields an empty string, not a null pointer.
  Text empty(GetCatalogText(catalog, 1, 2, nullptr));
  EXPECT_STREQ(empty.get(), "");
  CloseCatalog(catalog);
  // A closed descriptor gives the default, as does one never opened.
  Text closed(GetCatalogText(catalog, 1, 154, "gone"));
  EXPECT_STREQ(closed.get(), "gone");
  Text never(GetCatalogText(-1, 1, 154, "none"));
  EXPECT_STREQ(never.get(), "none");
  // A second close of the same descriptor and a close of -1 are both expected to return quietly.
  CloseCatalog(catalog);
  CloseCatalog(-1);
}

TEST_F(Catalog, FoundThroughNlspathOrTheFolderSetting) {
  const char *saved = std::getenv("NLSPATH");
  std::string savedValue = saved != nullptr ? saved : "";
  // NLSPATH is saved so the test can restore it at the end. Pointed at a folder that does not
  // exist, the bare name cannot be found.
  setenv("NLSPATH", "/nonexistent/%N", 1);
  EXPECT_EQ(OpenCatalog(kCatalogFileName), -1);

  // The folder setting is tried before the search path.
  ASSERT_TRUE(WriteConfigValue("CatalogDirectory", folder_));
  int catalog = OpenCatalog(kCatalogFileName);
  ASSERT_GE(catalog, 0);
  Text text(GetCatalogText(catalog, 20, 1001, ""));
  EXPECT_STREQ(text.get(), "Text of set twenty");
  CloseCatalog(catalog);
  // Removing the setting leaves the next lookup to NLSPATH alone.
  ASSERT_TRUE(RemoveConfigValue("CatalogDirectory"));

  // %N stands for the name being opened, so the search path reaches folder_ followed by the
  // catalogue file name.
  setenv("NLSPATH", (folder_ + "/%N").c_str(), 1);
  catalog = OpenCatalog(kCatalogFileName);
  ASSERT_GE(catalog, 0);
  Text again(GetCatalogText(catalog, 1, 154, ""));
  EXPECT_STREQ(again.get(), "Out of memory");
  CloseCatalog(catalog);

  if (saved != nullptr) {
    setenv("NLSPATH", savedValue.c_str(), 1);
  } else {
    unsetenv("NLSPATH");
  }
}

TEST_F(Catalog, DescriptorsAreIndependent) {
  EXPECT_EQ(OpenCatalog((folder_ + "/missing.cat").c_str()), -1);
  EXPECT_EQ(OpenCatalog(""), -1);
  EXPECT_EQ(OpenCatalog(nullptr), -1);
  int first = OpenCatalog(catalogPath_.c_str());
  int second = OpenCatalog(catalogPath_.c_str());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // Two opens of one file give distinct descriptors, and closing the first leaves the second
  // readable.
  EXPECT_NE(first, second);
  CloseCatalog(first);
  Text text(GetCatalogText(second, 1, 154, ""));
  EXPECT_STREQ(text.get(), "Out of memory");
  CloseCatalog(second);
}

}  // namespace
}  // namespace kq::platform
