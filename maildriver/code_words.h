#pragma once
// Mails the client sent scrambled with an account's code word: the code-word list and the
// unscrambling of the text.
#include <optional>
#include <string>
#include <string_view>

namespace ql::mail {

// Code word of `account`: the fixed scrambler key for "Default" (any case), else the first line
// of the user's "codew.lst" whose account equals it ignoring case. None when the list is
// missing or empty, when no line matches, or when the code word is empty (it could key nothing).
std::optional<std::string> codeWordFor(std::string_view account, const std::string& userDir);

// Unscrambles a text scrambled with `codeWord`, in the chunks the client wrote it in.
std::string unscrambleMailText(std::string_view data, std::string_view codeWord);

}  // namespace ql::mail
