#pragma once
// The converter's tables: colour keywords and character entity names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ql::htmlview {

// The RGB value (0xRRGGBB) of a colour keyword, matched without regard to case; none for names
// outside the 136 keywords (cyan, magenta and the "grey" spellings but lightgrey among them).
std::optional<std::uint32_t> namedColour(std::string_view name);

// The code point of an entity name, matched exactly: the 240 classic names, and the HTML 4.01
// names they lack (quot, lt, gt, euro, ...) plus apos.
std::optional<char32_t> namedEntity(std::string_view name);

std::size_t colourKeywordCount();
std::size_t classicEntityCount();

}  // namespace ql::htmlview
