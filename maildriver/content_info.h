#pragma once
// What the driver reads about the message or a part from its header lines.
#include <string>
#include <string_view>

namespace ql::mail {

struct ContentInfo {
  std::string type;               // before the "/", as it stands
  std::string subtype;            // behind the "/", as it stands; empty without "/"
  std::string parameters;         // behind the first ";" (else ",", else blank), trimmed
  std::string transferEncoding;   // lower case
  std::string description;
  std::string disposition;
  std::string contentId;          // without angle brackets, percent-decoded
};

// From a header text of lines "name: value" CR LF.
ContentInfo readContentInfo(std::string_view headerText);

// Position of the first ";", or when there is none the first ",", or the first blank.
std::size_t parameterSeparator(std::string_view value);

}  // namespace ql::mail
