// The fixture of the definition-call tests: a session whose server is the
// loopback server keeping definitions (DefinitionStore) over the entries of
// the entry store, behind first contact (encrypted unless the test plays a
// server without encryption), and the requests as the independent reader
// (definition_wire.py) sees them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kqapi.h"
#include "server/definition_store.h"
#include "server/entry_store.h"
#include "session/first_contact_fixture.h"
#include "support/python_runner.h"

namespace kq::test {

inline constexpr char kOrders[] = "Orders";

class DefinitionTest : public FirstContactTest {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(play_, HighestVersion()));
    entries_ = std::make_unique<EntryStore>(*server_);
    definitions_ = std::make_unique<DefinitionStore>(*server_, *entries_);
    entries_->DefineForm(kOrders, {{1, KQ_DATA_TYPE_CHAR}, {8, KQ_DATA_TYPE_CHAR}});
    char pattern[] = "/tmp/kq_definitions_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    definitions_.reset();
    entries_.reset();
    std::filesystem::remove_all(directory_);
    FirstContactTest::TearDown();
  }

  // The protocol version of the server the test plays.
  virtual uint32_t HighestVersion() const { return kHighestVersion; }

  // The requests of the procedures given, oldest first, each as the JSON
  // object the independent reader prints (keys sorted).
  std::vector<std::string> WireRequests(const std::set<uint32_t> &procedures) {
    const std::string records = directory_ + "/records";
    {
      std::ofstream out(records);
      for (const ReceivedCall &call : loopback_.Calls())
        if (procedures.count(call.procedure) != 0)
          out << ToHex(call.record.data(), call.record.size()) << "\n";
    }
    std::string output;
    EXPECT_EQ(RunPython(KQ_PYTHON,
                        "import sys\nsys.argv = ['', '" + records + "']\nsys.path.insert(0, '" +
                            std::string(KQ_TEST_SOURCE_DIR) +
                            "/api/definition')\nimport definition_wire\ndefinition_wire.main()\n",
                        output),
              0)
        << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The calls of a procedure the server received (in the clear or not).
  size_t CallsOf(uint32_t procedure) {
    size_t count = 0;
    for (const ReceivedCall &call : loopback_.Calls())
      if ((call.procedure & ~kEncryptedCall) == procedure) ++count;
    return count;
  }

  ServerPlay play_;
  std::unique_ptr<EntryStore> entries_;
  std::unique_ptr<DefinitionStore> definitions_;
  std::string directory_;
};

// A definition test whose server takes requests in the clear, so that the
// independent reader can read them.
class DefinitionWireTest : public DefinitionTest {
 protected:
  DefinitionWireTest() { play_.policy = 2; }
};

// A form list of the caller's: type 1 and 255-byte names.
class Forms {
 public:
  explicit Forms(const std::vector<std::string> &names)
      : names_(std::make_unique<KQNameType[]>(names.size())) {
    for (size_t i = 0; i < names.size(); ++i)
      std::strncpy(names_[i], names[i].c_str(), sizeof(KQNameType) - 1);
    list_ = KQNameList{static_cast<uint32_t>(names.size()), names_.get()};
    connect_.type = 1;
    connect_.u.schemaList = &list_;
  }
  KQWorkflowConnectStruct *get() { return &connect_; }

 private:
  std::unique_ptr<KQNameType[]> names_;
  KQNameList list_{};
  KQWorkflowConnectStruct connect_{};
};

// Log actions (type 3) writing to the files named.
class LogActions {
 public:
  explicit LogActions(size_t count, const char *file = "route.log") : file_(file) {
    actions_.resize(count);
    for (KQFilterActionStruct &action : actions_) {
      action.action = 3;
      action.u.logFile = file_.data();
    }
    list_ = KQFilterActionList{static_cast<uint32_t>(count), actions_.data()};
  }
  KQFilterActionList *get() { return &list_; }

 private:
  std::string file_;
  std::vector<KQFilterActionStruct> actions_;
  KQFilterActionList list_{};
};

// The message numbers of a status list, in order.
inline std::vector<int> Numbers(const KQStatusList &status) {
  std::vector<int> numbers;
  for (uint32_t i = 0; i < status.numItems; ++i) numbers.push_back(status.items[i].messageNum);
  return numbers;
}

}  // namespace kq::test
