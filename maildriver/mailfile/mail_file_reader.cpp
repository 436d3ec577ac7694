/*
 * Turns the bytes of a stored mail file into a StoredMail, refusing them with a German error text
 * when any part contradicts another. parseStoredMail lets parseMailFileHeader check the 256-byte
 * record, checks the lengths against the byte count, and cuts the four blocks in order. It then
 * requires the header block to end in CR LF, runs InfoParser over the info block and checks that
 * the AltBody lines cover the alternative bodies. InfoParser writes crypt, altBodyLines,
 * attachments and otherLines straight into the StoredMail it is given. readStoredMail only adds
 * reading the file, and missingAttachments works on an already parsed mail.
 */
#include "maildriver/mailfile/mail_file_reader.h"

#include <charconv>

#include "base/files.h"

namespace ql::mail {
namespace {

// The reader's texts, in code page 1252.
constexpr const char* kNotReadable = "Maildatei nicht lesbar: ";
// Serves both when the record is under 256 bytes and when its format mark is not 200, because
// parseMailFileHeader answers both with std::nullopt.
constexpr const char* kNoMailFile = "Keine Quillo-Maildatei (Satz zu kurz oder Formatkennung nicht 200).";
constexpr const char* kBadLengths = "Die L\xe4ngen im Satzkopf passen nicht zur Datei.";
constexpr const char* kBadInfoLine = "Ung\xfcltige Infozeile: ";
constexpr const char* kBadHeaderBlock = "Headerblock endet nicht mit CR LF.";
constexpr const char* kBadAltBodies = "AltBody-Zeilen passen nicht zu den alternativen Texten.";

// Always returns at least one field: an empty text gives one empty field and a trailing separator
// gives an empty last field, so "html,1,12" yields three fields and "a,b," also three.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    auto at = text.find(separator, from);
    fields.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return fields;
    from = at + 1;
  }
}

// Accepts only text made wholly of decimal digits that fits in size_t, because from_chars must
// succeed and consume every character: "12" gives 12, while "", "1x", "-1" and a value too large
// for size_t fail.
bool number(std::string_view text, std::size_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Stores what it reads into the given StoredMail as it goes, so after a failure the mail keeps the
// lines read before the bad one. An attachment takes three lines in fixed order, Attach, AttachEx
// and Attach32, and pending_ tracks how far it has got; the attachment is appended only when its
// Attach32 line closes it.
class InfoParser {
 public:
  explicit InfoParser(StoredMail& mail) : mail_(mail) {}

  // Returns the offending line, or std::nullopt when every line is sound.
  std::optional<std::string> parse(std::string_view info) {
    std::size_t from = 0;
    bool first = true;
    // Every line, the last one included, must end with CR LF, and a rest without one is returned
    // whole as the offending line; an empty info block has no lines and is accepted.
    while (from < info.size()) {
      auto end = info.find("\r\n", from);
      if (end == std::string_view::npos) return std::string(info.substr(from));
      std::string_view line = info.substr(from, end - from);
      from = end + 2;
      if (!take(line, first)) return std::string(line);
      first = false;
    }
    // An Attach or AttachEx at the end of the block without its closing Attach32; the error then
    // names the key instead of a line.
    if (pending_ != 0) return std::string("Attach");
    return std::nullopt;
  }

 private:
  // Refuses a line without '=', an unknown key, or a key out of its place. The key is everything
  // before the first '=', so a value may itself hold '='.
  bool take(std::string_view line, bool first) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    // Crypt is allowed only as the very first line of the block.
    if (key == "Crypt") {
      if (!first) return false;
      mail_.crypt = std::string(value);
      return true;
    }
    if (key == "AltBody") {
      auto f = split(value, ',');
      AltBodyLine a;
      // Three comma-separated fields (subtype, 1-based start, length), as in "enriched,13,4"; such
      // a line may not stand between an attachment's three lines.
      if (pending_ != 0 || f.size() != 3 || !number(f[1], a.start) || !number(f[2], a.length)) return false;
      a.subtype = f[0];
      mail_.altBodyLines.push_back(a);
      return true;
    }
    if (key == "Attach") {
      auto f = split(value, '\t');
      // Four tab-separated fields in the order short name, description, file name, requested name;
      // tabs are used because names and descriptions may hold commas.
      if (pending_ != 0 || f.size() != 4) return false;
      current_ = {};
      current_.shortName = f[0];
      current_.description = f[1];
      current_.fileName = f[2];
      current_.requestedName = f[3];
      pending_ = 1;
      // A line with an empty file name is refused.
      return !current_.fileName.empty();
    }
    if (key == "AttachEx") {
      // Compared whole: descriptions and requested names may hold commas themselves.
      const std::string expected =
          current_.requestedName + "," + current_.shortName + "," + current_.fileName + ",";
      // For a file "Bericht, final.pdf" with short name "BERICH~1.PDF" and requested name
      // "Bericht.pdf", the only accepted value is "Bericht.pdf,BERICH~1.PDF,Bericht, final.pdf,"
      // with the trailing comma.
      if (pending_ != 1 || value != expected) return false;
      pending_ = 2;
      return true;
    }
    if (key == "Attach32") {
      auto f = split(value, '\t');
      // Five tab fields: file name, requested name, description, embedded flag and content ID. The
      // first three must repeat the Attach line, and the flag must be exactly "0" or "1".
      if (pending_ != 2 || f.size() != 5 || f[0] != current_.fileName || f[1] != current_.requestedName ||
          f[2] != current_.description || (f[3] != "0" && f[3] != "1"))
        return false;
      current_.embeddedMail = f[3] == "1";
      current_.contentId = f[4];
      // The attachment is added only here, as a copy of current_, which the next Attach line
      // resets.
      mail_.attachments.push_back(current_);
      pending_ = 0;
      return true;
    }
    if (key == "ZipFile" || key == "DelAttachFile") {
      // The line is kept as it stands even inside an attachment, but it is accepted only outside
      // one.
      mail_.otherLines.emplace_back(line);
      return pending_ == 0;
    }
    return false;
  }

  StoredMail& mail_;
  AttachmentLines current_;
  int pending_ = 0;  // lines of the current attachment read so far
};

}  // namespace

// Reports the first failure in this order: record, lengths, header block end, info lines,
// alternative bodies. `error` is left untouched on success.
std::optional<StoredMail> parseStoredMail(std::string_view bytes, std::string& error) {
  auto header = parseMailFileHeader(bytes);
  if (!header) {
    error = kNoMailFile;
    return std::nullopt;
  }
  const MailFileHeader& h = *header;
  // Summed in 64 bits so that three large int32 lengths cannot overflow before they are compared.
  const std::int64_t blocks = std::int64_t{h.infoLength} + h.headerLength + h.bodyLength;
  // Negative lengths are rejected before the sum is compared, so blocks is not negative there and
  // a negative TotalLength fails the second test. The unsigned cast therefore only meets
  // non-negative values, and the subtraction cannot wrap because the record parsed only from at
  // least 256 bytes.
  if (h.infoLength < 0 || h.headerLength < 0 || h.bodyLength < 0 || h.totalLength < blocks ||
      static_cast<std::uint64_t>(h.totalLength) != bytes.size() - kMailFileHeaderSize ||
      (h.altKinds == 0 && h.totalLength != blocks)) {
    error = kBadLengths;
    return std::nullopt;
  }
  StoredMail mail;
  mail.header = h;
  std::size_t at = kMailFileHeaderSize;
  // Cuts the next block and moves `at` past it; the length check above guarantees every block lies
  // wholly inside the bytes.
  auto take = [&](std::int32_t length) {
    std::string block(bytes.substr(at, static_cast<std::size_t>(length)));
    at += block.size();
    return block;
  };
  mail.info = take(h.infoLength);
  mail.headerBlock = take(h.headerLength);
  mail.body = take(h.bodyLength);
  // Whatever follows the body counts as the alternative bodies, so their size is TotalLength minus
  // the three block lengths.
  mail.altBodies = std::string(bytes.substr(at));

  // An empty header block is accepted; otherwise its last line must be closed with CR LF.
  if (!mail.headerBlock.empty() && !mail.headerBlock.ends_with("\r\n")) {
    error = kBadHeaderBlock;
    return std::nullopt;
  }
  // The parser returns the offending line, which is appended to the error text.
  if (auto bad = InfoParser(mail).parse(mail.info)) {
    error = kBadInfoLine + *bad;
    return std::nullopt;
  }
  // The alternative bodies follow each other without gaps, as their lines say.
  std::size_t next = 1;
  // With the lines html,1,12 and enriched,13,4 and 16 bytes of alternative bodies, next goes 1,
  // 13, 17, and 17 equals 16 + 1. A line that does not start where the previous one ended stops
  // the walk, and the check below then passes only if the lines before it already reached the end.
  for (const auto& a : mail.altBodyLines) {
    if (a.start != next) break;
    next += a.length;
  }
  // There must be AltBody lines exactly when AltKinds is not 0.
  if (next != mail.altBodies.size() + 1 || (mail.altBodyLines.empty() != (h.altKinds == 0))) {
    error = kBadAltBodies;
    return std::nullopt;
  }
  return mail;
}

// On a read failure the error text names the path and the system's text; otherwise every check is
// that of parseStoredMail.
std::optional<StoredMail> readStoredMail(const std::string& path, std::string& error) {
  auto file = readWholeFile(path);
  if (!file.ok) {
    error = kNotReadable + path + ", " + file.errorText;
    return std::nullopt;
  }
  return parseStoredMail(file.bytes, error);
}

// File names are appended to attachDir as they stand, so attachDir needs its trailing separator.
// The result keeps attachment order and is empty when every file exists.
std::vector<std::string> missingAttachments(const StoredMail& mail, const std::string& attachDir) {
  std::vector<std::string> missing;
  for (const auto& a : mail.attachments)
    if (!fileExists(attachDir + a.fileName)) missing.push_back(a.fileName);
  return missing;
}

}  // namespace ql::mail
