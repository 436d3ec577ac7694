/*
 * Reads a folder file through a ByteSource. open() checks the fixed header marks, copies four
 * header fields and walks the index tree from the root offset into items_, a list of record
 * offsets. extract() follows one record's attributes to its first data block and joins the chain
 * of blocks. Every read goes through ByteSource::read, which refuses ranges outside the source, so
 * a bad offset becomes a failure text. Errors are false plus error_, set through fail(); index
 * damage is kept apart in indexDamage_, so the items found before it stay usable. open() must run
 * before extract(), which otherwise sees an empty item list and fails.
 */
#include "importer/dbx_reader.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <unordered_set>

namespace ql::importer {

namespace {

// open() compares kExpress4 and kSignature with the first eight header bytes and kFolderMark with
// bytes 8 to 15.
const unsigned char kSignature[8] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F};
const unsigned char kFolderMark[8] = {0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0};
const unsigned char kExpress4[8] = {0x4A, 0x4D, 0x46, 0x36, 0x03, 0x00, 0x10, 0x00};

// open() reads this many bytes in one go, so a shorter file is rejected before any field is looked
// at.
constexpr std::uint64_t kHeaderMinimum = 256;
// Node: 24 header bytes, then 12-byte entries. Record: 12 header bytes, then 4-byte attributes.
// Block: 16 header bytes with its own offset first, the length at byte 8 and the next block at
// byte 12.
constexpr std::uint64_t kNodeHeader = 24, kEntrySize = 12, kRecordHeader = 12, kBlockHeader = 16;
// direct: the 3-byte value is the first data block; indirect: it points (from the end of the
// attribute table) at a 4-byte offset, which files beyond 16 MiB need
constexpr unsigned kFirstBlockDirect = 0x84, kFirstBlockIndirect = 0x04;

const char* const kNotAFolder = "Datei ist kein Outlook-Postfach!";
const char* const kExpress4Text = "Outlook Express 4 nicht unterstützt!";
const char* const kUnknownFormat = "Unbekanntes Dateiformat!";
const char* const kUnknownFolder = "Unbekannte Outlook Express 5-Datei!";
const char* const kNoOutputName = "Bitte erst gültigen Zieldateinamen wählen!";
const char* const kBadItem = "Ungültige Objektnummer!";
const char* const kNoDataBlock = "Kein Datenblock für Mail gefunden!";
const char* const kBlockReadFailed = "Fehler beim Einlesen eines Datenblocks!";
const char* const kBlockWriteFailed = "Fehler beim Schreiben eines Datenblocks!";
const char* const kIndexDamaged = "Das Inhaltsverzeichnis des Postfachs ist beschädigt!";
const char* const kRecordDamaged = "Der Eintrag der Mail ist beschädigt!";

// Little-endian: bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

class BytesSource : public ByteSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    // Compares n with the room left instead of adding offset + n, which cannot wrap: size 10,
    // offset 8, n 3 gives 3 > 2 and false.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);  // an empty buffer may have no address
    return true;
  }

 private:
  std::string bytes_;
};

// The size is taken once, at construction, by seeking to the end; read refuses anything beyond it.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(in_.tellg());
    }
  }
  bool good() const { return static_cast<bool>(in_); }
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    if (n == 0) return true;
    // A short read or a seek past the end sets the stream's error bits, which would make every
    // later seekg and read do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
    // A short read, for example from a file that shrank, counts as failure.
    return static_cast<std::size_t>(in_.gcount()) == n;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> bytesSource(std::string bytes) { return std::make_unique<BytesSource>(std::move(bytes)); }

std::unique_ptr<ByteSource> fileSource(const std::string& path) {
  auto source = std::make_unique<FileSource>(path);
  // Null for an unopenable file, so that DbxReader takes its null-source path.
  if (!source->good()) return nullptr;
  return source;
}

DbxReader::DbxReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
  if (source_) size_ = source_->size();
}

// Returns false so that callers can write `return fail(text)`.
bool DbxReader::fail(const char* text) {
  error_ = text;
  return false;
}

// value stays untouched when the read fails.
bool DbxReader::u32(std::uint64_t offset, std::uint32_t& value) {
  unsigned char b[4];
  if (!source_->read(offset, b, 4)) return false;
  value = le32(b);
  return true;
}

bool DbxReader::open() {
  // All state is cleared first, so a second open() starts over.
  error_.clear();
  indexDamage_.clear();
  items_.clear();
  // No text is set here: a missing file is told apart from a bad one.
  if (!source_) return false;
  unsigned char header[kHeaderMinimum];
  if (size_ < kHeaderMinimum || !source_->read(0, header, sizeof header)) return fail(kNotAFolder);
  // The older format's mark is tested before the signature, so such a file gets its own text
  // instead of the unknown-format one.
  if (std::memcmp(header, kExpress4, 8) == 0) return fail(kExpress4Text);
  if (std::memcmp(header, kSignature, 8) != 0) return fail(kUnknownFormat);
  if (std::memcmp(header + 8, kFolderMark, 8) != 0) return fail(kUnknownFolder);
  highestId_ = le32(header + 92);
  headerSize_ = le32(header + 124);
  headerCount_ = le32(header + 196);
  root_ = le32(header + 228);
  // A damaged index never makes open() fail; only indexDamage_ is set.
  walkIndex(root_);
  return true;
}

// Breadth-first over the first-child chain and the queued children of the entries. Every node
// is visited once at most; a node must name its own offset and lie wholly inside the file, and
// the item list can hold no more entries than the file has room for.
void DbxReader::walkIndex(std::uint32_t root) {
  std::deque<std::uint32_t> queue;
  std::unordered_set<std::uint32_t> seen;
  // Each entry takes 12 file bytes, so a 1200-byte file can name at most 100 items; this caps the
  // list even when distinct nodes keep naming each other's children.
  const std::uint64_t maxItems = size_ / kEntrySize;
  std::uint32_t current = root;
  while (current != 0) {
    // An offset met twice means a cycle or a shared node; the walk stops and keeps the items found
    // so far.
    if (!seen.insert(current).second) {
      indexDamage_ = kIndexDamaged;
      return;
    }
    unsigned char node[kNodeHeader];
    std::uint32_t self = 0;
    // A node's first four bytes must be its own offset; an offset past the end fails in read.
    if (!source_->read(current, node, sizeof node) || (self = le32(node)) != current) {
      indexDamage_ = kIndexDamaged;
      return;
    }
    std::uint32_t next = le32(node + 8);
    // The entry count is a single byte, so one node holds at most 255 entries (3060 bytes).
    unsigned count = node[17];
    std::vector<unsigned char> entries(count * kEntrySize);
    // Widened to 64 bits so that current + 24 cannot wrap.
    if (!source_->read(std::uint64_t(current) + kNodeHeader, entries.data(), entries.size())) {
      indexDamage_ = kIndexDamaged;
      return;
    }
    for (unsigned i = 0; i < count; ++i) {
      const unsigned char* e = entries.data() + i * kEntrySize;
      if (items_.size() >= maxItems) {
        indexDamage_ = kIndexDamaged;
        return;
      }
      items_.push_back(le32(e));
      std::uint32_t child = le32(e + 4);
      // A child is queued only when both it and the entry's third value are nonzero.
      if (le32(e + 8) > 0 && child > 0) queue.push_back(child);
    }
    // The sibling chain through next is followed first; when it ends, the oldest queued child
    // continues the walk, and an empty queue ends it.
    if (next == 0 && !queue.empty()) {
      next = queue.front();
      queue.pop_front();
    }
    current = next;
  }
}

// Each attribute is an id byte and a 3-byte little-endian value; the loop runs to the end, so the
// last matching attribute wins. For an indirect value of 8 on record 0x1000 with 3 attributes, the
// table ends at 0x1000 + 12 + 12 = 0x1018 and the block offset is read at 0x1020.
bool DbxReader::firstBlock(std::uint32_t record, std::uint32_t& block) {
  unsigned char head[kRecordHeader];
  if (!source_->read(record, head, sizeof head) || le32(head) != record) return fail(kRecordDamaged);
  unsigned count = head[10];
  std::vector<unsigned char> attributes(count * 4);
  if (!source_->read(std::uint64_t(record) + kRecordHeader, attributes.data(), attributes.size()))
    return fail(kRecordDamaged);
  block = 0;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* a = attributes.data() + i * 4;
    std::uint32_t value = std::uint32_t(a[1]) | std::uint32_t(a[2]) << 8 | std::uint32_t(a[3]) << 16;
    if (a[0] == kFirstBlockDirect) {
      block = value;
    } else if (a[0] == kFirstBlockIndirect) {
      std::uint64_t at = std::uint64_t(record) + kRecordHeader + attributes.size() + value;
      if (!u32(at, block)) return fail(kRecordDamaged);
    }
  }
  // No first-block attribute, or a value of 0, leaves block at 0.
  if (block == 0) return fail(kNoDataBlock);
  return true;
}

bool DbxReader::extract(std::size_t n, std::string& message) {
  // Both outputs are cleared first, so no earlier text or message survives this call.
  message.clear();
  error_.clear();
  if (n >= items_.size()) return fail(kBadItem);
  std::uint32_t block = 0;
  if (!firstBlock(items_[n], block)) return false;
  // every block once, and never more data than the file holds
  std::unordered_set<std::uint32_t> seen;
  while (block != 0) {
    unsigned char head[kBlockHeader];
    // A block seen before, an unreadable header or a header that does not name its own offset ends
    // the message.
    if (!seen.insert(block).second || !source_->read(block, head, sizeof head) || le32(head) != block) {
      message.clear();
      return fail(kBlockReadFailed);
    }
    std::uint32_t length = le32(head + 8);
    std::uint64_t start = std::uint64_t(block) + kBlockHeader;
    // The joined message can never grow beyond the file size, and the block must lie inside the
    // file. With size 1000 and block 900, start is 916 and any length above 84 fails.
    if (length > size_ - message.size() || start > size_ || length > size_ - start) {
      message.clear();
      return fail(kBlockReadFailed);
    }
    std::size_t old = message.size();
    message.resize(old + length);
    if (!source_->read(start, message.data() + old, length)) {
      message.clear();
      return fail(kBlockReadFailed);
    }
    // The chain ends at a next offset of 0.
    block = le32(head + 12);
  }
  return true;
}

bool DbxReader::extractToFile(std::size_t n, const std::string& path) {
  // An empty path is rejected before anything is read.
  if (path.empty()) return fail(kNoOutputName);
  std::string message;
  if (!extract(n, message)) return false;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(message.data(), static_cast<std::streamsize>(message.size()));
    // A failed open, write or flush all fall through to the removal, which also deletes a
    // truncated file.
    if (out && out.flush()) return true;
  }
  std::remove(path.c_str());
  return fail(kBlockWriteFailed);
}

}  // namespace ql::importer
