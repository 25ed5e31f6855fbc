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

  EXPECT_FALSE(CallUnlha(app_, {"please", "fail"}));
  EXPECT_EQ(ReadFile(log), "please fail \n");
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

  FreeUnlha();
  EXPECT_FALSE(UnlhaBound());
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
