// KQLoadKQQualifierStruct against the loopback server serving a form's
// fields and views: the view a text's labels come from, the field table
// from the several-fields call or field by field, faults with their
// position, and the keyword values that ask the server with the control
// record the load remembers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "api/admin/admin_fixture.h"
#include "kq/codecs.h"
#include "kq/release.h"

namespace kq::test {
namespace {

// Procedure numbers the handlers are registered under and the calls are counted by.
constexpr uint32_t kGetField = 12;
constexpr uint32_t kGetListField = 15;
constexpr uint32_t kGetListGroup = 33;
constexpr uint32_t kGetVui = 62;
constexpr uint32_t kGetListVui = 66;
constexpr uint32_t kGetMultipleFields = 79;

// Property ids in display property lists: the label property carries a view's or field's label,
// and the default-view property, set to enum 1, marks the default view.
constexpr uint32_t kLabelProperty = 20;
constexpr uint32_t kDefaultViewProperty = 161;

// A view served by id; isDefault adds the default-view property to its reply.
struct TestView {
  KQInternalId id;
  std::string label;
  bool isDefault = false;
};

// A field of the served form; the several-fields and single-field replies are both built from the
// same entry.
struct TestField {
  KQInternalId id;
  uint32_t dataType;
  std::string name;
  std::string commonLabel;                     // empty: no label property
  std::map<KQInternalId, std::string> labels;  // per view; "#" a label that is no text
  std::vector<std::string> items;              // enumerated: regular items
};

// Casts a typed XDR filter to the generic xdrproc_t the handlers take.
template <class F>
xdrproc_t Filter(F filter) {
  return reinterpret_cast<xdrproc_t>(filter);
}

class QualifierLoadTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // View 302 is the default. Summary has labels in 301 and 302 only, so view 303 falls back to
    // its common label; Count has no common label and a label in 302 that is no text.
    views_ = {{301, "Admin View"}, {302, "Web View", true}, {303, "Other View"}};
    fields_ = {
        {536870913,
         KQ_DATA_TYPE_CHAR,
         "Summary",
         "Short Description",
         {{301, "Admin Summary"}, {302, "Web Summary"}},
         {}},
        {7, KQ_DATA_TYPE_ENUM, "Status", "Status", {}, {"New", "Assigned", "Closed"}},
        {536870914, KQ_DATA_TYPE_INTEGER, "Count", "", {{302, "#"}}, {}},
    };
    // The handlers read views_, fields_, missing_ and multipleFails_ through this when a call
    // arrives, so a test may change them after SetUp and the next load sees it.
    Serve();
  }

  // Answers the five procedures from views_ and fields_.
  void Serve() {
    server_->Serve(
        kGetListField,
        TypedHandler<GetListFieldArgs, IdListResult>(
            Filter(xdr_GetListFieldArgs), Filter(xdr_IdListResult),
            [this](const ReceivedCall &, const GetListFieldArgs &args, IdListResult &result) {
              // Every reply echoes the session id of its call.
              result.control.sessionId = args.control.sessionId;
              // The ids live in a member so the reply's pointer outlives the handler; they are
              // rebuilt on each call.
              fieldIds_.clear();
              for (const TestField &field : fields_) fieldIds_.push_back(field.id);
              result.ids = {static_cast<uint32_t>(fieldIds_.size()), fieldIds_.data()};
            }));
    server_->Serve(
        kGetListVui,
        TypedHandler<GetListVUIArgs, IdListResult>(
            Filter(xdr_GetListVUIArgs), Filter(xdr_IdListResult),
            [this](const ReceivedCall &, const GetListVUIArgs &args, IdListResult &result) {
              result.control.sessionId = args.control.sessionId;
              viewIds_.clear();
              for (const TestView &view : views_) viewIds_.push_back(view.id);
              result.ids = {static_cast<uint32_t>(viewIds_.size()), viewIds_.data()};
            }));
    server_->Serve(
        kGetVui,
        TypedHandler<FieldIdArgs, GetVUIResult>(
            Filter(xdr_FieldIdArgs), Filter(xdr_GetVUIResult),
            [this](const ReceivedCall &, const FieldIdArgs &args, GetVUIResult &result) {
              result.control.sessionId = args.control.sessionId;
              // A view is matched by id; an unknown id gets a reply with no display properties.
              for (const TestView &view : views_) {
                if (view.id != args.id) continue;
                std::vector<KQPropStruct> &props = Props();
                // The default view's reply carries the default-view property before its label.
                if (view.isDefault) props.push_back(Enum(kDefaultViewProperty, 1));
                props.push_back(Label(view.label));
                result.displayProperties = {static_cast<uint32_t>(props.size()), props.data()};
              }
            }));
    server_->Serve(
        kGetMultipleFields,
        TypedHandler<IdListArgs, GetMultipleFieldsResult>(
            Filter(xdr_IdListArgs), Filter(xdr_GetMultipleFieldsResult),
            [this](const ReceivedCall &, const IdListArgs &args, GetMultipleFieldsResult &result) {
              result.control.sessionId = args.control.sessionId;
              // Each reply array has one slot per asked id, in the asked order.
              const uint32_t count = args.ids.numItems;
              auto &exists = Store<KQBoolean>(count);
              auto &names = Store<KQNameType>(count);
              auto &types = Store<uint32_t>(count);
              auto &limits = Store<KQFieldLimitStruct>(count);
              auto &displays = Store<KQDisplayInstanceList>(count);
              for (uint32_t i = 0; i < count; ++i) {
                const TestField *field = Find(args.ids.items[i]);
                // An id the form lacks, or the one in missing_, is reported as not existing, and
                // its other slots stay value-initialised.
                exists[i] = field != nullptr && field->id != missing_;
                if (!exists[i]) continue;
                std::strcpy(names[i], field->name.c_str());
                types[i] = field->dataType;
                limits[i] = Limit(*field);
                displays[i] = Display(*field);
              }
              result.exists = {count, exists.data()};
              result.names = {count, names.data()};
              result.dataTypes = {count, types.data()};
              result.limits = {count, limits.data()};
              result.displays = {count, displays.data()};
              // With multipleFails_ the reply still describes every field but adds the error
              // status in failure_.
              if (multipleFails_) result.status = {1, &failure_};
            }));
    server_->Serve(kGetField, TypedHandler<FieldIdArgs, GetFieldResult>(
                                  Filter(xdr_FieldIdArgs), Filter(xdr_GetFieldResult),
                                  [this](const ReceivedCall &, const FieldIdArgs &args,
                                         GetFieldResult &result) {
                                    result.control.sessionId = args.control.sessionId;
                                    const TestField *field = Find(args.id);
                                    // An unknown id gets a reply holding only the session id.
                                    if (field == nullptr) return;
                                    std::strcpy(result.fieldName, field->name.c_str());
                                    result.dataType = field->dataType;
                                    result.limit = Limit(*field);
                                    result.display = Display(*field);
                                  }));
  }

  // Linear search; the returned pointer stays valid until fields_ is changed.
  const TestField *Find(KQInternalId id) const {
    for (const TestField &field : fields_)
      if (field.id == id) return &field;
    return nullptr;
  }

  // Storage the replies point into, kept until the test ends.
  template <class T>
  std::vector<T> &Store(size_t count) {
    // At least one element is made, so a count of zero, such as a field with no view labels, still
    // gives a non-null data pointer. owned_ deletes the block with its own type when the fixture
    // is destroyed.
    auto *block = new std::vector<T>(std::max<size_t>(count, 1));
    owned_.emplace_back(block, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    return *block;
  }
  std::vector<KQPropStruct> &Props() {
    auto *props = new std::vector<KQPropStruct>();
    props->reserve(4);
    owned_.emplace_back(props, [](void *p) { delete static_cast<std::vector<KQPropStruct> *>(p); });
    return *props;
  }
  // texts_ is a deque, so adding a string never moves earlier ones and every pointer handed out
  // stays valid.
  char *Text(const std::string &text) { return texts_.emplace_back(text).data(); }
  KQPropStruct Label(const std::string &label) {
    KQPropStruct property{};
    property.fieldId = kLabelProperty;
    // "#" becomes an integer-typed label value, a label that is no text.
    if (label == "#") {
      property.value.dataType = KQ_DATA_TYPE_INTEGER;
      property.value.u.intVal = 5;
    } else {
      property.value.dataType = KQ_DATA_TYPE_CHAR;
      property.value.u.charVal = Text(label);
    }
    return property;
  }
  static KQPropStruct Enum(uint32_t tag, uint32_t value) {
    KQPropStruct property{};
    property.fieldId = tag;
    property.value.dataType = KQ_DATA_TYPE_ENUM;
    property.value.u.enumVal = value;
    return property;
  }
  // Puts the common label in commonProps only when there is one, then one instance per view label;
  // std::map yields them by ascending view id. Summary gives instances for 301 and 302, count 2;
  // Status gives none.
  KQDisplayInstanceList Display(const TestField &field) {
    KQDisplayInstanceList display{};
    if (!field.commonLabel.empty()) {
      std::vector<KQPropStruct> &common = Props();
      common.push_back(Label(field.commonLabel));
      display.commonProps = {1, common.data()};
    }
    auto &instances = Store<KQDisplayInstanceStruct>(field.labels.size());
    uint32_t count = 0;
    for (const auto &[view, label] : field.labels) {
      std::vector<KQPropStruct> &props = Props();
      props.push_back(Label(label));
      instances[count++] = KQDisplayInstanceStruct{view, {1, props.data()}};
    }
    display.instances = {count, instances.data()};
    return display;
  }
  // Fields without items get a zero limit; enumerated ones a regular list of their item names in
  // order. For Status's New, Assigned, Closed the tests expect "Closed" to load as enum value 2.
  KQFieldLimitStruct Limit(const TestField &field) {
    KQFieldLimitStruct limit{};
    if (field.items.empty()) return limit;
    limit.dataType = KQ_DATA_TYPE_ENUM;
    limit.u.enumLimits.listStyle = 1;
    auto &names = Store<KQNameType>(field.items.size());
    for (size_t i = 0; i < field.items.size(); ++i) std::strcpy(names[i], field.items[i].c_str());
    limit.u.enumLimits.u.regularList = {static_cast<uint32_t>(field.items.size()), names.data()};
    return limit;
  }

  // Masks out kEncryptedCall so encrypted and plain calls of one procedure count alike.
  size_t Count(uint32_t procedure) const {
    size_t count = 0;
    for (const ReceivedCall &call : loopback_.Calls())
      count += (call.procedure & ~kEncryptedCall) == procedure;
    return count;
  }

  struct Loaded {
    int result;
    std::string tree;  // the relations' operands: fields as f<id>, values by type
    std::vector<std::pair<unsigned, int>> statuses;
    std::string appended;
  };
  // Loads text for the form "Tickets" in the named view, or none, and keeps the result, the tree
  // as Describe prints it, the status entries and the first status's appended text.
  Loaded Load(const char *text, const char *view = nullptr) {
    KQQualifierStruct qualifier{};
    OwnedStatus status;
    // Braced initialisers are evaluated left to right, so Describe and Entries see what the load
    // call left in qualifier and status.
    Loaded loaded{KQLoadKQQualifierStruct(&control_, "Tickets", view, text, &qualifier, &status),
                  Describe(qualifier), Entries(status),
                  status.numItems > 0 && status.items[0].appendedText != nullptr
                      ? status.items[0].appendedText
                      : ""};
    // The tree is freed only after Describe has copied it into text.
    FreeKQQualifierStruct(&qualifier, 0);
    return loaded;
  }
  // Fields print as f<id>, character values quoted, enums as enum:<n>, any other value type as its
  // intVal; a tag that is neither field nor value prints as tag<n>.
  static std::string Operand(const KQFieldValueOrArithStruct &operand) {
    if (operand.tag == 1) return "f" + std::to_string(operand.u.fieldId);
    if (operand.tag != 2) return "tag" + std::to_string(operand.tag);
    const KQValueStruct &value = operand.u.value;
    if (value.dataType == KQ_DATA_TYPE_CHAR) return std::string("\"") + value.u.charVal + "\"";
    if (value.dataType == KQ_DATA_TYPE_ENUM) return "enum:" + std::to_string(value.u.enumVal);
    return std::to_string(value.u.intVal);
  }
  // An empty qualifier prints as nothing, AND recursively, a relation as left=right, other
  // operations as op<n>. Example: AND(f7=enum:1,f536870913="y").
  static std::string Describe(const KQQualifierStruct &qualifier) {
    switch (qualifier.operation) {
      case 0:
        return "";
      case 1:
        return "AND(" + Describe(*qualifier.u.andor.left) + "," +
               Describe(*qualifier.u.andor.right) + ")";
      case 4:
        return Operand(qualifier.u.relOp->left) + "=" + Operand(qualifier.u.relOp->right);
      default:
        return "op" + std::to_string(qualifier.operation);
    }
  }

  std::vector<TestView> views_;
  std::vector<TestField> fields_;
  KQInternalId missing_ = 0;    // reported missing by the several-fields call
  bool multipleFails_ = false;  // the several-fields call answers with an error
  char refused_[8] = "Refused";
  // The status text points at refused_, a member, so it lives as long as the fixture.
  KQStatusStruct failure_{KQ_MESSAGE_ERROR, 9999, refused_, nullptr};
  std::vector<KQInternalId> fieldIds_, viewIds_;
  std::deque<std::string> texts_;
  // Type-erased owners for the Store and Props blocks, each with its own deleter.
  std::vector<std::unique_ptr<void, void (*)(void *)>> owned_;
};

TEST_F(QualifierLoadTest, BlankTextsAskNothing) {
  // The unchanged call count shows that blank, whitespace-only and null texts load an empty tree
  // with result 0 without asking the server.
  const size_t before = loopback_.Calls().size();
  for (const char *text : {"", " \t  ", static_cast<const char *>(nullptr)}) {
    const Loaded loaded = Load(text);
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.tree, "");
  }
  EXPECT_EQ(loopback_.Calls().size(), before);
}

TEST_F(QualifierLoadTest, LabelsComeFromTheChosenView) {
  // No view named: the first view's labels; VUI is empty.
  EXPECT_EQ(Load("'Admin Summary' = \"x$VUI$\"").tree, "f536870913=\"x\"");
  // With no view named no view is fetched, so the view call count stays at 0.
  EXPECT_EQ(Count(kGetVui), 0u);
  // A view named: its labels, and VUI names it.
  EXPECT_EQ(Load("'Web Summary' = \"$VUI$!\"", "Web View").tree, "f536870913=\"Web View!\"");
  // Admin Summary is only view 301's label, so in Web View it names no field and the load returns
  // 2.
  EXPECT_EQ(Load("'Admin Summary' = 1", "Web View").result, 2);
  // A label no view has: the default view's labels, and its label.
  EXPECT_EQ(Load("'Web Summary' = \"$VUI$\"", "No Such View").tree.substr(0, 10), "f536870913");
  EXPECT_EQ(Load("'Web Summary' = \"<$VUI$>\"", "No Such View").tree, "f536870913=\"<Web View>\"");
  // Without a default view: the first view.
  views_[1].isDefault = false;
  // With no default left, the fallback is the first view, 301.
  EXPECT_EQ(Load("'Admin Summary' = \"<$VUI$>\"", "No Such View").tree,
            "f536870913=\"<Admin View>\"");
  // A field without a label of its own in the view: the common label, else
  // its name; a label that is no text names it by id only.
  EXPECT_EQ(Load("'Short Description' = 1", "Other View").tree, "f536870913=1");
  // Count has no common label, so in view 303 its name names it.
  EXPECT_EQ(Load("Count = 1", "Other View").tree, "f536870914=1");
  // In Web View Count's label is the integer one: the name is refused with the one status 2 and
  // 1587, yet the quoted id below still parses.
  EXPECT_EQ(Load("Count = 1", "Web View").statuses,
            (std::vector<std::pair<unsigned, int>>{{2, 1587}}));
  EXPECT_EQ(Load("'536870914' = 1", "Web View").tree, "f536870914=1");
  // Enumerated items by name.
  EXPECT_EQ(Load("Status = \"Closed\"").tree, "f7=enum:2");
}

TEST_F(QualifierLoadTest, AMissingFieldMakesEveryFieldReadAlone) {
  // A first load asks the several-fields call once and no field singly.
  EXPECT_EQ(Load("Status = \"New\"").result, 0);
  EXPECT_EQ(Count(kGetMultipleFields), 1u);
  EXPECT_EQ(Count(kGetField), 0u);
  // Marking field 7 missing makes the load read every field by the single-field call, 3 calls for
  // the 3 fields, even those the several-fields reply described.
  missing_ = 7;
  EXPECT_EQ(Load("Status = \"Assigned\" AND 'Admin Summary' = \"y\"").tree,
            "AND(f7=enum:1,f536870913=\"y\")");
  EXPECT_EQ(Count(kGetField), fields_.size());
  // A several-fields call that fails is not used, whatever it describes.
  missing_ = 0;
  // The failing several-fields reply is ignored: its error does not reach the statuses, and the
  // three fields are read singly again, 6 single calls in all.
  multipleFails_ = true;
  const Loaded loaded = Load("Status = \"Closed\"");
  EXPECT_EQ(loaded.tree, "f7=enum:2");
  EXPECT_TRUE(loaded.statuses.empty());
  EXPECT_EQ(Count(kGetField), 2 * fields_.size());
}

TEST_F(QualifierLoadTest, FaultsCarryTheirPosition) {
  // The leading blanks are not counted: the trimmed text "Status = 1 Count = 2" gets its caret
  // after its tenth character, the 1, before Count, with status 2 and 1582.
  const Loaded loaded = Load("   Status = 1 Count = 2");
  EXPECT_EQ(loaded.result, 2);
  EXPECT_EQ(loaded.statuses, (std::vector<std::pair<unsigned, int>>{{2, 1582}}));
  EXPECT_EQ(loaded.appended, "position 10   (Status = 1^ Count = 2)");
  EXPECT_EQ(loaded.tree, "");

  KQQualifierStruct qualifier{};
  OwnedStatus status;
  // A null qualifier out returns 2 with status 213.
  EXPECT_EQ(KQLoadKQQualifierStruct(&control_, "Tickets", nullptr, "a", nullptr, &status), 2);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 213}}));
  // A null status list returns 4.
  EXPECT_EQ(KQLoadKQQualifierStruct(&control_, "Tickets", nullptr, "a", &qualifier, nullptr), 4);
  OwnedStatus empty;
  // An empty form name returns 2.
  EXPECT_EQ(KQLoadKQQualifierStruct(&control_, "", nullptr, "a", &qualifier, &empty), 2);
}

TEST_F(QualifierLoadTest, AFailingFieldListEndsTheLoadWithItsStatus) {
  admin_.reset();  // nothing else answers
  server_->Serve(kGetListField, nullptr);
  // With only a failing field-list handler, the load's field-list question fails: result 2, an
  // empty tree and that call's status.
  const Loaded loaded = Load("Status = 1");
  EXPECT_EQ(loaded.result, 2);
  EXPECT_EQ(loaded.tree, "");
  EXPECT_FALSE(loaded.statuses.empty());
}

// GROUPS and GROUPIDS ask the server with the control record the last load
// remembered: its user and password.
TEST_F(QualifierLoadTest, GroupKeywordsAskWithTheRememberedRecord) {
  // Static so the captureless answer lambda can point its reply at them and they outlive the test
  // body.
  static KQNameType adminName = "Administrators", userName = "Users";
  static KQGroupInfoStruct groups[2] = {};
  groups[0].groupId = 1;
  groups[0].groupName = {1, &adminName};
  groups[1].groupId = 3;
  groups[1].groupName = {1, &userName};
  admin_->Answer<GetListGroupArgs, GetListGroupResult>(
      kGetListGroup, [](const GetListGroupArgs &, GetListGroupResult &result) {
        result.groups = {2, groups};
      });
  // The load remembers the control record; the GROUPS and GROUPIDS expansion below asks the group
  // list with it.
  ASSERT_EQ(Load("Status = \"New\"").result, 0);
  char work[256];
  char *allocated = nullptr;
  unsigned int dataType = KQ_DATA_TYPE_CHAR;
  const char *text = KQExpandKeywords(&control_, work, "[$GROUPS$|$GROUPIDS$]", &dataType, nullptr,
                                      nullptr, KQ_EXPAND_KEYWORD_VALUES, &allocated, nullptr);
  // Names join with a blank; ids are each closed by ";", starting with one, so groups 1 and 3 give
  // ";1;3;".
  EXPECT_STREQ(text, "[Administrators Users|;1;3;]");
  KQFree(allocated);
  auto sent = Last<GetListGroupArgs>(kGetListGroup, xdr_GetListGroupArgs);
  ASSERT_TRUE(sent && sent->ok);
  // The user comes from the record the load remembered.
  EXPECT_STREQ(sent->record.user, "Demo");
}

}  // namespace
}  // namespace kq::test
