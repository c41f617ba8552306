// The XML entry calls against the loopback entry store, which reads each
// input document with the encryption library's own text decryption and
// echoes it back: documents travel encrypted and in the server's character
// set (cross-checked with the iconv command), the caller's document is
// never changed, and the changes queue in a bulk transaction.
#include <gtest/gtest.h>

#include "api/entry/entry_fixture.h"
#include "crypto/crypto_settings.h"
#include "crypto/text_encryption.h"
#include "kq/heap.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "support/iconv_command.h"

namespace kq::test {
namespace {

// Procedure numbers under which the loopback store records the XML calls and the bulk end.
constexpr uint32_t kXmlCreateProcedure = 119;
constexpr uint32_t kXmlSetProcedure = 120;
constexpr uint32_t kXmlGetProcedure = 121;
constexpr uint32_t kXmlDeleteProcedure = 122;
constexpr uint32_t kXmlServiceProcedure = 153;
constexpr uint32_t kBulkEndProcedure = 134;

// Holds a library-allocated output text and frees it with KQFree when the test ends, null when
// nothing was returned.
struct OwnedText {
  char *text = nullptr;
  ~OwnedText() { KQFree(text); }
};

// Decodes a recorded request with the given XDR filter at construction and frees what it decoded
// at scope end.
template <class Args>
struct Decoded {
  Args args{};
  // Kept so the destructor frees with the same filter that decoded.
  xdrproc_t filter;
  Decoded(const std::vector<uint8_t> &bytes, xdrproc_t f) : filter(f) {
    EXPECT_TRUE(DecodeRecord(bytes, filter, &args));
  }
  ~Decoded() { xdr::FreeDecoded(filter, &args); }
};

// Decrypts a text sent on the wire with the built-in key; a null text or a failed decryption gives
// "?", which matches no document.
std::string Decrypt(const char *text) {
  char *clear = nullptr;
  const crypto::SecretText key = crypto::BuiltInKeyText();
  if (text == nullptr || crypto::DecryptCharData(1, text, key.text, &clear) != 0) return "?";
  std::string result(clear);
  // DecryptCharData's output is released with std::free, not KQFree.
  std::free(clear);
  return result;
}

class XmlEntryTest : public EntryTest {};

TEST_F(XmlEntryTest, TheInputDocumentTravelsEncryptedAndTheCallersStaysAsItWas) {
  // A writable array, so a call that changed the caller's document in place would be seen by the
  // comparison below.
  char document[] = "<Order><Note>first</Note></Order>";
  const std::string original = document;
  OwnedText output;
  OwnedStatus status;
  ASSERT_EQ(KQXMLCreateEntry(&control_, "in", document, "third", nullptr, &output.text, &status), 0)
      << Describe(status);
  EXPECT_EQ(original, document);
  ASSERT_NE(output.text, nullptr);
  // The store echoes the decrypted input, so the output equals the plain document.
  EXPECT_EQ(std::string(output.text), original);

  Decoded<XMLEntryArgs> sent(store_->LastArguments(kXmlCreateProcedure),
                             reinterpret_cast<xdrproc_t>(xdr_XMLEntryArgs));
  EXPECT_STREQ(sent.args.text1, "in");
  // The second text is not the plain document on the wire, but decrypts to it.
  EXPECT_NE(std::string(sent.args.text2), original);
  EXPECT_EQ(Decrypt(sent.args.text2), original);
  EXPECT_STREQ(sent.args.text3, "third");

  // The service sends its document the same way, its third text in place.
  OwnedText serviced;
  OwnedStatus serviceStatus;
  // The document is the service's fourth text; the texts around it go as given.
  ASSERT_EQ(KQXMLServiceEntry(&control_, "a", "b", "c", document, "e", "f", &serviced.text,
                              &serviceStatus),
            0);
  Decoded<XMLSetEntryArgs> service(store_->LastArguments(kXmlServiceProcedure),
                                   reinterpret_cast<xdrproc_t>(xdr_XMLSetEntryArgs));
  EXPECT_STREQ(service.args.text3, "c");
  EXPECT_EQ(Decrypt(service.args.text4), original);
  EXPECT_STREQ(service.args.text6, "f");
  EXPECT_EQ(original, document);
}

TEST_F(XmlEntryTest, ReadsAndDeletesCarryTheirTextsAsGiven) {
  // A read without an output document still asks the server.
  OwnedStatus status;
  // A null output pointer does not skip the request: the store still records one read.
  EXPECT_EQ(KQXMLGetEntry(&control_, "a", "<query/>", "c", "d", nullptr, &status), 0);
  EXPECT_EQ(CallsOf(kXmlGetProcedure).size(), 1u);
  OwnedText output;
  OwnedStatus second;
  ASSERT_EQ(KQXMLGetEntry(&control_, "a", "<query/>", "c", "d", &output.text, &second), 0);
  EXPECT_STREQ(output.text, "<query/>");

  OwnedStatus deleted;
  ASSERT_EQ(KQXMLDeleteEntry(&control_, "1", "2", "3", "4", "5", &deleted), 0);
  Decoded<XMLDeleteEntryArgs> sent(store_->LastArguments(kXmlDeleteProcedure),
                                   reinterpret_cast<xdrproc_t>(xdr_XMLDeleteEntryArgs));
  // The fifth text reaches the server as passed.
  EXPECT_STREQ(sent.args.text5, "5");
}

TEST_F(XmlEntryTest, ChangesQueueInABulkTransactionAndTheServiceGoesAtOnce) {
  OwnedStatus begun;
  ASSERT_EQ(KQBeginBulkEntryTransaction(&control_, &begun), 0);
  char document[] = "<Order/>";
  OwnedText created;
  OwnedStatus createStatus;
  ASSERT_EQ(KQXMLCreateEntry(&control_, "1", document, "3", "4", &created.text, &createStatus), 0);
  // A queued create gives no output document until the bulk end.
  EXPECT_EQ(created.text, nullptr);
  OwnedStatus deleteStatus;
  ASSERT_EQ(KQXMLDeleteEntry(&control_, "a", "b", "c", "d", "e", &deleteStatus), 0);
  OwnedText serviced;
  OwnedStatus serviceStatus;
  ASSERT_EQ(KQXMLServiceEntry(&control_, "a", "b", "c", document, "e", "f", &serviced.text,
                              &serviceStatus),
            0);
  // The service is not queued: it was sent at once, while the create and delete wait.
  EXPECT_EQ(CallsOf(kXmlServiceProcedure).size(), 1u);
  EXPECT_EQ(CallsOf(kXmlCreateProcedure).size() + CallsOf(kXmlDeleteProcedure).size(), 0u);

  KQBulkEntryReturnList results{};
  OwnedStatus ended;
  ASSERT_EQ(KQEndBulkEntryTransaction(&control_, KQ_BULK_END_SEND, &results, &ended), 0)
      << Describe(ended);
  Decoded<EndBulkEntryTransactionArgs> sent(
      store_->LastArguments(kBulkEndProcedure),
      reinterpret_cast<xdrproc_t>(xdr_EndBulkEntryTransactionArgs));
  // Only the create and the delete are in the bulk request, in call order; the service already
  // went.
  ASSERT_EQ(sent.args.actions.numItems, 2u);
  const XMLDeleteEntryArgs &queued = sent.args.actions.items[1].u.xmlDeleteEntry;
  EXPECT_EQ(std::vector<std::string>(
                {queued.text1, queued.text2, queued.text3, queued.text4, queued.text5}),
            (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // A queued create's document is still encrypted inside the bulk request.
  EXPECT_EQ(Decrypt(sent.args.actions.items[0].u.xmlCreateEntry.text2), "<Order/>");
  ASSERT_EQ(results.numItems, 2u);
  EXPECT_EQ(results.items[0].entryCallType, uint32_t{KQ_BULK_ENTRY_XML_CREATE});
  // The create's echoed document comes back in its result item.
  EXPECT_STREQ(results.items[0].document, "<Order/>");
  EXPECT_EQ(results.items[1].entryCallType, uint32_t{KQ_BULK_ENTRY_XML_DELETE});
  FreeKQBulkEntryReturnList(&results, false);
}

class XmlLatinServerTest : public XmlEntryTest {
 protected:
  // A Latin-1 server language makes the server's character set differ from the client's, which the
  // test asserts below.
  XmlLatinServerTest() { play_.language = "de_DE.ISO-8859-1"; }
};

TEST_F(XmlLatinServerTest, TheDocumentTravelsInTheServersCharacterSet) {
  // Multibyte letters and an entity, so conversion changes the bytes while the entity text stays
  // as it is.
  char document[] = "<Kunde>M\xc3\xbcller &amp; S\xc3\xb6hne caf\xc3\xa9</Kunde>";
  const std::string original = document;
  OwnedText output;
  OwnedStatus status;
  ASSERT_EQ(KQXMLSetEntry(&control_, "1", "2", "3", document, "5", "6", &output.text, &status), 0)
      << Describe(status);
  EXPECT_EQ(original, document);
  char client[32] = {}, server[32] = {};
  ASSERT_TRUE(platform::CharSetName(session_->wire.clientCharSet, client, sizeof client));
  ASSERT_TRUE(platform::CharSetName(session_->wire.serverCharSet, server, sizeof server));
  ASSERT_NE(std::string(client), server);
  // The expected wire form is made by the iconv command, a converter independent of the library.
  const std::optional<std::string> expected = IconvCommand(original, client, server);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(store_->XmlDocuments().size(), 1u);
  // The store received the document converted to the server's set.
  EXPECT_EQ(store_->XmlDocuments()[0], *expected);
  // The echo comes back in the client's set.
  ASSERT_NE(output.text, nullptr);
  EXPECT_EQ(std::string(output.text), original);

  // A document that is no text of the client's set is not sent at all.
  char broken[] = "<Kunde>\xff\xfe</Kunde>";
  OwnedText none;
  OwnedStatus refused;
  // Returns 2 without a call, no output, and the caller's buffer left as it was.
  EXPECT_EQ(KQXMLCreateEntry(&control_, "1", broken, "3", "4", &none.text, &refused), 2);
  EXPECT_EQ(CallsOf(kXmlCreateProcedure).size(), 0u);
  EXPECT_EQ(none.text, nullptr);
  EXPECT_STREQ(broken, "<Kunde>\xff\xfe</Kunde>");
}

}  // namespace
}  // namespace kq::test
