#pragma once
// The client's stored mail file: the 256-byte MailFileHeader, then the info block, the header
// block, the body and the alternative bodies. Integers little-endian, texts in code page 1252,
// text fields padded with blanks. Other programs read this byte for byte.
#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace ql::mail {

inline constexpr std::size_t kMailFileHeaderSize = 256;
inline constexpr std::int32_t kFormatMarkValue = 200;
inline constexpr std::int32_t kMoreFlagSeveralTexts = 0x10;

struct MailFileHeader {
  std::int16_t stateFlags = 0;
  std::int16_t priority = 0;
  std::string fromName;  // 34 characters in the file
  std::string subject;   // 54
  std::int64_t mailDate = 0;   // currency: yyyymmddhhmmss times 10000
  std::int64_t storeDate = 0;
  std::int16_t bodyKind = 0;
  std::int16_t altKinds = 0;
  std::int32_t totalLength = 0;
  std::int32_t infoLength = 0;
  std::int32_t headerLength = 0;
  std::int32_t bodyLength = 0;
  std::int16_t hasAttachments = 0;  // -1 when attachment files were written
  std::string account;              // 8
  std::int16_t encrypted = 0;
  std::int32_t formatMark = 0;
  std::int32_t sourceSize = 0;
  std::int32_t moreFlags = 0;
};

// Field offsets in the record (the fields in between belong to the main program).
namespace mail_file_offsets {
inline constexpr std::size_t kStateFlags = 0, kPriority = 2, kFromName = 4, kSubject = 38, kMailDate = 92,
                             kStoreDate = 100, kBodyKind = 110, kAltKinds = 112, kTotalLength = 122,
                             kInfoLength = 126, kHeaderLength = 130, kBodyLength = 134, kHasAttachments = 138,
                             kAccount = 142, kEncrypted = 154, kFormatMark = 168, kSourceSize = 174,
                             kMoreFlags = 214;
inline constexpr std::size_t kFromNameWidth = 34, kSubjectWidth = 54, kAccountWidth = 8;
}  // namespace mail_file_offsets

using MailFileHeaderBytes = std::array<std::uint8_t, kMailFileHeaderSize>;

MailFileHeaderBytes serializeMailFileHeader(const MailFileHeader& h);
// Reads a record back; std::nullopt when it is shorter than 256 bytes or its format mark is not 200.
std::optional<MailFileHeader> parseMailFileHeader(std::string_view bytes);

// A yyyymmddhhmmss number as the stored currency value.
inline std::int64_t currencyOf(std::int64_t number) { return number * 10000; }

struct MailFileContent {
  std::string info;
  std::string header;
  std::string body;
  std::string altBodies;
};

// Fills the four lengths (and TotalLength) of `h` from `content` and writes the file. On failure
// nothing is left at `path`; the text tells the path and the system's error. The mail is written
// to partFilePath(path) first and renamed at the end; `whenPartOpen`, if given, runs once that
// part file exists and before anything is written, and false stops the write. So whoever must
// learn after a kill whether the mail got stored can note the mail before this call returns and
// look later: stored exactly when the part file is gone (the mail itself may have been moved on).
bool writeMailFile(const std::string& path, MailFileHeader& h, const MailFileContent& content, std::string& error,
                   const std::function<bool()>& whenPartOpen = {});

// The name a mail file is written under until it is complete ("~" before the file name).
std::string partFilePath(const std::string& path);

}  // namespace ql::mail
