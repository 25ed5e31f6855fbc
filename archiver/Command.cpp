/*
 * Parses one Unlha command line. Tokenize splits the line into bare words and quoted strings. The
 * first word picks the command, the bare words after it are options applied by ApplyOption, and
 * the quoted strings after those are the archive and then the files. Each rejection fills *error
 * with a short reason and returns nullopt. A parsed command therefore has a non-empty archive and
 * no quote in any path, and it has files only if it is an add.
 */
#include "archiver/Command.h"

namespace tarvo::lzh {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits the line into words and quoted paths; false with a reason on a malformed quote.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    // Only space and tab separate tokens. A vertical tab falls into the word branch and is refused
    // there as a control character.
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    Token token;
    if (line[i] == '"') {
      // A quoted token runs to the very next quote, so a path can never contain one; the quotes
      // themselves are dropped.
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        *error = "unterminated quote";
        return false;
      }
      token.text = std::string(line.substr(i + 1, close - i - 1));
      token.quoted = true;
      i = close + 1;
      // A closing quote must be followed by a blank or the end of the line, so two paths written
      // with no blank between them are an error rather than two paths.
      if (i < line.size() && !IsBlank(line[i])) {
        *error = "text right after a closing quote";
        return false;
      }
    } else {
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] == '"') {
          *error = "quote inside a word";
          return false;
        }
        // Bytes below 0x20 are refused only in bare words; inside quotes they are kept.
        if (static_cast<unsigned char>(line[i]) < 0x20) {
          *error = "control character in the command";
          return false;
        }
        ++i;
      }
      token.text = std::string(line.substr(start, i - start));
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

// Applies one option to `cmd`; false when the command does not take it.
bool ApplyOption(const std::string& option, UnlhaCommand* cmd) {
  // Accepted by both commands and stating how the library always works: no outside defaults
  // (-+) and no window of its own (-n).
  if (option == "-+" || option == "-n") return true;
  // For -h0, -h1 and -h2 the level is taken from the digit: "-h1" gives '1' - '0' = 1.
  if (cmd->kind == UnlhaCommand::Kind::kAdd) {
    if (option == "-a0" || option == "-a1") {
      cmd->keep_attributes = option == "-a1";
      return true;
    }
    if (option == "-h0" || option == "-h1" || option == "-h2") {
      cmd->header_level = option[2] - '0';
      return true;
    }
    return false;
  }
  // The test command takes no options beyond the two shared ones.
  if (cmd->kind == UnlhaCommand::Kind::kTest) return false;
  if (option == "-gw2") {
    cmd->gui_sfx = true;
    return true;
  }
  // The extractor stubs always restore stored folders and replace existing files; these state it.
  return option == "-x1" || option == "-y1";
}

}  // namespace

std::optional<UnlhaCommand> ParseUnlhaCommand(std::string_view line, std::string* error) {
  std::vector<Token> tokens;
  if (!Tokenize(line, &tokens, error)) return std::nullopt;
  if (tokens.empty()) {
    *error = "empty command";
    return std::nullopt;
  }
  UnlhaCommand cmd;
  // A quoted first token is refused, so a path can never pass as a command letter.
  if (tokens[0].quoted) {
    *error = "unknown command";
    return std::nullopt;
  }
  if (tokens[0].text == "a") {
    cmd.kind = UnlhaCommand::Kind::kAdd;
  } else if (tokens[0].text == "s") {
    cmd.kind = UnlhaCommand::Kind::kMakeSfx;
  } else if (tokens[0].text == "t") {
    cmd.kind = UnlhaCommand::Kind::kTest;
  } else {
    *error = "unknown command";
    return std::nullopt;
  }

  size_t i = 1;
  // Options are the bare words before the first quoted token. Each must be at least two characters
  // long and start with '-', so a lone dash or an unquoted path stops the parse here.
  for (; i < tokens.size() && !tokens[i].quoted; ++i) {
    const std::string& word = tokens[i].text;
    if (word.size() < 2 || word[0] != '-') {
      *error = "path without quotes: " + word;
      return std::nullopt;
    }
    if (!ApplyOption(word, &cmd)) {
      *error = "unknown option " + word;
      return std::nullopt;
    }
  }
  std::vector<std::string> paths;
  for (; i < tokens.size(); ++i) {
    // Once the first quoted token is reached, every later token must be quoted. A bare word here
    // always has at least one character, so reading its first character is in range.
    if (!tokens[i].quoted) {
      *error = tokens[i].text[0] == '-' ? "option after the paths: " + tokens[i].text
                                        : "path without quotes: " + tokens[i].text;
      return std::nullopt;
    }
    if (tokens[i].text.empty()) {
      *error = "empty path";
      return std::nullopt;
    }
    paths.push_back(tokens[i].text);
  }
  if (paths.empty()) {
    *error = "no archive given";
    return std::nullopt;
  }
  // The first quoted path is the archive and the rest are files, which an add needs and which no
  // other command may have.
  cmd.archive = paths[0];
  cmd.files.assign(paths.begin() + 1, paths.end());
  if (cmd.kind == UnlhaCommand::Kind::kAdd && cmd.files.empty()) {
    *error = "no file to add";
    return std::nullopt;
  }
  if (cmd.kind != UnlhaCommand::Kind::kAdd && !cmd.files.empty()) {
    *error = "the " + tokens[0].text + " command takes the archive only";
    return std::nullopt;
  }
  return cmd;
}

}  // namespace tarvo::lzh
