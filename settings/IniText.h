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
// A UTF-8 byte order mark marks a file in UTF-8 whatever the system's code page is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class IniText {
 public:
  // Converts between the file's encoding and UTF-8, one line at a time.
  using Converter = std::string (*)(std::string_view);

  // `raw` is the whole file; `decode` and `encode` convert its lines (the system's code page on
  // Windows); both are bypassed for a file that begins with a UTF-8 byte order mark.
  IniText(std::string raw, Converter decode, Converter encode);

  // The stored text of the key: the part after "=", blanks trimmed, quotes kept. nullopt when
  // the section or the key is missing, or the key's line has no "=".
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // Stores `value` (UTF-8, no line breaks) as the key's text: replaces the value of the key's
  // line where Find would find it, or adds a line "key=value" at the end of the section, or a
  // new section at the end of the text. Every other byte stays as it was; new lines end in CR LF.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  const std::string& raw() const { return raw_; }

 private:
  enum class Kind { kBlank, kSection, kKey };
  struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // one past its last byte before the line break
    size_t next = 0;   // one past its line break (the run of CR and LF)
    Kind kind = Kind::kBlank;
    std::string name;  // section or key name (decoded); trimmed for keys
    bool has_value = false;
    std::string value;  // decoded, trimmed
  };

  void Parse();
  // Index of the first header of `section`, or lines_.size().
  size_t FindSection(std::string_view section) const;
  // Index of the first line of `key` in the section whose header is at `header`, or
  // lines_.size(); `last` receives the index of the section's last non-blank line.
  size_t FindKey(size_t header, std::string_view key, size_t& last) const;
  std::string Encode(std::string_view utf8) const;

  std::string raw_;
  Converter decode_;
  Converter encode_;
  size_t body_ = 0;  // past the byte order mark, if any
  bool utf8_ = false;
  std::vector<Line> lines_;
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

}  // namespace tarvo
