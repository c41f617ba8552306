// The message table against the catalogue the build makes from it: every
// number the library reports reads its own text, the public names carry the
// table's numbers, the environment-variable names stand in set 255, and the
// generator puts 120000 to 120999 into set 20 and refuses a faulty table.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/environment_names.h"
#include "session/core/session_context.h"
#include "session/status/message_catalog.h"
#include "session_fixture.h"

namespace kq::test {
namespace {

struct MessageRow {
  const char *name;
  int number;
  const char *text;
  int publicValue;  // the name's value in kq/message_numbers.h
};

// Expanded as the table stands. The name, not stringified, is expanded by
// the preprocessor through the generated public header.
const MessageRow kMessages[] = {
#define KQ_MESSAGE(name, number, text) {#name, number, text, name},
#include "platform/message_numbers.def"
};

struct SecondName {
  const char *name;
  int number;
  int publicValue;
};

const SecondName kSecondNames[] = {
#define KQ_MESSAGE_SAME(name, number) {#name, number, name},
#include "platform/message_numbers.def"
};

struct EnvironmentRow {
  unsigned number;
  const char *name;
};

const EnvironmentRow kEnvironmentNames[] = {
#define KQ_ENVIRONMENT_NAME(identifier, number, name) {number, name},
#include "platform/environment_names.def"
};

std::string MessageText(int number) {
  char buffer[kMessageTextSize];
  KQGetMessageText(number, buffer);
  return buffer;
}

class MessageTableTest : public PrivateEnvironment {
 protected:
  void UseBuiltCatalogue() {
    std::filesystem::copy_file(KQ_BUILT_CATALOG, folder_ / "quillon.cat",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Runs the generator on two tables written into the folder and makes the
  // folder's catalogue from its output; the generator's exit status.
  int Generate(const std::string &messages, const std::string &environment) {
    std::ofstream(folder_ / "messages.def") << messages;
    std::ofstream(folder_ / "environment.def") << environment;
    const std::filesystem::path out = folder_ / "generated";
    const std::string command =
        std::string(KQ_PYTHON) + " " + KQ_TEST_SOURCE_DIR + "/../tools/messages/gen_messages.py " +
        (folder_ / "messages.def").string() + " " + (folder_ / "environment.def").string() + " " +
        out.string() + " 2>/dev/null";
    const int status = std::system(command.c_str());
    if (status != 0) return status;
    const std::string gencat =
        "gencat " + (folder_ / "quillon.cat").string() + " " + (out / "quillon.msg").string();
    return std::system(gencat.c_str());
  }
};

TEST_F(MessageTableTest, EveryNumberReadsItsTextFromTheBuiltCatalogue) {
  UseBuiltCatalogue();
  for (const MessageRow &row : kMessages) {
    EXPECT_EQ(row.publicValue, row.number) << row.name;
    ASSERT_NE(row.text[0], '\0') << row.name;
    EXPECT_EQ(MessageText(row.number), row.text) << row.name;
  }
  for (const SecondName &row : kSecondNames) {
    EXPECT_EQ(row.publicValue, row.number) << row.name;
    const std::string text = MessageText(row.number);
    EXPECT_FALSE(text.empty()) << row.name;
    EXPECT_EQ(text.rfind("No text for message number", 0), std::string::npos) << row.name;
  }
  // A number the library never reports reads the catalogue's lead text.
  EXPECT_EQ(MessageText(7777), "No text for message number 7777");
}

TEST_F(MessageTableTest, EnvironmentNamesStandInSet255AndAreRead) {
  UseBuiltCatalogue();
  KQControlStruct control{};
  OwnedStatus status;
  ScopedEnv size("KQRPC_RESPONSE_SIZE", "8192");
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  for (const EnvironmentRow &row : kEnvironmentNames) {
    const char *text = KQGetCatalogText(platform::kEnvironmentNameSet, row.number);
    ASSERT_NE(text, nullptr) << row.name;
    EXPECT_STREQ(text, row.name);
  }
  // The session read its chunk size under the name the catalogue gave.
  EXPECT_EQ(static_cast<SessionContext *>(control.session)->responseChunkSize, 8192);
  KQTermination(&control, &status);
}

TEST_F(MessageTableTest, GeneratorAddressesSetTwentyAndSecondNames) {
  ASSERT_EQ(Generate("KQ_CATALOG_TEXT(1, 1, \"Unknown number \")\n"
                     "KQ_MESSAGE(KQ_TEST_PLAIN, 42, \"Plain text\")\n"
                     "// KQ_MESSAGE(KQ_TEST_COMMENTED, 43, \"not a row\")\n"
                     "KQ_MESSAGE(KQ_TEST_FIRST, 120000,\n           \"First of set twenty\")\n"
                     "KQ_MESSAGE(KQ_TEST_LAST, 120999, \"Last of set twenty\")\n"
                     "KQ_MESSAGE_SAME(KQ_TEST_AGAIN, 42)\n",
                     "KQ_ENVIRONMENT_NAME(Logging, 88, \"MY_LOGGING\")\n"),
            0);
  EXPECT_EQ(MessageText(42), "Plain text");
  EXPECT_EQ(MessageText(43), "Unknown number 43");
  EXPECT_EQ(MessageText(120000), "First of set twenty");
  EXPECT_EQ(MessageText(120999), "Last of set twenty");
  EXPECT_EQ(MessageText(1000), "Unknown number 1000");  // 120000 is not text 1000 of set 1

  std::ifstream header(folder_ / "generated" / "kq" / "message_numbers.h");
  const std::string declared((std::istreambuf_iterator<char>(header)),
                             std::istreambuf_iterator<char>());
  EXPECT_NE(declared.find("#define KQ_TEST_AGAIN 42 /* Plain text */"), std::string::npos);
  EXPECT_NE(declared.find("#define KQ_TEST_FIRST 120000 "), std::string::npos);
  EXPECT_EQ(declared.find("KQ_TEST_COMMENTED"), std::string::npos);

  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  EXPECT_STREQ(KQGetCatalogText(platform::kEnvironmentNameSet, 88), "MY_LOGGING");
  KQTermination(&control, &status);
}

TEST_F(MessageTableTest, GeneratorRefusesAFaultyTable) {
  const std::string twice = "KQ_MESSAGE(KQ_A, 42, \"One\")\n";
  const std::vector<std::string> faulty = {
      twice + "KQ_MESSAGE(KQ_B, 42, \"Another text for the same number\")\n",
      twice + "KQ_MESSAGE(KQ_A, 43, \"The same name twice\")\n",
      twice + "KQ_MESSAGE_SAME(KQ_B, 44)\n",  // a second name of no text
      "KQ_MESSAGE(KQ_A, 42, \"\")\n",         // an empty text
      "KQ_MESSAGE(KQ_A, 42, \"" + std::string(256, 'x') + "\")\n",
      "KQ_MESSAGE(KQ_A, 42, Unquoted)\n",  // a row the generator cannot read
      "KQ_MESSAGE(KQ_A, 42, \"Quote \\\" inside\")\n",
  };
  for (const std::string &table : faulty) EXPECT_NE(Generate(table, ""), 0) << table;
}

}  // namespace
}  // namespace kq::test
