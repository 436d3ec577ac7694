/*
 * Answers two lookups for the converter: a colour keyword to its 0xRRGGBB value, and a character
 * entity name to its code point. Both are linear scans over constant tables in an anonymous
 * namespace, so they keep no state and need no set-up before a call. Colour names are matched
 * against upper-case table names, ignoring the case of the input. Entity names must match exactly.
 * The Latin-1 and Greek entity tables store no code points: an entry's position in its array gives
 * the value. Two count functions expose the table sizes so the tests can pin them.
 */
#include "htmlview/convert/tables.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ql::htmlview {
namespace {

// Table names are stored in upper case. namedColour upper-cases only the caller's side, so an
// entry written here in lower case could never match.
struct NamedColour {
  const char* name;
  std::uint32_t rgb;
};

// The CSS keywords and their values, in the order the classic HTML converters list them.
constexpr std::array<NamedColour, 136> kColours = {{
    {"BLACK", 0x000000},          {"MAROON", 0x800000},        {"GREEN", 0x008000},
    {"OLIVE", 0x808000},          {"NAVY", 0x000080},          {"PURPLE", 0x800080},
    {"TEAL", 0x008080},           {"GRAY", 0x808080},          {"SILVER", 0xC0C0C0},
    {"RED", 0xFF0000},            {"LIME", 0x00FF00},          {"YELLOW", 0xFFFF00},
    {"BLUE", 0x0000FF},           {"FUCHSIA", 0xFF00FF},       {"AQUA", 0x00FFFF},
    {"WHITE", 0xFFFFFF},          {"ALICEBLUE", 0xF0F8FF},     {"ANTIQUEWHITE", 0xFAEBD7},
    {"AQUAMARINE", 0x7FFFD4},     {"AZURE", 0xF0FFFF},         {"BEIGE", 0xF5F5DC},
    {"BLUEVIOLET", 0x8A2BE2},     {"BROWN", 0xA52A2A},         {"BURLYWOOD", 0xDEB887},
    {"CADETBLUE", 0x5F9EA0},      {"CHARTREUSE", 0x7FFF00},    {"CHOCOLATE", 0xD2691E},
    {"CORAL", 0xFF7F50},          {"CORNFLOWERBLUE", 0x6495ED}, {"CORNSILK", 0xFFF8DC},
    {"CRIMSON", 0xDC143C},        {"DARKBLUE", 0x00008B},      {"DARKCYAN", 0x008B8B},
    {"DARKGOLDENROD", 0xB8860B},  {"DARKGRAY", 0xA9A9A9},      {"DARKGREEN", 0x006400},
    {"DARKKHAKI", 0xBDB76B},      {"DARKMAGENTA", 0x8B008B},   {"DARKOLIVEGREEN", 0x556B2F},
    {"DARKORANGE", 0xFF8C00},     {"DARKORCHID", 0x9932CC},    {"DARKRED", 0x8B0000},
    {"DARKSALMON", 0xE9967A},     {"DARKSEAGREEN", 0x8FBC8F},  {"DARKSLATEBLUE", 0x483D8B},
    {"DARKSLATEGRAY", 0x2F4F4F},  {"DARKTURQUOISE", 0x00CED1}, {"DARKVIOLET", 0x9400D3},
    {"DEEPPINK", 0xFF1493},       {"DEEPSKYBLUE", 0x00BFFF},   {"DIMGRAY", 0x696969},
    {"DODGERBLUE", 0x1E90FF},     {"FIREBRICK", 0xB22222},     {"FLORALWHITE", 0xFFFAF0},
    {"FORESTGREEN", 0x228B22},    {"GAINSBORO", 0xDCDCDC},     {"GHOSTWHITE", 0xF8F8FF},
    {"GOLD", 0xFFD700},           {"GOLDENROD", 0xDAA520},     {"GREENYELLOW", 0xADFF2F},
    {"HONEYDEW", 0xF0FFF0},       {"HOTPINK", 0xFF69B4},       {"INDIANRED", 0xCD5C5C},
    {"INDIGO", 0x4B0082},         {"IVORY", 0xFFFFF0},         {"KHAKI", 0xF0E68C},
    {"LAVENDER", 0xE6E6FA},       {"LAVENDERBLUSH", 0xFFF0F5}, {"LAWNGREEN", 0x7CFC00},
    {"LEMONCHIFFON", 0xFFFACD},   {"LIGHTBLUE", 0xADD8E6},     {"LIGHTCORAL", 0xF08080},
    {"LIGHTCYAN", 0xE0FFFF},      {"LIGHTGOLDENRODYELLOW", 0xFAFAD2},
    {"LIGHTGREEN", 0x90EE90},     {"LIGHTGREY", 0xD3D3D3},     {"LIGHTPINK", 0xFFB6C1},
    {"LIGHTSALMON", 0xFFA07A},    {"LIGHTSEAGREEN", 0x20B2AA}, {"LIGHTSKYBLUE", 0x87CEFA},
    {"LIGHTSLATEGRAY", 0x778899}, {"LIGHTSTEELBLUE", 0xB0C4DE}, {"LIGHTYELLOW", 0xFFFFE0},
    {"LIMEGREEN", 0x32CD32},      {"LINEN", 0xFAF0E6},         {"MEDIUMAQUAMARINE", 0x66CDAA},
    {"MEDIUMBLUE", 0x0000CD},     {"MEDIUMORCHID", 0xBA55D3},  {"MEDIUMPURPLE", 0x9370DB},
    {"MEDIUMSEAGREEN", 0x3CB371}, {"MEDIUMSLATEBLUE", 0x7B68EE},
    {"MEDIUMSPRINGGREEN", 0x00FA9A}, {"MEDIUMTURQUOISE", 0x48D1CC},
    {"MEDIUMVIOLETRED", 0xC71585}, {"MIDNIGHTBLUE", 0x191970}, {"MINTCREAM", 0xF5FFFA},
    {"MISTYROSE", 0xFFE4E1},      {"MOCCASIN", 0xFFE4B5},      {"NAVAJOWHITE", 0xFFDEAD},
    {"OLDLACE", 0xFDF5E6},        {"OLIVEDRAB", 0x6B8E23},     {"ORANGE", 0xFFA500},
    {"ORANGERED", 0xFF4500},      {"ORCHID", 0xDA70D6},        {"PALEGOLDENROD", 0xEEE8AA},
    {"PALEGREEN", 0x98FB98},      {"PALETURQUOISE", 0xAFEEEE}, {"PALEVIOLETRED", 0xDB7093},
    {"PAPAYAWHIP", 0xFFEFD5},     {"PEACHPUFF", 0xFFDAB9},     {"PERU", 0xCD853F},
    {"PINK", 0xFFC0CB},           {"PLUM", 0xDDA0DD},          {"POWDERBLUE", 0xB0E0E6},
    {"ROSYBROWN", 0xBC8F8F},      {"ROYALBLUE", 0x4169E1},     {"SADDLEBROWN", 0x8B4513},
    {"SALMON", 0xFA8072},         {"SANDYBROWN", 0xF4A460},    {"SEAGREEN", 0x2E8B57},
    {"SEASHELL", 0xFFF5EE},       {"SIENNA", 0xA0522D},        {"SKYBLUE", 0x87CEEB},
    {"SLATEBLUE", 0x6A5ACD},      {"SLATEGRAY", 0x708090},     {"SNOW", 0xFFFAFA},
    {"SPRINGGREEN", 0x00FF7F},    {"STEELBLUE", 0x4682B4},     {"TAN", 0xD2B48C},
    {"THISTLE", 0xD8BFD8},        {"TOMATO", 0xFF6347},        {"TURQUOISE", 0x40E0D0},
    {"VIOLET", 0xEE82EE},         {"WHEAT", 0xF5DEB3},         {"WHITESMOKE", 0xF5F5F5},
    {"YELLOWGREEN", 0x9ACD32},
}};

// A name and code point pair for the entity tables whose values do not form one contiguous run.
// The Latin-1 and Greek tables need no such pairs.
struct NamedEntity {
  const char* name;
  char32_t codePoint;
};

// Latin-1 from nbsp to yuml in code point order, then Greek, then symbols and punctuation.
constexpr const char* kLatin1[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// Index i stands for code point 913 + i, so "Alpha" is 913, "Sigmaf" at index 17 is 930 and
// "Omega" at index 24 is 937. Inserting or reordering a name shifts every later value.
constexpr const char* kGreekUpper[25] = {
    "Alpha", "Beta", "Gamma", "Delta",  "Epsilon", "Zeta",    "Eta", "Theta", "Iota",
    "Kappa", "Lambda", "Mu",  "Nu",     "Xi",      "Omicron", "Pi",  "Rho",   "Sigmaf",
    "Sigma", "Tau",  "Upsilon", "Phi",  "Chi",     "Psi",     "Omega"};
// Same order as kGreekUpper, with index i standing for 945 + i: "alpha" is 945, "sigmaf" is 962
// and "omega" is 969.
constexpr const char* kGreekLower[25] = {
    "alpha", "beta", "gamma", "delta",  "epsilon", "zeta",    "eta", "theta", "iota",
    "kappa", "lambda", "mu",  "nu",     "xi",      "omicron", "pi",  "rho",   "sigmaf",
    "sigma", "tau",  "upsilon", "phi",  "chi",     "psi",     "omega"};
// Code points are given per entry and are not sorted. The declared size of 94 feeds the
// static_assert below, so adding an entry means raising it there too.
constexpr std::array<NamedEntity, 94> kSymbols = {{
    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"bull", 8226},   {"hellip", 8230},
    {"prime", 8242},   {"oline", 8254},  {"frasl", 8260},  {"weierp", 8472}, {"image", 8465},
    {"real", 8476},    {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},  {"uarr", 8593},
    {"rarr", 8594},    {"darr", 8595},   {"harr", 8596},   {"crarr", 8629},  {"lArr", 8656},
    {"uArr", 8657},    {"rArr", 8658},   {"dArr", 8659},   {"hArr", 8660},   {"forall", 8704},
    {"part", 8706},    {"exist", 8707},  {"empty", 8709},  {"nabla", 8711},  {"isin", 8712},
    {"notin", 8713},   {"ni", 8715},     {"prod", 8719},   {"sum", 8721},    {"minus", 8722},
    {"lowast", 8727},  {"radic", 8730},  {"prop", 8733},   {"infin", 8734},  {"ang", 8736},
    {"and", 8743},     {"or", 8744},     {"cap", 8745},    {"cup", 8746},    {"int", 8747},
    {"there4", 8756},  {"sim", 8764},    {"cong", 8773},   {"asymp", 8776},  {"ne", 8800},
    {"equiv", 8801},   {"le", 8804},     {"ge", 8805},     {"sub", 8834},    {"sup", 8835},
    {"nsub", 8836},    {"sube", 8838},   {"supe", 8839},   {"oplus", 8853},  {"otimes", 8855},
    {"perp", 8869},    {"sdot", 8901},   {"lceil", 8968},  {"rceil", 8969},  {"lfloor", 8970},
    {"rfloor", 8971},  {"lang", 9001},   {"rang", 9002},   {"loz", 9674},    {"spades", 9824},
    {"clubs", 9827},   {"hearts", 9829}, {"diams", 9830},  {"ensp", 8194},   {"emsp", 8195},
    {"thinsp", 8201},  {"zwnj", 8204},   {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},
    {"ndash", 8211},   {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},
    {"ldquo", 8220},   {"rdquo", 8221},  {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240},  {"lsaquo", 8249}, {"rsaquo", 8250}, {"amp", 38},
}};
// HTML 4.01 names the classic table lacks, and XML's apos: a mail writes "&lt;" and means "<".
constexpr std::array<NamedEntity, 13> kMore = {{
    {"quot", 34},   {"lt", 60},       {"gt", 62},      {"euro", 8364},  {"OElig", 338},
    {"oelig", 339}, {"Scaron", 352},  {"scaron", 353}, {"Yuml", 376},   {"circ", 710},
    {"tilde", 732}, {"fnof", 402},    {"apos", 39},
}};
// Pins the classic set at 240 names: 96 Latin-1, 25 + 25 Greek and the 94 symbols. kMore is
// outside this count, just as it is outside classicEntityCount.
static_assert(96 + 25 + 25 + kSymbols.size() == 240);

}  // namespace

// Linear scan over all 136 keywords. The length is checked first, then each table letter is
// compared with the upper-cased input byte. Example: "LightGrey" has nine letters like LIGHTGREY,
// each input byte upper-cases to the table's letter, so 0xD3D3D3 is returned. A name whose length
// fits no keyword returns none without any character compare.
std::optional<std::uint32_t> namedColour(std::string_view name) {
  for (const NamedColour& c : kColours) {
    std::string_view n = c.name;
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          // The cast to unsigned char keeps toupper defined for bytes above 127, such as UTF-8
          // lead bytes. Such bytes then simply fail to match.
          return a == std::toupper(static_cast<unsigned char>(b));
        }))
      return c.rgb;
  }
  // Reached for spellings outside the table, such as "cyan", "grey" or "lightgray".
  return std::nullopt;
}

// Takes the bare name, as in "nbsp" rather than "&nbsp;". Searches Latin-1, Greek, symbols and
// then kMore, and returns the first exact, case-sensitive match. So "Nbsp" and "AMP" give none.
std::optional<char32_t> namedEntity(std::string_view name) {
  for (std::size_t i = 0; i < 96; ++i)
    if (name == kLatin1[i]) return static_cast<char32_t>(160 + i);
  // One loop serves both Greek tables because they have the same length and order. Upper and lower
  // case differ only in their base value.
  for (std::size_t i = 0; i < 25; ++i) {
    if (name == kGreekUpper[i]) return static_cast<char32_t>(913 + i);
    if (name == kGreekLower[i]) return static_cast<char32_t>(945 + i);
  }
  // Each entry carries its own value, so the order here matters only for which of two equal names
  // would be found first.
  for (const NamedEntity& e : kSymbols)
    if (name == e.name) return e.codePoint;
  // Searched last, so a name that also appears in an earlier table resolves to that earlier
  // table's value.
  for (const NamedEntity& e : kMore)
    if (name == e.name) return e.codePoint;
  return std::nullopt;
}

// Both counts are read from the tables themselves, so the tests notice an entry added or lost.
std::size_t colourKeywordCount() { return kColours.size(); }
// Excludes kMore, in line with the static_assert above.
std::size_t classicEntityCount() { return 96 + 25 + 25 + kSymbols.size(); }

}  // namespace ql::htmlview
