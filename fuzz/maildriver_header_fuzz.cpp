// Fuzzes the header decoding of the import driver: unfolding, encoded words, value look-up,
// sender, date, content IDs and the UTF-8 conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maildriver/mime/encoded_words.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/mail_date.h"
#include "maildriver/mime/text_decoding.h"
#include "maildriver/sender_name.h"

namespace {

class FixedClock final : public ql::Clock {
 public:
  ql::LocalTime now() const override { return {2024, 1, 2, 3, 4, 5}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string header = ql::mail::prepareHeaderText(raw);
  std::string from = ql::mail::headerValue(header, "From");
  ql::mail::Sender sender = ql::mail::parseSender(from);
  if (sender.name.size() > from.size()) __builtin_trap();
  std::int64_t date = ql::mail::dateNumber(ql::mail::headerValue(header, "Date"), FixedClock());
  if (date < 0 || date > ql::mail::kMaxDateNumber) __builtin_trap();
  (void)ql::mail::contentIdOf(ql::mail::headerValue(header, "Content-ID"));
  (void)ql::mail::decodeEncodedWordsInValue(raw);
  (void)ql::mail::utf8TextToAnsi(raw);
  return 0;
}
