// Start-up of the settings window: the first start's defaults, the stored settings shown in the
// controls through their handlers, and the stored values the window cannot hold.
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::control {
namespace {

using StartupTest = ControlTest;

// No settings file exists. Of the four default candidates made here, USER.DAT is a folder, so the
// list holds the other three in this order and FileCount follows it.
TEST_F(StartupTest, FirstStartOffersTheDefaultFilesThatExistAndTheProgramFolder) {
  const std::string system_dat = MakeFile("Windows/SYSTEM.DAT");
  MakeFolder("Windows/USER.DAT");  // a folder of that name is no file
  const std::string win_ini = MakeFile("Windows/WIN.INI");
  const std::string config_sys = MakeFile("drive/CONFIG.SYS");

  TMainF& w = Start();

  EXPECT_EQ(w.FN.items(), (std::vector<std::string>{system_dat, win_ini, config_sys}));
  EXPECT_EQ(w.FileCount, 3);
  // prog_ ends with a separator, so cutting its last character gives the folder as shown; for
  // "/t/prog/" the expected text is "/t/prog".
  const std::string program_folder = prog_.substr(0, prog_.size() - 1);
  EXPECT_EQ(w.BDirPath.text(), program_folder);
  EXPECT_EQ(w.BackupDir, program_folder);
  // The first-start branch leaves the hint empty, while the stored branch repeats the path there
  // (see StoredListKeepsTheExistingFilesUpToNumber).
  EXPECT_EQ(w.BDirPath.hint(), "");
  EXPECT_EQ(w.WinDirBuf, windows_);
  // 2 is kScheduleDaily, which RB2 stands for.
  EXPECT_EQ(w.Schedule, 2);
  EXPECT_TRUE(w.RB2.checked());
  EXPECT_EQ(w.LzhCount, 0);
  EXPECT_FALSE(w.LZHCB.checked());
  EXPECT_FALSE(w.LZHCB.enabled());
  EXPECT_FALSE(w.FNS.visible());
  // The scroll bar's ceiling is kDefaultArchiveMax until something raises it.
  EXPECT_EQ(w.FNS.max(), 7);
  EXPECT_EQ(w.SfxKind, 0);
  EXPECT_EQ(w.LZHFile.text(), "TARVO");
  EXPECT_EQ(w.DelaySec, 0);
  EXPECT_EQ(w.DSec.caption(), "0");
  EXPECT_TRUE(w.RB_Center.checked());
  EXPECT_EQ(w.BarLocation, 0);
  EXPECT_FALSE(w.CInfo.checked());  // a missing ShowInfo reads 0
  EXPECT_EQ(w.ShowInfoFlag, 0);
  EXPECT_FALSE(w.FA.checked());
  EXPECT_EQ(w.KeepAttr, 0);
  EXPECT_TRUE(w.K3.checked());
  EXPECT_EQ(w.EnglishUi, 0);
  EXPECT_EQ(w.TabSheet1.caption(), "ｵﾌﾟｼｮﾝ 1");
  EXPECT_EQ(w.Location.caption(), " TARVO 表示位置");
  EXPECT_TRUE(w.STS.visible());
  EXPECT_TRUE(w.STSet.visible());
  EXPECT_EQ(w.PageControl1.active_page(), &w.TabSheet0);
  // With no settings file there is no runner version to read; CtrVersion is the settings program's
  // own version.
  EXPECT_EQ(w.ExeVersion, "");
  EXPECT_EQ(w.CtrVersion, "0.1.2");
  EXPECT_TRUE(w.accepts_files());
  EXPECT_TRUE(backend_->message_boxes().empty());
  // The settings file appears only when the window closes, as the following tests show.
  EXPECT_FALSE(SettingsExist());  // start-up only reads
}

// Each character is followed by a zero byte. The file is then read as no settings at all, so
// start-up asks one yes/no question. The loop tries both answers, each on a fresh backend.
TEST_F(StartupTest, AFileHoldingNoSettingsIsReplacedOnlyWhenTheUserSaysYes) {
  // Settings in UTF-16 without the byte order mark read as nothing at all.
  std::string utf16;
  for (const char ch : std::string("[FILES]\r\nNumber=1\r\n[BACKUP]\r\nPATH=/kept\r\n")) {
    utf16 += std::string{ch, '\0'};
  }
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    MakeFile("prog/tarvo.ini", utf16);
    auto backend = std::make_unique<ui::HeadlessBackend>();
    backend->QueueYesNoAnswer(yes);
    Start(std::move(backend));
    // Only the single question is shown, naming the settings path and asking whether to start with
    // the defaults.
    ASSERT_EQ(backend_->message_boxes().size(), 1u);
    EXPECT_EQ(backend_->message_boxes()[0].caption, "TARVO Control");
    EXPECT_NE(backend_->message_boxes()[0].text.find(SettingsPath()), std::string::npos);
    EXPECT_NE(backend_->message_boxes()[0].text.find("既定の設定で始めますか"), std::string::npos);
    if (!yes) {
      // On No, the application is terminated, and closing the form afterwards with kFree must
      // leave the file's bytes untouched.
      EXPECT_TRUE(app_->terminated()) << "No ends the program";
      ui::CloseAction action = ui::CloseAction::kFree;
      Act([&] { main_->FormClose(action); });
      EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), utf16);
    } else {
      EXPECT_FALSE(app_->terminated());
      // On Yes, the close saves the defaults over the unreadable file, and the save writes this
      // program's version.
      ASSERT_TRUE(CloseWindow());
      EXPECT_NE(tarvo::testing::ReadFile(SettingsPath()), utf16);
      EXPECT_EQ(Settings().ReadString("Version", "TARVO_CTR", ""), "0.1.2");
    }
  }
}

// Two UTF-8 byte order marks still read as settings. There is no question, the stored values reach
// the window, and the save writes them back.
TEST_F(StartupTest, AFileWithTwoByteOrderMarksKeepsItsSettings) {
  // Read as a first start, its save would have replaced the folder, schedule and archives.
  const std::string file = MakeFile("data/a.txt");
  const std::string backup = MakeFolder("backup");
  MakeFile("prog/tarvo.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[FILES]\r\nNumber=1\r\nNumber_1=" + file +
                                 "\r\n[BACKUP]\r\nPATH=" + backup +
                                 "\r\n[Option]\r\nOption1=4\r\nLZH=3\r\n");
  Start();
  EXPECT_TRUE(backend_->message_boxes().empty());
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{file});
  EXPECT_EQ(main_->BDirPath.text(), backup);
  EXPECT_EQ(main_->Schedule, 4);
  EXPECT_EQ(main_->LzhCount, 3);
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", ""), backup);
  EXPECT_EQ(Settings().ReadInteger("Option", "Option1", 0), 4);
  EXPECT_EQ(Settings().ReadInteger("Option", "LZH", 0), 3);
}

// EndB has the initial focus because it is first both in the tab order and among the window's
// children.
TEST_F(StartupTest, TheWindowOpensWithTheFocusOnEndB) {
  TMainF& w = Start();
  EXPECT_EQ(backend_->focused(), &w.EndB);
  // First in the tab order, ahead of the page control that was made before it.
  EXPECT_EQ(w.EndB.tab_order(), 0);
  EXPECT_EQ(w.children().front(), &w.EndB);
}

// Only a file beside the program or in the System folder enables the box. A file only in the
// Windows directory, or a folder with the library's name, leaves it disabled.
TEST_F(StartupTest, ArchiveBoxIsEnabledWhereverTheRunnerWouldLoadTheLibrary) {
  // The runner takes the library from the program folder first, then the system's folder.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool enabled;
  };
  const Case cases[] = {
      {"nowhere", {}, {}, false},
      {"only in the Windows directory", {"Windows/UNLHA32.DLL"}, {}, false},
      {"beside the program", {"prog/UNLHA32.DLL"}, {}, true},
      {"in the system folder", {"System/UNLHA32.DLL"}, {}, true},
      {"a folder of that name beside the program", {}, {"prog/UNLHA32.DLL"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case first clears all three candidate places, so a file left by an earlier case cannot
    // enable the box.
    for (const char* leftover : {"Windows/UNLHA32.DLL", "prog/UNLHA32.DLL", "System/UNLHA32.DLL"}) {
      std::filesystem::remove_all(tarvo::testing::Utf8Path(Native(leftover)));
    }
    for (const std::string& file : c.files) MakeFile(file);
    for (const std::string& folder : c.folders) MakeFolder(folder);
    TMainF& w = Start();
    EXPECT_EQ(w.LZHCB.enabled(), c.enabled);
    EXPECT_FALSE(w.LZHCB.checked());
    // The library search leaves WinDirBuf equal to the Windows directory in every case.
    EXPECT_EQ(w.WinDirBuf, windows_);  // the buffer ends with the Windows directory
    // A disabled box says why, in the interface language.
    EXPECT_EQ(w.LZHCB.show_hint(), !c.enabled);
    if (c.enabled) {
      EXPECT_EQ(w.LZHCB.hint(), "");
    } else {
      EXPECT_NE(w.LZHCB.hint().find("UNLHA32.DLL"), std::string::npos);
      EXPECT_NE(w.LZHCB.hint().find("見つからない"), std::string::npos) << w.LZHCB.hint();
      // K3 switches the interface to English and back, and the hint is rewritten in the new
      // language each time.
      Act([&] { w.K3.PerformClick(); });
      EXPECT_NE(w.LZHCB.hint().find("Not available: UNLHA32.DLL was found neither"),
                std::string::npos)
          << w.LZHCB.hint();
      Act([&] { w.K3.PerformClick(); });
      EXPECT_NE(w.LZHCB.hint().find("見つからない"), std::string::npos) << w.LZHCB.hint();
    }
  }
}

// Number=4 bounds the entries read, so Number_5 is ignored even though its file exists. Number_2
// is absent and Number_4 names a folder, so two files remain.
TEST_F(StartupTest, StoredListKeepsTheExistingFilesUpToNumber) {
  const std::string one = MakeFile("data/one.txt");
  const std::string three = MakeFile("data/three.txt");
  const std::string beyond = MakeFile("data/beyond.txt");
  const std::string folder = MakeFolder("data/sub");
  WriteSettings("[FILES]\nNumber=4\nNumber_1=" + one + "\nNumber_3=" + three +
                "\nNumber_4=" + folder + "\nNumber_5=" + beyond + "\n");

  TMainF& w = Start();

  EXPECT_EQ(w.FN.items(), (std::vector<std::string>{one, three}));
  EXPECT_EQ(w.FileCount, 2);
  // No PATH: "C:\" where it names a folder, else the program's folder.
  const std::string backup =
      platform::FolderExists("C:\\") ? "C:\\" : prog_.substr(0, prog_.size() - 1);
  EXPECT_EQ(w.BDirPath.text(), backup);
  EXPECT_EQ(w.BDirPath.hint(), backup);
  // The stored branch's defaults: every start, two archives.
  EXPECT_EQ(w.Schedule, 1);
  EXPECT_TRUE(w.RB1.checked());
  EXPECT_EQ(w.LzhCount, 2);
}

// Each stored value reaches its field and control. LZH=3 checks the box and puts FNS at 3 of MAX
// 10, SFX=2 checks DosSFX, and Location=1 checks RB_LeftTop.
TEST_F(StartupTest, StoredSettingsAreShownThroughTheControls) {
  const std::string file = MakeFile("data/a.txt");
  const std::string backup = MakeFolder("backup");
  WriteStoredList({file}, backup,
                  "FileName=BAK\n"
                  "[Option]\nOption1=3\nLZH=3\nSFX=2\nMAX=10\nDelay=15\nShowInfo=1\n"
                  "Attribute=1\n"
                  "[Form]\nLocation=1\n"
                  "[Version]\nTARVO_EXE=0.0.9\n");
  // A TARVO.lnk in startup_ pointing at the runner hides the registration controls STS and STSet.
  ASSERT_TRUE(
      platform::MakeShellLink(prog_ + "TARVO.exe", Join(startup_, "TARVO.lnk"), "TARVO", ""));

  TMainF& w = Start();

  EXPECT_EQ(w.BDirPath.text(), backup);
  EXPECT_EQ(w.BDirPath.hint(), backup);
  EXPECT_EQ(w.Schedule, 3);
  EXPECT_TRUE(w.RB3.checked());
  EXPECT_FALSE(w.RB2.checked());
  EXPECT_EQ(w.LzhCount, 3);
  EXPECT_TRUE(w.LZHCB.checked());
  EXPECT_TRUE(w.FNS.visible());
  EXPECT_TRUE(w.LZHFile.visible());
  EXPECT_EQ(w.FNS.position(), 3);
  EXPECT_EQ(w.FNS.max(), 10);
  EXPECT_EQ(w.FNX.caption(), "3");
  EXPECT_EQ(w.FFF.caption(), "files");
  EXPECT_EQ(w.SfxKind, 2);
  EXPECT_TRUE(w.DosSFX.checked());
  EXPECT_FALSE(w.WinSFX.checked());
  EXPECT_EQ(w.LZHFile.text(), "BAK");
  EXPECT_EQ(w.DelaySec, 15);
  EXPECT_EQ(w.DSec.caption(), "15");
  EXPECT_EQ(w.DScr.position(), 15);
  EXPECT_EQ(w.ShowInfoFlag, 1);
  EXPECT_TRUE(w.CInfo.checked());
  EXPECT_EQ(w.KeepAttr, 1);
  EXPECT_TRUE(w.FA.checked());
  EXPECT_EQ(w.BarLocation, 1);
  EXPECT_TRUE(w.RB_LeftTop.checked());
  EXPECT_FALSE(w.RB_Center.checked());
  EXPECT_EQ(w.ExeVersion, "0.0.9");
  // This runner is registered already.
  EXPECT_FALSE(w.STS.visible());
  EXPECT_FALSE(w.STSet.visible());
}

// Number=0 counts as a first start. The stored PATH, Option1, LZH and MAX are all ignored, and
// SYSTEM.INI is the only default candidate made here.
TEST_F(StartupTest, NumberZeroIgnoresTheStoredSettings) {
  const std::string backup = MakeFolder("backup");
  const std::string system_ini = MakeFile("Windows/SYSTEM.INI");
  WriteSettings("[FILES]\nNumber=0\n[BACKUP]\nPATH=" + backup +
                "\n[Option]\nOption1=4\nLZH=5\nMAX=20\n");

  TMainF& w = Start();

  EXPECT_EQ(w.FN.items(), std::vector<std::string>{system_ini});
  EXPECT_EQ(w.BDirPath.text(), prog_.substr(0, prog_.size() - 1));
  EXPECT_EQ(w.Schedule, 2);
  EXPECT_EQ(w.LzhCount, 0);
  EXPECT_EQ(w.FNS.max(), 7);
}

// Japanese=1 sets EnglishUi, so K3 is unchecked and the captions are in English.
TEST_F(StartupTest, JapaneseOneOpensInEnglish) {
  WriteSettings("[Option]\nJapanese=1\n");
  TMainF& w = Start();
  EXPECT_EQ(w.EnglishUi, 1);
  EXPECT_FALSE(w.K3.checked());
  EXPECT_EQ(w.K3.caption(), "Japanese Menu (&J)");
  EXPECT_EQ(w.Label1.caption(), "BACK UP FILES: ");
  EXPECT_EQ(w.TabSheet0.caption(), "BACKUP");
}

// Any nonzero Location checks RB_LeftTop and stores 1. A positive ShowInfo is kept as read (5
// stays 5), while a negative one becomes 0 and leaves CInfo unchecked. The prefixed forms are read
// as numbers: 0x10 is nonzero, and $2 gives 2.
TEST_F(StartupTest, LocationAndShowInfoOddValues) {
  struct Case {
    const char* location;
    const char* show_info;
    bool left_top;
    int32_t bar_location;
    bool info_checked;
    int32_t show_info_flag;
  };
  const Case cases[] = {
      {"-1", "5", true, 1, true, 5},    {"5", "-2", true, 1, false, 0},
      {"0", "0", false, 0, false, 0},   {"1", "1", true, 1, true, 1},
      {"0x10", "$2", true, 1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Location=") + c.location + " ShowInfo=" + c.show_info);
    WriteSettings(std::string("[Form]\nLocation=") + c.location +
                  "\n[Option]\nShowInfo=" + c.show_info + "\n");
    TMainF& w = Start();
    EXPECT_EQ(w.RB_LeftTop.checked(), c.left_top);
    EXPECT_EQ(w.RB_Center.checked(), !c.left_top);
    EXPECT_EQ(w.BarLocation, c.bar_location);
    EXPECT_EQ(w.CInfo.checked(), c.info_checked);
    EXPECT_EQ(w.ShowInfoFlag, c.show_info_flag);
  }
}

// Option1=7 and SFX=5 have no radio button. RB2 stays checked and neither SFX button is checked,
// yet the save writes 7 and 5 back unchanged.
TEST_F(StartupTest, UnknownScheduleAndSelfExtractorKindStayAsRead) {
  const std::string file = MakeFile("data/a.txt");
  const std::string backup = MakeFolder("backup");
  WriteStoredList({file}, backup, "[Option]\nOption1=7\nSFX=5\nLZH=2\n");

  TMainF& w = Start();
  EXPECT_EQ(w.Schedule, 7);
  EXPECT_TRUE(w.RB2.checked());
  EXPECT_EQ(w.SfxKind, 5);
  EXPECT_FALSE(w.WinSFX.checked());
  EXPECT_FALSE(w.DosSFX.checked());

  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadInteger("Option", "Option1", 0), 7);
  EXPECT_EQ(Settings().ReadInteger("Option", "SFX", 0), 5);
}

// LZH=9 above MAX=7 clamps the position, the caption and LzhCount alike to 7.
TEST_F(StartupTest, ArchiveCountAboveTheMaximumIsClamped) {
  const std::string file = MakeFile("data/a.txt");
  WriteStoredList({file}, MakeFolder("backup"), "[Option]\nLZH=9\nMAX=7\n");
  TMainF& w = Start();
  EXPECT_EQ(w.FNS.position(), 7);
  EXPECT_EQ(w.FNX.caption(), "7");
  EXPECT_EQ(w.FFF.caption(), "files");
  EXPECT_EQ(w.LzhCount, 7);
  EXPECT_TRUE(w.LZHCB.checked());
}

// Without an LZH key the stored branch means two archives. The box is checked and the archive
// controls are shown even though no UNLHA32.DLL makes the box disabled.
TEST_F(StartupTest, FilesWithoutLzhKeyMeanTwoArchivesEvenWithoutTheArchiver) {
  const std::string file = MakeFile("data/a.txt");
  WriteStoredList({file}, MakeFolder("backup"));
  TMainF& w = Start();
  EXPECT_EQ(w.LzhCount, 2);
  EXPECT_TRUE(w.LZHCB.checked());
  EXPECT_FALSE(w.LZHCB.enabled());
  EXPECT_TRUE(w.FNS.visible());
  EXPECT_TRUE(w.WinSFX.visible());
  EXPECT_EQ(w.FNX.caption(), "2");
  EXPECT_EQ(w.FFF.caption(), "files");
}

// A delay beyond 16 bits is clamped, so 40000 gives 60 and -40000 gives 0, while 100 and -5 are
// kept. Attribute and Japanese become 1 for 70000 and 0 for negatives. A MAX of 0 or below falls
// back to 7, and MAX=1 pulls LZH=4 down to position 1.
TEST_F(StartupTest, StoredValuesTheWindowCannotHoldNeverStopLoading) {
  struct Case {
    const char* option_lines;
    int32_t delay;
    uint16_t keep_attr;
    uint16_t english;
    int max;
  };
  const Case cases[] = {
      {"Delay=40000\n", 60, 0, 0, 7},    {"Delay=-40000\n", 0, 0, 0, 7},
      {"Delay=100\n", 100, 0, 0, 7},  // within 16 bits: kept as read
      {"Delay=-5\n", -5, 0, 0, 7},       {"Attribute=-5\n", 0, 0, 0, 7},
      {"Attribute=70000\n", 0, 1, 0, 7}, {"Japanese=70000\n", 0, 0, 1, 7},
      {"Japanese=-1\n", 0, 0, 0, 7},     {"MAX=0\n", 0, 0, 0, 7},
      {"MAX=-3\n", 0, 0, 0, 7},          {"MAX=1\nLZH=4\n", 0, 0, 0, 1},
  };
  const std::string a = MakeFile("data/a.txt");
  const std::string b = MakeFile("data/b.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option_lines);
    // "missing" names no file, so this list has one missing entry between two present ones.
    WriteStoredList({a, "missing", b}, MakeFolder("backup"),
                    std::string("[Option]\n") + c.option_lines);
    TMainF& w = Start();
    EXPECT_TRUE(backend_->message_boxes().empty());
    EXPECT_EQ(w.FileCount, w.FN.count());
    EXPECT_EQ(w.FileCount, 3);  // the missing entry kept, as the question's default keeps it
    EXPECT_EQ(w.DelaySec, c.delay);
    EXPECT_EQ(w.DSec.caption(), std::to_string(c.delay));
    // DScr stays within the offered 0 to 60 seconds even when DelaySec holds 100 or -5.
    EXPECT_GE(w.DScr.position(), 0);
    EXPECT_LE(w.DScr.position(), 60);
    EXPECT_EQ(w.KeepAttr, c.keep_attr);
    EXPECT_EQ(w.FA.checked(), c.keep_attr == 1);
    EXPECT_EQ(w.EnglishUi, c.english);
    EXPECT_EQ(w.K3.checked(), c.english == 0);
    EXPECT_EQ(w.FNS.max(), c.max);
    EXPECT_GE(w.FNS.position(), 1);
    EXPECT_LE(w.FNS.position(), w.FNS.max());
  }
}

// "3x" is no integer, so start-up takes the first-start branch. Schedule 2 tells it apart from the
// stored branch, whose default would be 1.
TEST_F(StartupTest, NumberThatIsNoIntegerMeansFirstStart) {
  const std::string win_ini = MakeFile("Windows/WIN.INI");
  WriteSettings("[FILES]\nNumber=3x\nNumber_1=" + win_ini + "\n");
  TMainF& w = Start();
  EXPECT_EQ(w.FN.items(), std::vector<std::string>{win_ini});
  EXPECT_EQ(w.Schedule, 2);
}

}  // namespace
}  // namespace tarvo::control
