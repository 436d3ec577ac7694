#pragma once
// The numbered texts of the class library, in the ANSI code page.
#include <string>

namespace ql::classes {

enum class Text {
  Login = 1,
  ListOpenError = 2,
  ListReadError = 3,
  Ok = 4,
  Cancel = 5,
  ListMissing = 6,
  WrongPassword = 7,
  LoginLabel = 8,
  PasswordLabel = 9,
};

const std::string& text(Text number);

}  // namespace ql::classes
