#pragma once
// Display name and address of a "From" value.
#include <string>
#include <string_view>

namespace ql::mail {

struct Sender {
  std::string name;     // the address when the value gives no name
  std::string address;
};

Sender parseSender(std::string_view fromValue);

}  // namespace ql::mail
