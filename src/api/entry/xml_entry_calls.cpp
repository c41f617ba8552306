// The XML entry calls: create, change, read, run a service on and delete an
// entry through XML documents that the server interprets. The library does
// not read the XML; it carries the caller's texts in one request and hands
// back the server's output document. Create, change and delete may be held
// back by an open bulk entry transaction (the frame's Send).
//
// The input document of create, change and service travels in the server's
// character set and encrypted under the library's key text; the caller's
// document is never changed. A document that cannot be converted or
// encrypted is not sent: the call ends with an error, so that no document
// ever goes out in the clear. The service call's request has the change
// call's form: the third text in the third field and the encrypted
// document in the document field.
//
// The output document comes back converted to the client's character set by
// the text filters as the reply is decoded; it is handed over as it is.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "crypto/crypto_settings.h"
#include "crypto/text_encryption.h"
#include "kq/entries.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"
#include "wire/charset_conversion.h"

using namespace kq;

namespace {

constexpr int kDigestPrefix = 1;
constexpr char kNotConvertedText[] = "XML document not valid in the client's character set";

char *Mutable(const char *text) {
  return const_cast<char *>(text);
}

int Fail(KQStatusList *status, int number, const char *text = nullptr) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, text);
}

struct FreeText {
  void operator()(char *text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

// The input document as it travels: converted to the server's character
// set when the session's two sets differ, then encrypted. A null document
// travels as none.
class OutgoingDocument {
 public:
  // 0, or 2 with the status added (nothing is to be sent then).
  int Prepare(const SessionContext &session, const char *document, KQStatusList *status) {
    if (document == nullptr) return 0;
    const char *clear = document;
    OwnedText converted;
    const wire::WireSessionView &sets = session.wire;
    if (sets.clientCharSet != sets.serverCharSet) {
      const std::size_t length = std::strlen(document);
      const std::size_t size = platform::ConversionBufferSize(length);
      converted.reset(static_cast<char *>(std::malloc(size)));
      if (converted == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
      std::size_t convertedLength = 0;
      if (!wire::ConvertForServer(document, length, converted.get(), size, &convertedLength,
                                  sets.clientCharSet, sets.serverCharSet))
        return Fail(status, KQ_ERROR_RPC_CALL_FAILED, kNotConvertedText);
      clear = converted.get();
    }
    const crypto::SecretText key = crypto::BuiltInKeyText();
    char *encrypted = nullptr;
    const crypto::CryptoStatus made =
        crypto::EncryptCharData(kDigestPrefix, clear, key.text, &encrypted);
    if (made != crypto::kCryptoOk || encrypted == nullptr) {
      std::free(encrypted);
      return Fail(status, made == KQ_ERROR_NO_MEMORY || made == crypto::kCryptoOk
                              ? KQ_ERROR_OUT_OF_MEMORY
                              : static_cast<int>(made));
    }
    encrypted_.reset(encrypted);
    return 0;
  }
  char *text() const { return encrypted_.get(); }

 private:
  OwnedText encrypted_;
};

// Sends the request and hands the output document over (when the caller
// wants it); a change held back by a bulk transaction hands over nothing.
template <class Call>
int SendForDocument(api::Frame<Call> &call, char **output) {
  XMLEntryResult *reply = call.Send();
  if (reply == nullptr) return call.result();
  if (output != nullptr) {
    *output = reply->output;
    reply->output = nullptr;
    reply->outputLength = 0;
  }
  return call.MergeStatus();
}

template <class Call>
bool CheckControl(api::Frame<Call> &call) {
  return call.Checks([&] { return checks::CheckControlStruct(call.texts(), call.status()); });
}

// The change and the service: texts 1 to 3, the encrypted document, texts
// 5 and 6.
template <class Call>
int SendDocumentChange(api::Frame<Call> &call, const char *text1, const char *text2,
                       const char *text3, const char *document, const char *text5,
                       const char *text6, char **output) {
  if (CheckControl(call)) return call.result();
  call.Record(text1);
  XMLSetEntryArgs *request = call.BuildRequest();
  if (request == nullptr) return call.result();
  OutgoingDocument sent;
  if (call.Stops(sent.Prepare(call.session(), document, call.status()))) return call.result();
  *request = XMLSetEntryArgs{request->control, Mutable(text1), Mutable(text2), Mutable(text3),
                             sent.text(),      Mutable(text5), Mutable(text6)};
  return SendForDocument(call, output);
}

}  // namespace

extern "C" {

KQ_API int KQXMLCreateEntry(KQControlStruct *control, const char *text1, const char *document,
                            const char *text3, const char *text4, char **output,
                            KQStatusList *status) {
  if (output != nullptr) *output = nullptr;
  return api::RunCall<calls::KQXMLCreateEntry>(control, status, [&](auto &call) {
    if (CheckControl(call)) return call.result();
    call.Record(text1);
    XMLEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    OutgoingDocument sent;
    if (call.Stops(sent.Prepare(call.session(), document, status))) return call.result();
    *request =
        XMLEntryArgs{request->control, Mutable(text1), sent.text(), Mutable(text3), Mutable(text4)};
    return SendForDocument(call, output);
  });
}

KQ_API int KQXMLSetEntry(KQControlStruct *control, const char *text1, const char *text2,
                         const char *text3, const char *document, const char *text5,
                         const char *text6, char **output, KQStatusList *status) {
  if (output != nullptr) *output = nullptr;
  return api::RunCall<calls::KQXMLSetEntry>(control, status, [&](auto &call) {
    return SendDocumentChange(call, text1, text2, text3, document, text5, text6, output);
  });
}

KQ_API int KQXMLServiceEntry(KQControlStruct *control, const char *text1, const char *text2,
                             const char *text3, const char *document, const char *text5,
                             const char *text6, char **output, KQStatusList *status) {
  if (output != nullptr) *output = nullptr;
  return api::RunCall<calls::KQXMLServiceEntry>(control, status, [&](auto &call) {
    return SendDocumentChange(call, text1, text2, text3, document, text5, text6, output);
  });
}

KQ_API int KQXMLGetEntry(KQControlStruct *control, const char *text1, const char *text2,
                         const char *text3, const char *text4, char **output,
                         KQStatusList *status) {
  if (output != nullptr) *output = nullptr;
  return api::RunCall<calls::KQXMLGetEntry>(control, status, [&](auto &call) {
    if (CheckControl(call)) return call.result();
    call.Record(text1);
    XMLEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = XMLEntryArgs{request->control, Mutable(text1), Mutable(text2), Mutable(text3),
                            Mutable(text4)};
    return SendForDocument(call, output);
  });
}

KQ_API int KQXMLDeleteEntry(KQControlStruct *control, const char *text1, const char *text2,
                            const char *text3, const char *text4, const char *text5,
                            KQStatusList *status) {
  return api::RunCall<calls::KQXMLDeleteEntry>(control, status, [&](auto &call) {
    if (CheckControl(call)) return call.result();
    call.Record(text1);
    XMLDeleteEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    *request = XMLDeleteEntryArgs{request->control, Mutable(text1), Mutable(text2),
                                  Mutable(text3),   Mutable(text4), Mutable(text5)};
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

}  // extern "C"
