// The bytes of a profile file as the Windows profile functions see them: lines, sections and
// keys, found and changed without touching the bytes of any other line.
//
// The rules are those of the profile reader that both programs were written against:
// - a line ends at a run of CR and LF characters; blanks, tabs (and the other white space
//   characters, and ^Z) around a line are ignored;
// - "[" starts a section header; its name runs to the last "]" on the line, blanks trimmed. A
//   "[" line without "]" is an ordinary line;
// - any other line is a key: its name runs to the first "=" with blanks trimmed, its value is
//   the rest with blanks trimmed. A line without "=" is a key without a value, which reads as
//   missing but still hides later lines of its name;
// - names match without regard to letter case; the first section of a name counts (keys in a
//   later section of the same name are never found), and in it the first key of a name.
// - lines before the first section belong to no section and are never found;
// - a comment is just a line whose name no one asks for (";..." never matches a key name).
//
// Encodings, told by the byte order mark as the profile functions tell them: a UTF-8 mark makes
// the file UTF-8, a UTF-16 mark (little or big endian) makes it UTF-16 of that order, and a
// file without a mark is in the system's code page (the converters given). A UTF-16 file stays
// UTF-16 when written. A value that the code page cannot hold turns a code-page file into
// UTF-16LE with its mark, so that nothing is written as "?" (the profile functions read such a
// file as well); on a system whose "code page" is UTF-8 that never happens.
//
// A byte order mark repeated after the first (an editor that added its own to a file that had
// one) is skipped as the first is, and kept in the file.
//
// Values are bytes. A value that is not valid UTF-8 (a POSIX file name may be any bytes) goes
// into a UTF-16 file with each byte that is not part of a UTF-8 character as the lone surrogate
// U+DC80..U+DCFF, and comes back from it as that byte, so every value survives the round trip
// through every encoding byte for byte (EscapeBytes / UnescapeBytes).
//
// Memory: the text once, plus one 8-byte index entry per line that is not blank. Names and
// values are taken from the line when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

// One key to store: what IniText::Set and IniFile::Write take.
struct IniEntry {
  std::string section;
  std::string key;
  std::string value;
};

class IniText {
 public:
  // Converts between the file's code page and UTF-8, one line at a time.
  using Converter = std::string (*)(std::string_view);

  enum class Encoding { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

  // `raw` is the whole file; `decode` and `encode` convert its lines when it has no byte order
  // mark (the system's code page on Windows).
  IniText(std::string raw, Converter decode, Converter encode);

  // The stored text of the key: the part after "=", blanks trimmed, quotes kept. nullopt when
  // the section or the key is missing, or the key's line has no "=".
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // What Find gives for each of the keys `prefix`1 .. `prefix``count` of `section` (n in decimal
  // without leading zeros) that has a value, as (n, text) in order of n, found in one pass over
  // the section whatever `count` is.
  std::vector<std::pair<int32_t, std::string>> FindNumbered(std::string_view section,
                                                            std::string_view prefix,
                                                            int32_t count) const;

  // Stores `value` (UTF-8, no line breaks) as the key's text: replaces the value of the key's
  // line where Find would find it, or adds a line "key=value" at the end of the section, or a
  // new section at the end of the text. Every other line stays as it was; new lines end in
  // CR LF.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Stores every entry, with the text that setting them one by one in their order gives (a key
  // named twice keeps its first place and its last value), in one pass over the text however
  // many entries there are.
  void Set(const std::vector<IniEntry>& entries);

  // Whether the text holds no line but blank ones.
  bool Blank() const { return lines_.empty(); }
  // Whether a header of `section` exists.
  bool HasSection(std::string_view section) const { return FindSection(section) != lines_.size(); }

  // The whole file in its encoding, byte order mark included.
  std::string raw() const;
  // Whether `bytes` are the file this text was made from (unchanged since).
  bool Holds(std::string_view bytes) const;
  Encoding encoding() const { return encoding_; }

 private:
  // One line, taken apart on demand. The views point into the text or into `scratch`.
  struct LineParts {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // one past its last byte before the line break
    size_t next = 0;   // one past its line break (the run of CR and LF)
    bool section = false;
    std::string_view name;  // section or key name, trimmed, decoded
    bool has_value = false;
    std::string_view value;  // decoded, trimmed
  };

  void Parse();
  // Takes apart the indexed line `index`; names and values are decoded into `scratch` when the
  // line needs it.
  LineParts Line(size_t index, std::string& scratch) const;
  // Index of the first header of `section`, or lines_.size().
  size_t FindSection(std::string_view section) const;
  // Index of the first line of `key` in the section whose header is at `header`, or
  // lines_.size(); `last` receives the index of the section's last non-blank line.
  size_t FindKey(size_t header, std::string_view key, size_t& last) const;
  std::string Encode(std::string_view utf8) const;
  void AppendEncoded(std::string& out, std::string_view utf8) const;
  std::string Decode(std::string_view bytes) const;
  // Whether `utf8` survives the trip into the file's encoding and back.
  bool Encodable(std::string_view utf8) const;
  // Turns a code-page text into UTF-16LE (kept as UTF-8 here).
  void SwitchToUtf16();
  // A stored value as the caller gets it: the bytes a UTF-16 file escaped, back as bytes.
  std::string Value(std::string_view stored) const;
  // Adds a new section with its keys at the end of the text.
  void AppendSection(std::string_view section,
                     const std::vector<std::pair<std::string, std::string>>& keys);
  // Skips byte order marks that follow the first one.
  void SkipRepeatedMarks();

  // The text as it is worked on: the file's own bytes for code-page and UTF-8 files (mark
  // included), UTF-8 without the mark for UTF-16 files.
  std::string text_;
  Converter decode_;
  Converter encode_;
  Encoding encoding_ = Encoding::kCodePage;
  size_t body_ = 0;  // past the byte order mark, if any
  // The first byte of every line that is not blank, with kSectionBit set on section headers.
  std::vector<uint64_t> lines_;
};

// What a read returns for the stored text `stored`, as the profile reader copies it into a
// buffer of `limit` + 1 characters: a value in matching double or single quotes is read without
// them; the text is cut after `limit` units, never inside a character. `units` gives the size of
// one UTF-8 character in the file's encoding. The reader strips the closing quote by dropping the
// last character it copied whenever the quoted text (after its opening quote) is at most
// `limit` + 1 units long, so a value of exactly that length loses one character of its own: that
// is what the reference reader does, and we read as it reads.
std::string ClipProfileValue(std::string_view stored, size_t limit,
                             size_t (*units)(std::string_view character));

// UTF-16 (of the given byte order) to UTF-8 and back. A lone surrogate is carried through as
// the three bytes its code would have, so a file's text survives the round trip unchanged; a
// last odd byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian);
std::string Utf8ToUtf16(std::string_view utf8, bool big_endian);

// Bytes to text that UTF-16 can hold: valid UTF-8 characters stay, every other byte b becomes
// the lone surrogate U+DC00 + b (written as its three bytes). UnescapeBytes undoes it:
// UnescapeBytes(EscapeBytes(x)) == x for any bytes x.
std::string EscapeBytes(std::string_view bytes);
std::string UnescapeBytes(std::string_view text);

}  // namespace tarvo
