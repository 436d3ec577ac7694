/*
 * Looks up an account's code word in the user's scrambled code-word list and unscrambles mail text
 * with it. The list is unscrambled with the fixed scrambler key. The code word is itself scrambled
 * with that key before it keys the mail text.
 */
#include "maildriver/code_words.h"

#include "base/files.h"
#include "base/scrambler.h"
#include "base/text.h"

namespace ql::mail {

std::optional<std::string> codeWordFor(std::string_view account, const std::string& userDir) {
  if (ql::equalsNoCase(account, "Default")) return std::string(ql::kDefaultScramblerKey);
  auto scrambled = readWholeFile(userDir + "codew.lst");
  // A missing, unreadable or empty list yields no code word.
  if (!scrambled.ok || scrambled.bytes.empty()) return std::nullopt;
  std::string list = ql::scramble(scrambled.bytes, ql::kDefaultScramblerKey);
  std::size_t from = 0;
  while (from < list.size()) {
    std::size_t end = list.find("\r\n", from);
    if (end == std::string::npos) end = list.size();
    // Each CR LF line holds the account, a NUL and the code word. Lines without a NUL are skipped,
    // and the last line needs no CR LF.
    std::string_view line = std::string_view(list).substr(from, end - from);
    from = end + 2;
    auto zero = line.find('\0');
    if (zero == std::string_view::npos) continue;
    // The first matching line decides, even when its word is empty.
    if (ql::equalsNoCase(line.substr(0, zero), account)) {
      std::string word(line.substr(zero + 1));
      if (word.empty()) return std::nullopt;
      return word;
    }
  }
  return std::nullopt;
}

std::string unscrambleMailText(std::string_view data, std::string_view codeWord) {
  const std::string key = ql::scramble(codeWord, ql::kDefaultScramblerKey);
  const std::size_t length = data.size();
  const std::size_t k = codeWord.size();
  // With an empty code word or empty data, the input comes back unchanged.
  if (k == 0 || length == 0) return std::string(data);
  // Chunks end on a key boundary; the scrambler starts afresh in every chunk.
  long long chunk = static_cast<long long>(std::min<std::size_t>(length, 4096)) - static_cast<long long>(length % k);
  // With 3 bytes and a 5-character word, 3 - 3 = 0, so the whole text becomes one chunk.
  if (chunk <= 0) chunk = static_cast<long long>(length);
  std::string out;
  out.reserve(length);
  for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(chunk))
    out += ql::scramble(data.substr(at, static_cast<std::size_t>(chunk)), key);
  return out;
}

}  // namespace ql::mail
