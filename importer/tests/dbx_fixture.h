#pragma once
// Writes Outlook Express 5/6 folder files for the tests: header, data-block chains, item records
// and an index tree with at most `fanout` entries per node, so that small folders already
// spread over several levels. Messages can be padded out beyond 16 MiB (their records then
// point at the first block indirectly), kept as deleted (blocks and record present, not in the
// index) or stored with their blocks in reverse file order.
#include <cstdint>
#include <string>
#include <vector>

namespace ql::importer::testing {

class DbxWriter {
 public:
  static constexpr std::uint32_t kHeaderSize = 0x24BC;
  static constexpr std::uint32_t kBlockData = 512;
  static constexpr std::uint32_t kNodeSize = 0x27C;

  explicit DbxWriter(unsigned fanout = 3) : fanout_(fanout) { file_.assign(kHeaderSize, '\0'); }

  void add(const std::string& message, bool blocksReversed = false) { stored(message, blocksReversed, true); }
  void addDeleted(const std::string& message) { stored(message, false, false); }
  // Filler of that many bytes between the stored items, so later offsets grow past 16 MiB.
  void pad(std::size_t bytes) { file_.append(bytes, '\0'); }

  // The finished file; the messages in the index's in-order (the order of add()).
  std::string finish() {
    std::uint32_t root = items_.empty() ? 0 : node(0, items_.size());
    const unsigned char signature[16] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F,
                                         0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0};
    file_.replace(0, 16, reinterpret_cast<const char*>(signature), 16);
    put(92, static_cast<std::uint32_t>(items_.size() + deleted_));
    put(124, static_cast<std::uint32_t>(file_.size()));
    put(196, static_cast<std::uint32_t>(items_.size()));
    put(228, root);
    return file_;
  }

  // Of the n-th stored message (deleted ones counted too).
  const std::vector<std::uint32_t>& chain(std::size_t n) const { return chains_[n]; }
  std::uint32_t record(std::size_t n) const { return records_[n]; }

  std::uint32_t at() const { return static_cast<std::uint32_t>(file_.size()); }
  void put(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file_[offset + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  }
  void append32(std::uint32_t v) {
    file_.append(4, '\0');
    put(file_.size() - 4, v);
  }

 private:
  void stored(const std::string& message, bool reversed, bool indexed) {
    // data blocks of up to 512 bytes, chained in message order
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < message.size() || pieces.empty(); i += kBlockData) pieces.push_back(message.substr(i, kBlockData));
    std::vector<std::uint32_t> offsets(pieces.size());
    std::uint32_t next = at();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      std::size_t i = reversed ? pieces.size() - 1 - k : k;
      offsets[i] = next;
      next += 16 + kBlockData;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      std::size_t i = reversed ? pieces.size() - 1 - k : k;
      std::uint32_t self = at();
      append32(self);
      append32(kBlockData);
      append32(static_cast<std::uint32_t>(pieces[i].size()));
      append32(i + 1 < pieces.size() ? offsets[i + 1] : 0);
      file_.append(pieces[i]);
      file_.append(kBlockData - pieces[i].size(), '\0');
    }
    // the item record: message number (0x80) and first block, direct below 16 MiB
    std::uint32_t record = at();
    std::uint32_t id = static_cast<std::uint32_t>(items_.size() + deleted_ + 1);
    bool direct = offsets[0] < (1u << 24);
    append32(record);
    append32(direct ? 8 : 12);
    file_.append(2, '\0');
    file_.push_back(2);
    file_.push_back(0);
    file_.push_back(static_cast<char>(0x80));
    file_.append({static_cast<char>(id & 0xFF), static_cast<char>(id >> 8 & 0xFF), static_cast<char>(id >> 16 & 0xFF)});
    if (direct) {
      file_.push_back(static_cast<char>(0x84));
      file_.append({static_cast<char>(offsets[0] & 0xFF), static_cast<char>(offsets[0] >> 8 & 0xFF),
                    static_cast<char>(offsets[0] >> 16 & 0xFF)});
    } else {
      file_.append({0x04, 0, 0, 0});
      append32(offsets[0]);
    }
    chains_.push_back(offsets);
    records_.push_back(record);
    if (indexed) {
      items_.push_back(record);
    } else {
      ++deleted_;
    }
  }

  // A subtree over items [first, last): up to fanout entries, with the items before the first
  // entry under the first-child pointer and the ones between entries under each entry's child.
  std::uint32_t node(std::size_t first, std::size_t last) {
    const std::size_t count = last - first;
    std::vector<std::size_t> keys;  // indexes of the entries' items
    if (count <= fanout_) {
      for (std::size_t i = first; i < last; ++i) keys.push_back(i);
    } else {
      for (std::size_t k = 1; k <= fanout_; ++k) keys.push_back(first + k * count / (fanout_ + 1));
    }
    std::uint32_t firstChild = keys.front() > first ? node(first, keys.front()) : 0;
    std::vector<std::uint32_t> children;
    std::vector<std::uint32_t> below;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::size_t from = keys[k] + 1, to = k + 1 < keys.size() ? keys[k + 1] : last;
      children.push_back(to > from ? node(from, to) : 0);
      below.push_back(static_cast<std::uint32_t>(to - from));
    }
    std::uint32_t self = at();
    append32(self);
    append32(0);
    append32(firstChild);
    append32(0);
    file_.push_back(0);
    file_.push_back(static_cast<char>(keys.size()));
    file_.append(2, '\0');
    append32(static_cast<std::uint32_t>(keys.front() - first));  // items under the first child
    for (std::size_t k = 0; k < keys.size(); ++k) {
      append32(items_[keys[k]]);
      append32(children[k]);
      append32(below[k]);
    }
    file_.append(kNodeSize - (at() - self), '\0');  // nodes have a fixed size
    // children name their parent
    for (std::uint32_t child : children) if (child) put(child + 12, self);
    if (firstChild) put(firstChild + 12, self);
    return self;
  }

  unsigned fanout_;
  std::vector<std::vector<std::uint32_t>> chains_;  // block offsets of every stored message, in chain order
  std::vector<std::uint32_t> records_;              // record offset of every stored message
  std::string file_;
  std::vector<std::uint32_t> items_;
  std::size_t deleted_ = 0;
};

}  // namespace ql::importer::testing
