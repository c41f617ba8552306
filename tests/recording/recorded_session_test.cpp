// A session recorded against the loopback server, compared line by line
// with golden files written by hand; the secrets of a recorded session
// reach neither file in any form; a text with a line break stays one record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/call_table.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kq/codecs.h"
#include "platform/xdr_runtime.h"
#include "recorded_session_fixture.h"
#include "recording/call_recording.h"
#include "wire/wire_filters.h"

namespace kq::test {
namespace {

// Every call here is recorded into both files. Each file is compared whole with its golden file,
// so a change in the calls made or in a record's layout shows up as a mismatch.
TEST_F(RecordedSessionTest, MatchesTheGoldenFiles) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;
  uint32_t items[] = {4};
  KQServerInfoRequestList request{1, items};
  KQServerInfoList info{};
  EXPECT_EQ(KQGetServerInfo(&control_, &request, &info, &status), 0);
  // The decoded server-info list is released with the XDR routine of its own type, the same one
  // that decoded it.
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &info);
  char charSet[64] = {};
  EXPECT_EQ(KQGetServerCharSet(&control_, charSet, &status), 0);
  KQServerNameList servers{};
  EXPECT_EQ(KQGetListServer(&control_, &servers, &status), 0);
  KQValueStruct ratio{};
  EXPECT_EQ(KQGetCurrencyRatio(&control_, "EURUSD1.08/USDEUR0.92", "EUR", "USD", &ratio, &status),
            0);
  FreeKQValueStruct(&ratio, 0);
  EXPECT_EQ(KQCloseNetworkConnections(&control_, &status), 0);
  Close();

  // Comparing whole line vectors catches extra or missing lines as well as changed ones.
  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "session.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "session.res"));
}

// Writes a command record for a call row straight from the arguments, each wrapped by Input in
// argument order, without making the call itself. At least one argument is needed, because an
// array of length zero is ill-formed.
template <class... Arguments>
void Recorded(SessionContext &session, const CallRow &row, const Arguments &...arguments) {
  const RecordedValue inputs[] = {Input(arguments)...};
  recording::RecordCall(session, row, inputs, sizeof...(Arguments));
}

// Writes a row's results section with return code 0 and an empty status list, with each output
// under an empty label, again without any call.
template <class... Outputs>
void Returned(SessionContext &session, const CallRow &row, const Outputs *...outputs) {
  const RecordedValue values[] = {Output("", outputs)...};
  OwnedStatus none;
  recording::WriteCallSection(session, row, 0, &none, values, sizeof...(Outputs));
}

// Each secret is distinct, so a hit names exactly one input. The test name holds "Extended", which
// the fixture turns into logging flags 24, so the header with the user name is written.
TEST_F(RecordedSessionTest, NoSecretReachesEitherFileExtended) {
  const char *const secrets[] = {"Pw-Secret-1", "Fv-Secret-2", "Fv-Secret-3",
                                 "Ss-Secret-4", "Ss-Secret-5", "Db-Secret-6",
                                 "Sq-Secret-7", "Pr-Secret-8", "Gr-Secret-9"};
  ASSERT_NO_FATAL_FAILURE(Open(secrets[0]));
  OwnedStatus status;
  uint32_t items[] = {4};
  KQServerInfoRequestList request{1, items};
  KQServerInfoList info{};
  EXPECT_EQ(KQGetServerInfo(&control_, &request, &info, &status), 0);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &info);

  // Calls whose rows exist before their calls do, through the same seams.
  const char *form = "Form";
  // Two of the three values carry secrets, and field 8 holds a plain text beside them.
  KQFieldValueStruct pairs[] = {{102, Text(secrets[1])}, {123, Text(secrets[2])}, {8, Text("x")}};
  KQFieldValueList values{3, pairs};
  Recorded(*session_, calls::KQCreateEntry::kRow, form, &values);
  Returned(*session_, calls::KQCreateEntry::kRow, &values);

  // The fifth secret sits behind a prefix inside one setting, so the check also covers a secret
  // embedded in a longer text.
  const std::string distributed = std::string("user:") + secrets[4];
  KQServerInfoStruct settings[] = {
      {151, Text(secrets[3])}, {165, Text(distributed.c_str())}, {10, Text(secrets[5])}};
  KQServerInfoList settingList{3, settings};
  Recorded(*session_, calls::KQSetServerInfo::kRow, &settingList);
  // The same settings are also written as the outputs of the get call's row.
  Returned(*session_, calls::KQGetServerInfo::kRow, &settingList);

  // The SQL text is "+", then the 120-character protected form of a secret, then the query. The
  // process text below uses the 30-character scrambled form instead.
  const std::string sql = "+" + Protected(secrets[6]) + "select 1";
  const char *sqlText = sql.c_str();
  unsigned rows = 10;
  Recorded(*session_, calls::KQGetListSQL::kRow, sqlText, rows);
  const std::string process = "+" + Scrambled(secrets[7], crypto::EntryScrambleKey()) + "run it";
  const char *processText = process.c_str();
  Recorded(*session_, calls::KQExecuteProcess::kRow, processText);

  const char *user = "Demo";
  const char *password = secrets[8];
  Recorded(*session_, calls::KQGetListGroup::kRow, user, password);
  Close();

  const std::string written = TextOf(folder_ / "cmd.log") + TextOf(folder_ / "res.log");
  ASSERT_NE(written.find("# Username: \"Demo\""), std::string::npos);
  for (const char *secret : secrets) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    // Besides the plain text, the scrambled form of a secret under either the entry key or the
    // server-setting key must not appear.
    for (uint32_t key : {crypto::EntryScrambleKey(), crypto::ServerSettingScrambleKey()})
      EXPECT_EQ(written.find(Scrambled(secret, key)), std::string::npos) << secret;
  }
  // substr(1, 120) and substr(1, 30) take the protected and scrambled forms from behind the
  // leading "+". The next lines require each to show as "****" with the command text kept.
  EXPECT_EQ(written.find(sql.substr(1, 120)), std::string::npos);
  EXPECT_EQ(written.find(process.substr(1, 30)), std::string::npos);
  EXPECT_NE(written.find("+****select 1"), std::string::npos);
  EXPECT_NE(written.find("+****run it"), std::string::npos);
}

// A line break inside a qualifier text does not end the record: the text
// is one line, and a reader that takes the record's lines by their command
// word finds the same record and the next one after it.
TEST_F(RecordedSessionTest, ALineBreakInAQualifierTextStaysOneRecord) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  // The text holds a carriage return and line feeds, followed by lines shaped like a record header
  // for KQDeleteEntry.
  const char *forged = "'Status' = \"Open\"\r\n#\n# KQDeleteEntry\n#\nde";
  KQQualifierStruct decoded{};
  OwnedStatus refused;
  // Decoding refuses the text, yet the call is still recorded, as the expected "dcqal" record
  // below shows.
  EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, forged, &decoded, &refused), KQ_MESSAGE_ERROR);

  // The same text as a value inside a qualifier tree.
  KQRelOpStruct relation{};
  relation.operation = 1;
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;
  relation.right.u.value = Text(forged);
  KQQualifierStruct qualifier{};
  qualifier.operation = 4;
  qualifier.u.relOp = &relation;
  const char *form = "HelpDesk";
  // Recorded writes the "gle" record straight from the tree, without sending anything.
  Recorded(*session_, calls::KQGetListEntry::kRow, form, &qualifier);
  Close();

  const Strings lines = LinesOf(folder_ / "cmd.log");
  // A reader takes a record as "#", "# name", "#" and its command word.
  Strings commands;
  // The bound i + 3 < size keeps the four-line window inside the file.
  for (std::size_t i = 0; i + 3 < lines.size(); ++i)
    if (lines[i] == "#" && lines[i + 1].rfind("# ", 0) == 0 && lines[i + 2] == "#")
      commands.push_back(lines[i + 3]);
  // Exactly four records are found, so the header-shaped lines inside the text never formed a
  // record of their own.
  EXPECT_EQ(commands, (Strings{"init", "dcqal", "gle", "term"}));
  // Each \r and \n of the text became one space. "\"Open\"\r\n#" turns into "\"Open\"  #" with two
  // spaces, and "#\n# KQDeleteEntry" turns into "# # KQDeleteEntry".
  const std::string flattened = "'Status' = \"Open\"  # # KQDeleteEntry # de";
  auto at = std::find(lines.begin(), lines.end(), "dcqal");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), flattened);
  at = std::find(lines.begin(), lines.end(), "gle");
  ASSERT_NE(at + 9, lines.end());
  // After the form come the numbers of the tree built above: qualifier operation 4, relation
  // operation 1, left tag 1 with field 7, and right tag 2. Then come one more number, the
  // flattened text and a closing 0.
  EXPECT_EQ(Strings(at + 1, at + 10),
            (Strings{"HelpDesk", "4", "1", "1", "7", "2", "4", flattened, "0"}));
}

}  // namespace
}  // namespace kq::test
