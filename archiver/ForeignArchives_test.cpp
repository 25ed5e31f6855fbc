// Archives another LZH tool (jlha) writes at test time with -lh5-, -lh6- and -lh7-, read by our
// reader and compared with the original bytes. Our encoder writes -lh5- only, so these are the
// tests' only -lh6- and -lh7- streams with real code tables and matches that reach further back
// than the smaller windows do.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/testing/ExternalReaders.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

// Random bytes that no window can shorten on their own.
std::string Noise(std::mt19937& random, size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// A small varied corpus; every file but the tiny one is larger than the largest window (64 KiB).
std::map<std::string, std::string> Corpus() {
  std::mt19937 random(20261217);
  std::map<std::string, std::string> files;

  // Text: words of a small vocabulary, some far more often than others, in lines.
  static const char* const kWords[] = {"backup", "the",    "folder", "archive", "of",    "file",
                                       "a",      "window", "run",    "copy",    "daily", "and",
                                       "start",  "member", "list",   "settings"};
  std::string text;
  while (text.size() < 200 * 1024) {
    const unsigned pick = random() % 64;
    text += kWords[pick < 48 ? pick % 4 : pick % 16];
    text += random() % 11 == 0 ? ".\n" : " ";
  }
  files["text.txt"] = text;

  // Binary-ish: little-endian records of a counter, a slowly changing value and a random byte.
  std::string records;
  for (uint32_t i = 0; records.size() < 150 * 1024; ++i) {
    const uint32_t fields[3] = {i, i / 37 * 1000, static_cast<uint32_t>(random() & 0xff)};
    for (uint32_t field : fields) {
      for (int shift = 0; shift < 32; shift += 8) records += static_cast<char>(field >> shift);
    }
  }
  files["records.bin"] = records;

  // Repeats: noise that only a window reaching back to its first copy can shorten. 20 KiB apart
  // is out of -lh5-'s 8 KiB reach; 50 KiB apart is out of -lh6-'s 32 KiB too.
  const std::string near = Noise(random, 20 * 1024);
  const std::string far = Noise(random, 50 * 1024);
  files["repeats.bin"] = near + near + near + near + far + far;

  files["tiny.txt"] = "tiny\n";
  return files;
}

struct Method {
  const char* option;  // jlha's method option
  const char* name;    // the method a member it compresses carries
  // The files it must compress (not store): what it can shorten within its window.
  std::vector<std::string> compressed;
};

TEST(ForeignArchivesTest, DecodesWhatAnotherToolWritesWithEveryWindow) {
  if (!testing::HaveTool("jlha")) {
    GTEST_SKIP() << "jlha (Debian jlha-utils) is not installed: no archives of another tool";
  }
  const auto corpus = Corpus();
  const Method methods[] = {
      {"ao5q", "-lh5-", {"text.txt", "records.bin"}},
      {"ao6q", "-lh6-", {"text.txt", "records.bin", "repeats.bin"}},
      {"ao7q", "-lh7-", {"text.txt", "records.bin", "repeats.bin"}},
  };
  tarvo::testing::TempDir dir;
  std::vector<std::string> names;
  for (const auto& [name, data] : corpus) {
    dir.WriteFile(name, data);
    names.push_back(name);
  }
  for (const Method& method : methods) {
    SCOPED_TRACE(method.name);
    const std::string archive = dir.Join(std::string("made") + method.option + ".lzh");
    std::vector<std::string> args = {method.option, archive};
    args.insert(args.end(), names.begin(), names.end());
    std::string output;
    ASSERT_EQ(testing::RunTool("jlha", args, &output, dir.path()), 0) << output;

    std::string error;
    auto reader = ArchiveReader::OpenFile(archive, &error);
    ASSERT_TRUE(reader) << error;
    std::map<std::string, std::string> decoded;
    std::map<std::string, std::string> method_of;
    while (auto member = reader->Next(&error)) {
      std::string out;
      const bool ok = reader->Decode(
          *member,
          [&out](const uint8_t* data, size_t n) {
            out.append(reinterpret_cast<const char*>(data), n);
            return true;
          },
          &error);
      EXPECT_TRUE(ok) << member->name << " (" << member->method << "): " << error;
      decoded[member->name] = out;
      method_of[member->name] = member->method;
    }
    EXPECT_EQ(error, "");
    ASSERT_EQ(decoded.size(), corpus.size());
    for (const auto& [name, data] : corpus) {
      EXPECT_TRUE(decoded[name] == data) << name << " (" << method_of[name] << ") differs";
    }
    for (const std::string& name : method.compressed) {
      EXPECT_EQ(method_of[name], method.name) << name << " was not compressed as asked";
    }
  }
}

}  // namespace
}  // namespace tarvo::lzh
