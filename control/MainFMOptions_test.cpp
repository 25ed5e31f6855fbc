// The option pages' rules, and the Startup registration of the third page.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

// Before each window starts, puts a library file under System so that start-up's library search
// finds the archiver and enables LZHCB; tests that need it absent remove system_ and call Start
// again.
class OptionsTest : public ControlTest {
 protected:
  void SetUp() override {
    MakeFile("System/UNLHA32.DLL");
    Start();
  }
  // The archive controls are visible exactly while LZHCB is ticked.
  void ExpectArchiveControlsVisible(bool visible) {
    // These are the seven controls LZHCBClick shows and hides together; the control's name in the
    // message tells which one broke the rule.
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&main_->FNX, &main_->FFF, &main_->FNS, &main_->WinSFX,
                                             &main_->DosSFX, &main_->LZHFile, &main_->Label3}) {
      EXPECT_EQ(c->visible(), visible) << c->name();
    }
  }
};

TEST_F(OptionsTest, ScheduleLocationInfoAndAttributesFollowTheirControls) {
  TMainF& w = *main_;
  // RB2 comes last because it is the button already selected when the window is built, so each
  // click moves the selection and ending on RB2 shows that coming back to it stores 2.
  const std::pair<ui::RadioButton*, int32_t> schedule[] = {
      {&w.RB1, 1}, {&w.RB3, 3}, {&w.RB4, 4}, {&w.RB2, 2}};
  for (auto [button, value] : schedule) {
    Act([&] { button->PerformClick(); });
    EXPECT_EQ(w.Schedule, value) << button->name();
  }
  Act([&] { w.RB_LeftTop.PerformClick(); });
  EXPECT_EQ(w.BarLocation, 1);
  // The two location buttons form one group, so selecting RB_LeftTop must clear RB_Center.
  EXPECT_FALSE(w.RB_Center.checked());
  Act([&] { w.RB_Center.PerformClick(); });
  EXPECT_EQ(w.BarLocation, 0);
  // Each click flips the box and its handler stores the new state, so two clicks trace 0 to 1 and
  // back to 0; the first result also shows that the box starts unticked.
  Act([&] { w.CInfo.PerformClick(); });
  EXPECT_EQ(w.ShowInfoFlag, 1);
  Act([&] { w.CInfo.PerformClick(); });
  EXPECT_EQ(w.ShowInfoFlag, 0);
  Act([&] { w.FA.PerformClick(); });
  EXPECT_EQ(w.KeepAttr, 1);
  Act([&] { w.FA.PerformClick(); });
  EXPECT_EQ(w.KeepAttr, 0);
}

// The window starts with the delay at 0, and the up-down control stops at its ends rather than
// wrapping. One step down from 0 stays at 0, and 65 steps up stop at 60.
TEST_F(OptionsTest, DelayArrowsStepWithinZeroToSixtyWithoutWrapping) {
  TMainF& w = *main_;
  Act([&] { w.DScr.PerformClick(ui::UpDownButton::kDown); });
  EXPECT_EQ(w.DelaySec, 0);
  EXPECT_EQ(w.DSec.caption(), "0");
  for (int i = 0; i < 65; ++i) Act([&] { w.DScr.PerformClick(ui::UpDownButton::kUp); });
  EXPECT_EQ(w.DelaySec, 60);
  EXPECT_EQ(w.DSec.caption(), "60");
  Act([&] { w.DScr.PerformClick(ui::UpDownButton::kDown); });
  EXPECT_EQ(w.DelaySec, 59);
  EXPECT_EQ(w.DSec.caption(), "59");
}

TEST_F(OptionsTest, ArchiveBoxShowsTheControlsAndCountFollowsTheScrollBar) {
  TMainF& w = *main_;
  ExpectArchiveControlsVisible(false);
  // Ticking copies the scroll bar's position, 1 at first start, into LzhCount, and 1 gives the
  // singular caption "file".
  Act([&] { w.LZHCB.PerformClick(); });
  ExpectArchiveControlsVisible(true);
  EXPECT_EQ(w.LzhCount, 1);
  EXPECT_EQ(w.FNX.caption(), "1");
  EXPECT_EQ(w.FFF.caption(), "file");

  Act([&] { w.FNS.PerformStep(1); });
  EXPECT_EQ(w.LzhCount, 2);
  EXPECT_EQ(w.FNX.caption(), "2");
  EXPECT_EQ(w.FFF.caption(), "files");

  // FNS holds its position between 1 and 7, so a step of -5 from 2 stops at 1 and a step of 50
  // stops at 7, and LzhCount follows the clamped position.
  Act([&] { w.FNS.PerformStep(-5); });
  EXPECT_EQ(w.FNS.position(), 1);
  EXPECT_EQ(w.LzhCount, 1);
  Act([&] { w.FNS.PerformStep(50); });
  EXPECT_EQ(w.FNS.position(), 7);
  EXPECT_EQ(w.LzhCount, 7);

  // DosSFX is ticked first so there is a self-extractor choice to keep. Unticking LZHCB then
  // zeroes only LzhCount.
  Act([&] {
    w.DosSFX.PerformClick();
    w.LZHCB.PerformClick();
  });
  ExpectArchiveControlsVisible(false);
  EXPECT_EQ(w.LzhCount, 0);
  EXPECT_EQ(w.SfxKind, 2);  // kept while archives are off

  // Ticking again reads the count back from the scroll bar, which still stands at 7.
  Act([&] { w.LZHCB.PerformClick(); });
  EXPECT_EQ(w.LzhCount, 7);
  EXPECT_TRUE(w.DosSFX.checked());
}

// Traces SfxKind through 1, 2, 1, 0: ticking one box unticks the other, and unticking the ticked
// box leaves neither ticked.
TEST_F(OptionsTest, SelfExtractorBoxesExcludeEachOther) {
  TMainF& w = *main_;
  Act([&] { w.LZHCB.PerformClick(); });
  Act([&] { w.WinSFX.PerformClick(); });
  EXPECT_EQ(w.SfxKind, 1);
  Act([&] { w.DosSFX.PerformClick(); });
  EXPECT_TRUE(w.DosSFX.checked());
  EXPECT_FALSE(w.WinSFX.checked());
  EXPECT_EQ(w.SfxKind, 2);
  Act([&] { w.WinSFX.PerformClick(); });
  EXPECT_TRUE(w.WinSFX.checked());
  EXPECT_FALSE(w.DosSFX.checked());
  EXPECT_EQ(w.SfxKind, 1);
  Act([&] { w.WinSFX.PerformClick(); });
  EXPECT_FALSE(w.WinSFX.checked());
  EXPECT_EQ(w.SfxKind, 0);
}

// Start-up ticks LZHCB from the stored LZH=3 even though the library is missing. A click on the
// disabled box changes nothing, but the count still follows FNS from 3 to 4.
TEST_F(OptionsTest, DisabledArchiveBoxTickedByStartUpWorksButCannotBeUnticked) {
  RemoveFolder(system_);
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"), "[Option]\nLZH=3\n");
  TMainF& w = Start();
  ASSERT_FALSE(w.LZHCB.enabled());
  ASSERT_TRUE(w.LZHCB.checked());

  Act([&] { w.LZHCB.PerformClick(); });
  EXPECT_TRUE(w.LZHCB.checked());
  EXPECT_EQ(w.LzhCount, 3);
  Act([&] { w.FNS.PerformStep(1); });
  EXPECT_EQ(w.LzhCount, 4);
  EXPECT_EQ(w.FNX.caption(), "4");
}

// With no library found the box stays disabled, so the click neither ticks it nor sets a count.
TEST_F(OptionsTest, UserCannotTickTheArchiveBoxWithoutTheLibrary) {
  RemoveFolder(system_);
  TMainF& w = Start();
  Act([&] { w.LZHCB.PerformClick(); });
  EXPECT_FALSE(w.LZHCB.checked());
  EXPECT_EQ(w.LzhCount, 0);
}

// ---- Startup registration ---------------------------------------------------------------------

// The log-on entry starts in the program folder, which exists whenever the runner does: a
// backup folder on an unplugged drive would keep the desktop from starting the runner at all.
TEST_F(OptionsTest, StartupButtonRegistersTheRunnerStartingInTheProgramFolder) {
  // prog_ ends in a separator; the working folder is expected without it.
  const std::string program_folder = prog_.substr(0, prog_.size() - 1);
  // An existing folder, a missing folder and an empty folder text must all give the same working
  // folder, because StartupWorkingDirectory never looks at BDirPath.
  for (const std::string& backup : {MakeFolder("backup"), Native("unplugged/bak"), std::string()}) {
    SCOPED_TRACE("backup folder \"" + backup + "\"");
    links_.clear();
    TMainF& w = Start();
    w.BDirPath.SetText(backup);
    Act([&] { w.STSet.PerformClick(); });
    ASSERT_EQ(links_.size(), 1u);
    EXPECT_EQ(links_[0].target, prog_ + "TARVO.exe");
    EXPECT_EQ(links_[0].link_path, Join(startup_, "TARVO.lnk"));
    EXPECT_EQ(links_[0].description, "TARVO");
    EXPECT_EQ(links_[0].working_dir, program_folder);
    EXPECT_FALSE(w.STSet.visible());
    EXPECT_FALSE(w.STS.visible());
  }
}

// The writer reports failure, yet no message is shown and the offer is hidden. The next start
// finds no link and offers the button again.
TEST_F(OptionsTest, FailedRegistrationHidesTheOfferUntilTheNextStart) {
  env_.make_shell_link = [&](const std::string&, const std::string&, const std::string&,
                             const std::string&) { return false; };
  TMainF& w = Start();
  Act([&] { w.STSet.PerformClick(); });
  EXPECT_FALSE(w.STSet.visible());
  EXPECT_TRUE(backend_->message_boxes().empty());
  Start();
  EXPECT_TRUE(main_->STSet.visible());
}

// With no Startup folder, STSetClick skips the writer but still hides both controls.
TEST_F(OptionsTest, NoStartupFolderWritesNothingAndHidesTheOffer) {
  env_.startup_folder = "";
  TMainF& w = Start();
  Act([&] { w.STSet.PerformClick(); });
  EXPECT_TRUE(links_.empty());
  EXPECT_FALSE(w.STS.visible());
}

// The registration this system's platform writes, read back from the file.
class RealStartupTest : public OptionsTest {
 protected:
  // The real link name and writer are set before OptionsTest::SetUp starts the window, so
  // FormCreate already looks for the real link path.
  void SetUp() override {
    env_.startup_link_name = platform::StartupLinkName();
    env_.make_shell_link = [](const std::string& target, const std::string& link,
                              const std::string& description, const std::string& dir) {
      return platform::MakeShellLink(target, link, description, dir);
    };
    OptionsTest::SetUp();
  }
  std::string LinkPath() const { return Join(startup_, platform::StartupLinkName()); }
};

// Whether `text` holds `part` as UTF-8 or as UTF-16 (how shell links store their strings).
bool Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return true;
  std::string wide;
  for (char c : part) {
    wide += c;
    wide += '\0';
  }
  return text.find(wide) != std::string::npos;
}

// After the click the link must name this folder's runner. At the next start
// StartupEntryStartsThisRunner finds it, and both controls stay hidden.
TEST_F(RealStartupTest, RegistrationIsWrittenAndFoundAtTheNextStart) {
  Act([&] { main_->STSet.PerformClick(); });
  ASSERT_TRUE(tarvo::testing::PathExists(LinkPath()));
  const std::string link = tarvo::testing::ReadFile(LinkPath());
  EXPECT_TRUE(Holds(link, "TARVO.exe"));
  EXPECT_TRUE(Holds(link, prog_.substr(0, prog_.size() - 1)));
  EXPECT_EQ(platform::ReadShellLinkTarget(LinkPath()), prog_ + "TARVO.exe");

  Start();
  EXPECT_FALSE(main_->STS.visible());
  EXPECT_FALSE(main_->STSet.visible());
}

// An entry that does not start this folder's runner (another program folder's, one moved away,
// one that names nothing) is no registration of this runner: the button is offered, its label's
// hint says where the entry points now, and a click makes it start this runner.
TEST_F(RealStartupTest, AnEntryOfAnotherRunnerIsOfferedForReplacementAndSaysWhereItPoints) {
  const std::string other_runner = MakeFile("other/TARVO.exe");
  const std::string moved_runner = Native("moved/TARVO.exe");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string english_hint;
    std::string japanese_part;
  };
  const Case cases[] = {
      {"another folder's runner",
       [&] { ASSERT_TRUE(platform::MakeShellLink(other_runner, LinkPath(), "TARVO", "")); },
       "The log-on entry starts " + other_runner + ". Click to make it start this TARVO.",
       "ログオン時の登録は " + other_runner + " を起動します。"},
      {"a runner that is gone",
       [&] { ASSERT_TRUE(platform::MakeShellLink(moved_runner, LinkPath(), "TARVO", "")); },
       "The log-on entry starts " + moved_runner +
           ", which does not exist. Click to make it start this TARVO.",
       "(そのファイルはありません)"},
      {"an entry naming no program",
       [&] { MakeFile("Startup/" + platform::StartupLinkName(), "not a registration"); },
       "A log-on entry exists (" + LinkPath() +
           "), but it names no program. Click to make it start this TARVO.",
       "起動するプログラムがわかりません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link is removed before each case, so no case starts with the entry the previous case
    // registered.
    std::filesystem::remove(tarvo::testing::Utf8Path(LinkPath()));
    c.make();
    TMainF& w = Start();
    EXPECT_TRUE(w.STSet.visible());
    EXPECT_TRUE(w.STS.visible());
    EXPECT_TRUE(w.STS.show_hint());
    // The window starts in Japanese, so the hint is first checked in that language. The test then
    // expects clicking K3 to turn both hints into the English text.
    EXPECT_NE(w.STS.hint().find(c.japanese_part), std::string::npos) << w.STS.hint();
    Act([&] { w.K3.PerformClick(); });
    EXPECT_EQ(w.STS.hint(), c.english_hint);
    EXPECT_EQ(w.STSet.hint(), c.english_hint);

    // Clicking replaces the entry with this runner's. At the next start the hint is empty, so it
    // is no longer shown.
    Act([&] { w.STSet.PerformClick(); });
    EXPECT_EQ(platform::ReadShellLinkTarget(LinkPath()), prog_ + "TARVO.exe");
    Start();
    EXPECT_FALSE(main_->STSet.visible());
    EXPECT_FALSE(main_->STS.show_hint());
  }
}

// kMaxLinkPartLength 'p' characters added to prog_ make a program folder longer than the writer
// accepts, so it writes no file. The offer is still withdrawn, and it comes back at the next start
// because no link exists.
TEST_F(RealStartupTest, PartsLongerThanTheSystemTakesAreRefusedNotCut) {
  // A program folder too long for the registration's target.
  env_.program_folder =
      prog_ + std::string(platform::kMaxLinkPartLength, 'p') + platform::kPathSeparator;
  TMainF& w = Start();
  Act([&] { w.STSet.PerformClick(); });
  EXPECT_FALSE(tarvo::testing::PathExists(LinkPath()));
  EXPECT_FALSE(w.STSet.visible());
  Start();
  EXPECT_TRUE(main_->STSet.visible());
}

}  // namespace
}  // namespace tarvo::control
