// Files and reads on which our reader must agree with the Windows profile reader. The settings
// tests check `expected` on every system; the Windows suite also asks kernel32 itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::read_cases {

// One read of one file and the value the Windows profile reader returns for it.
struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file at all
  // Asked exactly as given, blanks included; the reader must trim them, as the case "blanks around
  // the asked names" shows.
  std::string section;
  std::string key;
  // Passed to the read. The cases show its trailing blanks dropped and a pair of quotes around it
  // stripped, even when no file exists.
  std::string default_value;
  std::string expected;  // in the file's encoding
};

inline std::vector<ReadCase> AllCases() {
  // 2000 bytes, well past the cut. An unquoted value keeps its first 1023 bytes. Quoted values
  // differ by length: 1022 bytes stay whole, 1023 are cut to 1022, and 2000 are cut to 1023.
  const std::string long_value(2000, 'v');
  // Shared by several cases; those asking for keys it lacks get their answer from the default
  // alone.
  const std::string crlf_file = "[FILES]\r\nNumber=3\r\nNumber_1=C:\\WINDOWS\\WIN.INI\r\n";
  // Names match in any case, without surrounding blanks. Only the first of duplicate sections or
  // keys counts, so keys in a repeated section stay unseen. A line without an equals sign hides a
  // later key of that name. Lines before any section are ignored. A semicolon line acts as a key
  // whose name starts with the semicolon. A value ends at a NUL or at the end-of-file mark. One
  // matching pair of quotes is stripped; unmatched quotes stay. A section name runs to the last
  // closing bracket, and a line without one is a key line.
  return {
      {"plain", crlf_file, "FILES", "Number", "d", "3"},
      {"path value", crlf_file, "FILES", "Number_1", "d", "C:\\WINDOWS\\WIN.INI"},
      {"missing key", crlf_file, "FILES", "Number_2", "ERROR!", "ERROR!"},
      {"missing section", crlf_file, "BACKUP", "PATH", "C:\\", "C:\\"},
      {"section and key in other case", "[files]\r\nnUMBER=3\r\n", "FILES", "Number", "d", "3"},
      {"option1 for Option1", "[OPTION]\r\noption1=2\r\n", "Option", "Option1", "d", "2"},
      {"blanks and tabs around key and value", "[S]\r\n \t key \t= \t value \t\r\n", "S", "key",
       "d", "value"},
      {"blanks and tabs around the section line", " \t[S] \t\r\nk=v\r\n", "S", "k", "d", "v"},
      {"blanks inside the brackets", "[ \tS ]\r\nk=v\r\n", "S", "k", "d", "v"},
      {"blanks around the asked names", "[S]\r\nk=v\r\n", " S\t", "\tk ", "d", "v"},
      {"blanks inside a value", "[S]\r\nk=a  b\tc\r\n", "S", "k", "d", "a  b\tc"},
      {"double quotes", "[S]\r\nk=\"quoted value\"\r\n", "S", "k", "d", "quoted value"},
      {"single quotes", "[S]\r\nk='x y'\r\n", "S", "k", "d", "x y"},
      {"blanks inside quotes", "[S]\r\nk=\" a \"\r\n", "S", "k", "d", " a "},
      {"empty quotes", "[S]\r\nk=\"\"\r\n", "S", "k", "d", ""},
      {"one quote alone", "[S]\r\nk=\"\r\n", "S", "k", "d", "\""},
      {"unmatched opening quote", "[S]\r\nk=\"abc\r\n", "S", "k", "d", "\"abc"},
      {"unmatched closing quote", "[S]\r\nk=abc\"\r\n", "S", "k", "d", "abc\""},
      {"mixed quotes", "[S]\r\nk='abc\"\r\n", "S", "k", "d", "'abc\""},
      {"quotes inside", "[S]\r\nk=a\"b\"c\r\n", "S", "k", "d", "a\"b\"c"},
      {"empty value", "[S]\r\nk=\r\n", "S", "k", "d", ""},
      {"equals sign in the value", "[S]\r\nk=a=b\r\n", "S", "k", "d", "a=b"},
      {"blank inside a key name", "[S]\r\nmy key=v\r\n", "S", "my key", "d", "v"},
      {"duplicate section: first counts", "[S]\r\nk=1\r\n[T]\r\n[S]\r\nk=2\r\n", "S", "k", "d",
       "1"},
      {"duplicate section: later keys unseen", "[S]\r\nk=1\r\n[S]\r\nj=2\r\n", "S", "j", "d", "d"},
      {"duplicate key: first counts", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "d", "1"},
      {"line without equals sign", "[S]\r\njunk line\r\nk=v\r\n", "S", "k", "d", "v"},
      {"line without equals sign asked for", "[S]\r\njunk\r\n", "S", "junk", "d", "d"},
      {"key without equals sign hides a later one", "[S]\r\nk\r\nk=v\r\n", "S", "k", "d", "d"},
      {"comment line", "; k=c\r\n[S]\r\n;k=c\r\nk=v\r\n", "S", "k", "d", "v"},
      {"comment line asked for", "[S]\r\n;k=c\r\n", "S", ";k", "d", "c"},
      {"key before any section", "k=v\r\n[S]\r\n", "S", "k", "d", "d"},
      {"LF line ends", "[S]\nj=1\nk=v\n", "S", "k", "d", "v"},
      {"CR line ends", "[S]\rj=1\rk=v\r", "S", "k", "d", "v"},
      {"mixed line ends", "[S]\r\nj=1\nk=v\r\n", "S", "k", "d", "v"},
      {"blank lines", "\r\n\r\n[S]\r\n\r\n\r\nk=v\r\n\r\n", "S", "k", "d", "v"},
      {"no final line end", "[S]\r\nk=v", "S", "k", "d", "v"},
      {"section line without final line end", "[S]", "S", "k", "d", "d"},
      {"text after the closing bracket", "[S] trailing\r\nk=v\r\n", "S", "k", "d", "v"},
      {"two closing brackets", "[S]x]\r\nk=v\r\n", "S]x", "k", "d", "v"},
      {"no closing bracket: a key line", "[A]\r\n[B\r\nk=v\r\n", "A", "k", "d", "v"},
      {"no closing bracket: no section", "[B\r\nk=v\r\n", "B", "k", "d", "d"},
      {"empty brackets", "[]\r\nk=v\r\n[S]\r\nk=w\r\n", "S", "k", "d", "w"},
      {"end-of-file mark", "[S]\r\nk=v\x1A\r\n\x1A", "S", "k", "d", "v"},
      {"long value cut to 1023 bytes", "[S]\r\nk=" + long_value + "\r\n", "S", "k", "d",
       long_value.substr(0, 1023)},
      {"long quoted value", "[S]\r\nk=\"" + long_value + "\"\r\n", "S", "k", "d",
       long_value.substr(0, 1023)},
      {"quoted value of 1022 bytes", "[S]\r\nk=\"" + long_value.substr(0, 1022) + "\"\r\n", "S",
       "k", "d", long_value.substr(0, 1022)},
      {"quoted value of 1023 bytes", "[S]\r\nk=\"" + long_value.substr(0, 1023) + "\"\r\n", "S",
       "k", "d", long_value.substr(0, 1022)},
      {"trailing blanks of the default dropped", crlf_file, "S", "k", "dflt  ", "dflt"},
      {"quoted default", crlf_file, "S", "k", "\"q\"", "q"},
      {"empty file", "", "FILES", "Number", "d", "d"},
      {"file of blank lines", "\r\n \r\n\t\r\n", "FILES", "Number", "d", "d"},
      {"no file", std::nullopt, "FILES", "Number", "d", "d"},
      {"no file, quoted default", std::nullopt, "FILES", "Number", "\"q\"", "q"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "d", "v"},
      {"8-bit text", "[S]\r\nk=Caf\xE9 \xB1\xB2\r\n", "S", "k", "d", "Caf\xE9 \xB1\xB2"},
      {"NUL in a value", std::string("[S]\r\nk=a\0b\r\n", 12), "S", "k", "d", "a"},
  };
}

}  // namespace tarvo::read_cases
