/*
 * Tests enumerateRasConnections against a fake system call that accepts a single record size. The
 * enumerator writes a record size into the start of the buffer and tries sizes in a fixed order
 * until one is not refused, asks again when told the buffer is too small, and reads the names from
 * the accepted records. The tests check the sizes tried, the names returned, cutting of long names
 * and the empty result when nothing is active or no size fits.
 */
#include "transport/ras_connections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace ql::transport {
namespace {

// RasEnumConnectionsA as a given Windows version answers: only its own record size is
// accepted, a buffer too small for all connections gives 603 and the size needed.
struct FakeRas {
  unsigned acceptedSize;
  std::size_t nameOffset;
  std::vector<std::string> connections;
  std::vector<unsigned> triedSizes;

  // Reads the record size the caller placed at the start of the buffer and logs it; any other size
  // is refused with 632, a buffer under count × size gets 603 with the size needed, otherwise each
  // record gets its size and its name, cut to leave one byte after it.
  unsigned operator()(void* buffer, unsigned long* bytes, unsigned long* count) {
    std::uint32_t size;
    std::memcpy(&size, buffer, sizeof size);
    triedSizes.push_back(size);
    if (size != acceptedSize) return 632;
    *count = static_cast<unsigned long>(connections.size());
    const unsigned long needed = static_cast<unsigned long>(connections.size()) * size;
    if (*bytes < needed) {
      *bytes = needed;
      return 603;
    }
    auto* records = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      std::uint8_t* record = records + i * size;
      std::memcpy(record, &size, sizeof size);
      const std::size_t room = size - nameOffset - 1;
      std::memcpy(record + nameOffset, connections[i].data(), std::min(room, connections[i].size()));
    }
    return 0;
  }
};

std::vector<std::string> enumerate(FakeRas& ras) {
  return enumerateRasConnections([&](void* b, unsigned long* n, unsigned long* c) { return ras(b, n, c); },
                                 ras.nameOffset);
}

TEST(RasConnections, RecordSizesAreTriedUntilOneIsAccepted) {
  FakeRas ras{412, kRasEntryNameOffset, {"T-Online", "Arcor Dial"}, {}};
  EXPECT_EQ(enumerate(ras), (std::vector<std::string>{"T-Online", "Arcor Dial"}));
  // The repeated 412 is a second call at the accepted size; two names need 2 × 412 = 824 bytes and
  // the fake answers 603 to any smaller buffer.
  EXPECT_EQ(ras.triedSizes, (std::vector<unsigned>{692, 676, 412, 412}));
}

TEST(RasConnections, OldestLayoutHoldsTwentyOneCharacters) {
  FakeRas ras{32, 8, {"Eine sehr lange Verbindung"}, {}};  // the 32-bit layout
  // The fake copies up to 32 − 8 − 1 = 23 bytes of the 26-character name, yet 21 come back, so
  // this cut is the enumerator's own.
  EXPECT_EQ(enumerate(ras), std::vector<std::string>{"Eine sehr lange Verbi"});
}

TEST(RasConnections, NothingWhenNoneIsActiveOrNoLayoutFits) {
  // An accepted size with no connections needs 0 bytes, so the first call succeeds with nothing to
  // read.
  FakeRas none{676, kRasEntryNameOffset, {}, {}};
  EXPECT_TRUE(enumerate(none).empty());
  FakeRas unknown{1000, kRasEntryNameOffset, {"X"}, {}};
  EXPECT_TRUE(enumerate(unknown).empty());
  // Every size is refused once, and the enumerator then gives up with an empty list.
  EXPECT_EQ(unknown.triedSizes, (std::vector<unsigned>{692, 676, 412, 32}));
}

}  // namespace
}  // namespace ql::transport
