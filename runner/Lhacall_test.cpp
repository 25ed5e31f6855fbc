// The binding of the archiver library: the command line it receives, failures, and where the
// library may come from.
#include "runner/Lhacall.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runner/testing/FakeUnlha.h"
#include "tests/support/TestSupport.h"
#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::runner {
namespace {

using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;

TEST(ComposeUnlhaLine, EachPartFollowedByOneBlank) {
  EXPECT_EQ(ComposeUnlhaLine({"a -n -a1", "\"D:\\BAK\\TARVO3.LZH\"", "\"D:\\BAK\\SYSTEM.DAT\""}),
            "a -n -a1 \"D:\\BAK\\TARVO3.LZH\" \"D:\\BAK\\SYSTEM.DAT\" ");
  EXPECT_EQ(ComposeUnlhaLine({}), "");
  EXPECT_EQ(ComposeUnlhaLine({"", ""}), "  ");
}

TEST(ComposeUnlhaLine, CutAt576Characters) {
  const std::string long_part(600, 'x');
  EXPECT_EQ(ComposeUnlhaLine({long_part}), std::string(576, 'x'));
  EXPECT_EQ(ComposeUnlhaLine({std::string(575, 'y')}), std::string(575, 'y') + " ");
  EXPECT_EQ(ComposeUnlhaLine({std::string(576, 'z')}), std::string(576, 'z'));
}

class Binding : public ::testing::Test {
 protected:
  ~Binding() override { FreeUnlha(); }
  ui::HeadlessBackend& backend() { return static_cast<ui::HeadlessBackend&>(app_.backend()); }

  ui::Application app_{std::make_unique<ui::HeadlessBackend>()};
  TempDir dir_;
};

TEST_F(Binding, MissingLibraryLeavesNothingBoundAndCallsFail) {
  EXPECT_FALSE(BindUnlha("no-such-archiver-library"));
  EXPECT_EQ(UnlhaModule, nullptr);
  EXPECT_EQ(UnlhaProc, nullptr);
  EXPECT_FALSE(UnlhaBound());
  app_.SetTitle("TARVO");
  EXPECT_FALSE(CallUnlha(app_, {"a -n -a1", "\"x\"", "\"y\""}));
  ASSERT_EQ(backend().message_boxes().size(), 1u);
  EXPECT_EQ(backend().message_boxes()[0].text, "圧縮に失敗しました");
}

TEST_F(Binding, LineReachesTheEntryAndFailuresShowTheMessage) {
  ASSERT_TRUE(BindUnlha(TARVO_FAKE_UNLHA));
  ASSERT_NE(UnlhaProc, nullptr);
  const std::string log = dir_.Join("log");
  auto setup =
      reinterpret_cast<testing::FakeUnlhaSetupFn>(UnlhaModule->Find(testing::kFakeUnlhaSetupName));
  ASSERT_NE(setup, nullptr);
  setup(log.c_str(), "fail", "");
  app_.SetTitle("TARVO");

  std::string output;
  EXPECT_FALSE(CallUnlha(app_, {"please", "fail"}, &output));
  EXPECT_EQ(ReadFile(log), "please fail \n");
  // The library's reason comes back to the caller, and the application's window went to it.
  EXPECT_EQ(output, "fake failure: please fail ");
  auto last_window = reinterpret_cast<testing::FakeUnlhaLastWindowFn>(
      UnlhaModule->Find(testing::kFakeUnlhaLastWindowName));
  ASSERT_NE(last_window, nullptr);
  EXPECT_NE(last_window(), nullptr);
  EXPECT_EQ(last_window(), app_.NativeOwner());
  ASSERT_EQ(backend().message_boxes().size(), 1u);
  EXPECT_EQ(backend().message_boxes()[0].kind, ui::MessageKind::kError);
  EXPECT_EQ(backend().message_boxes()[0].caption, "TARVO");
  EXPECT_EQ(backend().message_boxes()[0].text, kUnlhaFailureText);

  // An add of a file that exists succeeds silently.
  const std::string member = dir_.WriteFile("m.txt", "M");
  const std::string archive = dir_.Join("x.LZH");
  EXPECT_TRUE(CallUnlha(app_, {"a -n -a1", "\"" + archive + "\"", "\"" + member + "\""}));
  EXPECT_EQ(ReadFile(archive), "m.txt=M\n");
  EXPECT_EQ(backend().message_boxes().size(), 1u);
  // AskUnlha shows nothing, whatever the answer.
  const UnlhaAnswer refused = AskUnlha(app_, {"please", "fail"});
  EXPECT_EQ(refused.result, unlha::kRefused);
  EXPECT_EQ(refused.output, "fake failure: please fail ");
  EXPECT_EQ(backend().message_boxes().size(), 1u);

  FreeUnlha();
  EXPECT_FALSE(UnlhaBound());
}

TEST(ComposeUnlhaWideLine, Utf16WithEachPartFollowedByOneBlank) {
  // Cyrillic, CJK and a character outside the Basic Multilingual Plane (a surrogate pair).
  EXPECT_EQ(ComposeUnlhaWideLine({"a", "\"\xD0\x96\"", "\"\xE6\x97\xA5\xF0\x9F\x93\x81\""}),
            u"a \"\u0416\" \"\u65E5\U0001F4C1\" ");
  EXPECT_EQ(ComposeUnlhaWideLine({std::string(600, 'x')}), std::u16string(576, u'x'));
  EXPECT_EQ(ComposeUnlhaWideLine({"\xFF\xFE"}), u"");      // not UTF-8
  EXPECT_EQ(ComposeUnlhaWideLine({"\xED\xA0\x80"}), u"");  // an encoded surrogate
  EXPECT_EQ(ComposeUnlhaWideLine({"\xC0\xAF"}), u"");      // an overlong form
}

// Names no ANSI code page holds: through a library with the wide entry (ours) they are archived;
// through one with only `Unlha` the line is passed where the system's code page holds it and
// otherwise not at all (it would arrive with '?' in its place), and the add counts as failed.
TEST_F(Binding, PathsOutsideTheCodePageGoThroughTheWideEntryOrFail) {
  namespace fs = std::filesystem;
  const std::string name = "\xD0\x96\xE6\x97\xA5.txt";  // Cyrillic and CJK
  const std::string member = dir_.WriteFile(name, "wide");
  const std::string archive = dir_.Join("W.LZH");
  const std::vector<std::string> parts = {"a -+ -n -a1", "\"" + archive + "\"",
                                          "\"" + member + "\""};
  app_.SetTitle("TARVO");

  // The stand-in has no wide entry.
  ASSERT_TRUE(BindUnlha(TARVO_FAKE_UNLHA));
  EXPECT_EQ(UnlhaWideProc, nullptr);
  const std::string log = dir_.Join("log");
  auto setup =
      reinterpret_cast<testing::FakeUnlhaSetupFn>(UnlhaModule->Find(testing::kFakeUnlhaSetupName));
  ASSERT_NE(setup, nullptr);
  setup(log.c_str(), "", "");
  const std::string line = parts[0] + " " + parts[1] + " " + parts[2] + " ";
  const bool code_page_holds_it = platform::AnsiToUtf8(platform::Utf8ToAnsi(line)) == line;
  EXPECT_EQ(CallUnlha(app_, parts), code_page_holds_it);
  if (code_page_holds_it) {
    EXPECT_EQ(ReadFile(archive), name + "=wide\n");
    EXPECT_TRUE(backend().message_boxes().empty());
  } else {
    EXPECT_EQ(ReadFile(log), "");  // never reached the library
    ASSERT_EQ(backend().message_boxes().size(), 1u);
    EXPECT_EQ(backend().message_boxes()[0].text, kUnlhaFailureText);
  }
  FreeUnlha();
  fs::remove(fs::u8path(archive));

  // Our library, copied beside the test programs so that the binding finds it there.
  const std::string library = platform::ArchiverLibraryName();
  const fs::path built = fs::u8path(tarvo::testing::BinDir() + "/" + library);
  if (!fs::exists(built)) GTEST_SKIP() << "the archiver library is not built: " << built;
  const std::string copy_name = "wide_test_" + library;
  const fs::path copy = fs::u8path(platform::ProgramFolder() + copy_name);
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  const size_t boxes = backend().message_boxes().size();
  ASSERT_TRUE(BindUnlha(copy_name));
  const bool wide = UnlhaWideProc != nullptr;
  EXPECT_EQ(CallUnlha(app_, parts), wide || code_page_holds_it);
  if (wide || code_page_holds_it) {
    EXPECT_EQ(backend().message_boxes().size(), boxes);
    const std::string stored = ReadFile(archive);
    EXPECT_NE(stored.find(name), std::string::npos);  // the name, whole, in the member's header
  }
  FreeUnlha();
  fs::remove(copy);
}

// The runner's working folder is the backup folder; a library planted there must not load.
TEST_F(Binding, NeverLoadsFromTheCurrentDirectory) {
  namespace fs = std::filesystem;
  const std::string fake = TARVO_FAKE_UNLHA;
  const std::string planted = "planted_unlha" + fake.substr(fake.rfind('.'));
  const fs::path own = fs::u8path(platform::ProgramFolder() + fake);
  fs::copy_file(own, fs::u8path(dir_.Join(planted)));
  const fs::path before = fs::current_path();
  fs::current_path(fs::u8path(dir_.path()));
  const bool bound = BindUnlha(planted);
  fs::current_path(before);
  EXPECT_FALSE(bound);
  EXPECT_EQ(UnlhaModule, nullptr);
}

}  // namespace
}  // namespace tarvo::runner
