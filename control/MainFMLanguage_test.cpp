// The Japanese/English switch: 28 texts, the check mark of K3 and EnglishUi, and nothing else.
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

using LanguageTest = ControlTest;

// Holds the captions read back from a window, each list in the order that Captions reads them.
struct Texts {
  std::vector<std::string> menu, controls;
};

// Reads the 8 menu captions and then the 20 control captions in the same order as the rows of
// ApplyCaptions, so the four lists below compare position by position. In the control list, index
// 15 is Location.
Texts Captions(const TMainF& w) {
  Texts t;
  for (const ui::MenuItem* m :
       {&w.File1, &w.N2, &w.K1, &w.K2, &w.K3, &w.Exit1, &w.About1, &w.About2}) {
    t.menu.push_back(m->caption());
  }
  // The element type is spelled out because the controls listed are of different kinds. A bare
  // braced list deduces an initializer_list only when every element has the same type, and this
  // form converts each pointer to const ui::Control*.
  for (const ui::Control* c : std::initializer_list<const ui::Control*>{&w.Label1,
                                                                        &w.Label2,
                                                                        &w.TabSheet0,
                                                                        &w.TabSheet1,
                                                                        &w.TabSheet2,
                                                                        &w.TabSheet3,
                                                                        &w.RB1,
                                                                        &w.RB2,
                                                                        &w.RB3,
                                                                        &w.RB4,
                                                                        &w.LZHCB,
                                                                        &w.FA,
                                                                        &w.STS,
                                                                        &w.Byou,
                                                                        &w.EndB,
                                                                        &w.Location,
                                                                        &w.RB_Center,
                                                                        &w.RB_LeftTop,
                                                                        &w.InformationBox,
                                                                        &w.CInfo}) {
    t.controls.push_back(c->caption());
  }
  return t;
}

// The texts that ApplyCaptions sets for English, in Captions' order. A caption changed in one
// place has to change in the other, trailing and doubled blanks included.
const std::vector<std::string> kEnglishMenu = {
    "File (&F)",          "Help (&H)", "Add Back Up Files (&A)", "Change Back Up Folder (&C)",
    "Japanese Menu (&J)", "Exit (&X)", "Contents (&C)",          "About TARVO (&A)"};
const std::vector<std::string> kEnglishControls = {"BACK UP FILES: ",
                                                   "BACK UP FOLDER: ",
                                                   "BACKUP",
                                                   "Option 1",
                                                   "Option 2",
                                                   "Option 3",
                                                   "Everytime",
                                                   "Once a Day",
                                                   "Once a Week",
                                                   "Once a Month",
                                                   "LZH Archive",
                                                   "NOT change Attribute of files",
                                                   "Make Shortcut to Startup  (9x Only)",
                                                   "sec <delay time>",
                                                   "Ok",
                                                   "Location of TARVO",
                                                   "Center",
                                                   "Left Top",
                                                   "TARVO Info.",
                                                   "Show Info."};
// The Japanese menu texts are the same at start and after a switch back, since only Location
// differs between the two.
const std::vector<std::string> kJapaneseMenu = {"ﾌｧｲﾙ (&F)",
                                                "ﾍﾙﾌﾟ (&H)",
                                                "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの追加 (&A)",
                                                "ﾊﾞｯｸｱｯﾌﾟ先の変更 (&C)",
                                                "日本語ﾒﾆｭｰ (&J)",
                                                "設定終了 (&X)",
                                                "目次 (&C)",
                                                "ﾊﾞｰｼﾞｮﾝ情報 (&A)"};
// These are what the switch sets for Japanese. The window starts with these too, except at index
// 15.
const std::vector<std::string> kJapaneseControls = {"バックアップするファイル：",
                                                    "バックアップ先のフォルダ：",
                                                    "バックアップ",
                                                    "ｵﾌﾟｼｮﾝ 1",
                                                    "ｵﾌﾟｼｮﾝ 2",
                                                    "ｵﾌﾟｼｮﾝ 3",
                                                    "毎回バックアップする",
                                                    "一日に１回バックアップする",
                                                    "一週間に１回バックアップする",
                                                    "一月に１回バックアップする",
                                                    "LZH 形式で圧縮する",
                                                    "ファイルの属性は変えない",
                                                    "今すぐｽﾀｰﾄｱｯﾌﾟに登録する (9x Only)",
                                                    "秒 起動を遅らせる",
                                                    "設定終了",
                                                    "TARVO 表示位置",
                                                    "画面中心",
                                                    "画面左上",
                                                    "TARVO 状態表示",
                                                    "現状を表示"};

// This test goes Japanese at start, then English, then Japanese again. Each step also checks that
// K3's mark and EnglishUi move together: checked means Japanese and EnglishUi 0, unchecked means
// English and EnglishUi 1.
TEST_F(LanguageTest, MenuTogglesEveryTextAndBackDroppingTheLeadingBlankOfLocation) {
  TMainF& w = Start();
  Texts at_start = Captions(w);
  EXPECT_EQ(at_start.menu, kJapaneseMenu);
  std::vector<std::string> controls_at_start = kJapaneseControls;
  // The constructor gives Location a leading blank that its row in ApplyCaptions lacks, so only
  // the starting text has it.
  controls_at_start[15] = " TARVO 表示位置";
  EXPECT_EQ(at_start.controls, controls_at_start);

  // K3 starts checked, so this first click takes K3Click's English branch.
  Act([&] { w.K3.PerformClick(); });
  EXPECT_EQ(Captions(w).menu, kEnglishMenu);
  EXPECT_EQ(Captions(w).controls, kEnglishControls);
  EXPECT_FALSE(w.K3.checked());
  EXPECT_EQ(w.EnglishUi, 1);

  Act([&] { w.K3.PerformClick(); });
  EXPECT_EQ(Captions(w).menu, kJapaneseMenu);
  // The whole list now equals kJapaneseControls, so the blank at index 15 is gone after the round
  // trip.
  EXPECT_EQ(Captions(w).controls, kJapaneseControls);
  EXPECT_EQ(w.Location.caption(), "TARVO 表示位置");
  EXPECT_TRUE(w.K3.checked());
  EXPECT_EQ(w.EnglishUi, 0);
}

// A double click on FN reaches FNDblClick, which returns early here because nothing is selected. A
// double click on the window itself reaches FormDblClick and so K3Click.
TEST_F(LanguageTest, DoubleClickOnTheWindowTogglesButNotOnAControl) {
  TMainF& w = Start();
  Act([&] { w.FN.PerformDblClick(); });
  EXPECT_EQ(w.EnglishUi, 0);
  Act([&] { w.PerformDblClick(); });
  EXPECT_EQ(w.EnglishUi, 1);
  EXPECT_FALSE(w.K3.checked());
  EXPECT_EQ(w.EndB.caption(), "Ok");
  Act([&] { w.PerformDblClick(); });
  EXPECT_EQ(w.EnglishUi, 0);
  EXPECT_EQ(w.EndB.caption(), "設定終了");
}

// Every state set in the first Act survives the switch, because ApplyCaptions only calls
// SetCaption and the two hint setters. Nothing in it touches checks, selections, items or fonts.
TEST_F(LanguageTest, SwitchLeavesStatesAndUnswitchedTextsAlone) {
  const std::string win_ini = MakeFile("Windows/WIN.INI");
  MakeFile("System/UNLHA32.DLL");
  TMainF& w = Start();
  Act([&] {
    w.RB3.PerformClick();
    w.LZHCB.PerformClick();
    w.FNS.PerformStep(1);
    w.RB_LeftTop.PerformClick();
    w.FN.PerformSelect(0);
  });
  Act([&] { w.K3.PerformClick(); });

  // The window's own caption and the captions checked below have no row in ApplyCaptions. They
  // therefore keep their single text in either language.
  EXPECT_EQ(w.caption(), "TARVO Control");
  EXPECT_TRUE(w.RB3.checked());
  EXPECT_TRUE(w.LZHCB.checked());
  EXPECT_TRUE(w.RB_LeftTop.checked());
  EXPECT_EQ(w.FN.item_index(), 0);
  EXPECT_EQ(w.FN.items(), std::vector<std::string>{win_ini});
  EXPECT_EQ(w.FNX.caption(), "2");
  EXPECT_EQ(w.FFF.caption(), "files");
  EXPECT_EQ(w.Label3.caption(), "FileName");
  EXPECT_EQ(w.WinSFX.caption(), "WinSFX32M");
  EXPECT_EQ(w.DosSFX.caption(), "DosSFX");
  EXPECT_EQ(w.Button1.caption(), "<<");
  EXPECT_EQ(w.Button2.caption(), ">>");
  EXPECT_EQ(w.Button3.caption(), "..");
  // This height and bold style come from the window as built. They stay after the switch, since
  // setting a caption leaves fonts alone.
  EXPECT_EQ(w.Label1.font().height, 17);
  EXPECT_TRUE(w.Label1.font().bold);
}

// The language chosen is written at close under Option/Japanese, and 1 here means English. The
// value is read back at the next start.
TEST_F(LanguageTest, EnglishIsStoredAndComesBackAtTheNextStart) {
  MakeFile("Windows/WIN.INI");
  TMainF& w = Start();
  Act([&] { w.K3.PerformClick(); });
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadInteger("Option", "Japanese", -1), 1);

  // This starts a new window from the stored settings, which is why the checks below read main_.
  Start();
  // After the English start, K3 is unchecked, so the next click takes the Japanese branch of
  // K3Click.
  EXPECT_EQ(main_->EnglishUi, 1);
  EXPECT_FALSE(main_->K3.checked());
  EXPECT_EQ(main_->STS.caption(), "Make Shortcut to Startup  (9x Only)");
  // Back to Japanese through the menu: the leading blank of Location is gone here as well.
  Act([&] { main_->K3.PerformClick(); });
  // Location's text now comes from ApplyCaptions rather than the constructor, so it has no leading
  // blank in this path either.
  EXPECT_EQ(main_->Location.caption(), "TARVO 表示位置");
}

}  // namespace
}  // namespace tarvo::control
