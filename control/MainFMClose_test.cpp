// Closing the settings window: the four checks with their messages in both languages, and what a
// save writes into the settings file, key by key.
#include <sstream>
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

using CloseTest = ControlTest;

const std::string kJapanese[] = {"ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを変更してください", "ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞが存在しません",
                                 "別のﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞを指定してください", "同名のﾌｧｲﾙがあります。"};
const std::string kEnglish[] = {"Please change BACK UP FOLDER.", "BACK UP FOLDER is not exist.",
                                "Please change BACK UP FOLDER.", "There are files in same name."};

// A close-check message with the files it is about on the lines below it.
std::string About(const std::string& message, const std::vector<std::string>& files) {
  std::string text = message;
  for (const std::string& file : files) text += "\n" + file;
  return text;
}

// The key names of a profile file in the order they stand, sections included as "[name]".
std::vector<std::string> KeyOrder(const std::string& text) {
  std::vector<std::string> order;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      order.push_back(line);
    } else {
      order.push_back(line.substr(0, line.find('=')));
    }
  }
  return order;
}

TEST_F(CloseTest, EveryFailingCheckIsToldInOneAttemptInTheWindowsLanguage) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    // The backup folder is the Windows directory, which then disappears; it holds a listed
    // file, and two listed files share a name in other letter case.
    const std::string windows = MakeFolder("Windows");
    const std::vector<std::string> files = {MakeFile("Windows/A.TXT"), MakeFile("one/x.dat"),
                                            MakeFile("two/X.DAT")};
    WriteStoredList(files, windows, english ? "[Option]\nJapanese=1\n" : "");
    Start();
    RemoveFolder(windows);
    const std::string before = tarvo::testing::ReadFile(SettingsPath());

    EXPECT_FALSE(CloseWindow());

    // The last two name what they are about: the file inside the folder, the pair of names.
    const std::string* texts = english ? kEnglish : kJapanese;
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{texts[0], texts[1], About(texts[2], {files[0]}),
                                        About(texts[3], {files[1], files[2]})}));
    for (const auto& box : backend_->message_boxes()) {
      EXPECT_EQ(box.kind, ui::MessageKind::kWarning);
      EXPECT_EQ(box.caption, "Warning");
    }
    EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);  // nothing written
    EXPECT_TRUE(main_->visible());
  }
}

TEST_F(CloseTest, WindowsDirectoryInOtherLetterCaseFails) {
  // Both spellings exist as folders (one folder where names ignore case), so only check 1 fails.
  const std::string upper = MakeFolder("WINDOWS");
  MakeFolder("Windows");
  WriteStoredList({MakeFile("data/a.txt")}, upper);
  Start();
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kJapanese[0]});
  EXPECT_EQ(Settings().ReadString("Version", "TARVO_CTR", "unwritten"), "unwritten");
}

TEST_F(CloseTest, BackupFolderRemovedWhileOpenFails) {
  const std::string backup = MakeFolder("backup");
  WriteStoredList({MakeFile("data/a.txt")}, backup);
  Start();
  RemoveFolder(backup);
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kJapanese[1]});
}

TEST_F(CloseTest, DefaultListWithTheWindowsDirectoryAsBackupFolderFailsTwice) {
  MakeFile("Windows/WIN.INI");
  MakeFile("Windows/SYSTEM.INI");
  Start();
  // The chooser is the user's way to the Windows directory.
  backend_->on_modal_form = [&](ui::Form& form) {
    dynamic_cast<TBFolder&>(form).FolderView1.SelectPath(windows_);
  };
  Act([&] { main_->Button3.PerformClick(); });
  ASSERT_EQ(main_->BDirPath.text(), windows_);

  EXPECT_FALSE(CloseWindow());
  // Check 3 speaks once, of the first file, though both lie in the folder.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                kJapanese[0], About(kJapanese[2], {Join(windows_, "WIN.INI")})}));
}

TEST_F(CloseTest, ListedFileDirectlyInTheBackupFolderComparesExactly) {
  struct Case {
    const char* entry;  // relative to the temporary root
    bool refused;
  };
  const Case cases[] = {
      {"BK/A.TXT", true},
      {"BK/SUB/A.TXT", false},  // subfolders are fine
      {"bk/A.TXT", false},      // exact comparison, case included
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string backup = MakeFolder("BK");
    WriteStoredList({MakeFile("data/keep.txt")}, backup);
    Start();
    // Dropped, so the entry is listed in the letter case written here.
    const std::string entry = Native(c.entry);
    Act([&] { main_->PerformDropFiles({entry}); });
    EXPECT_EQ(CloseWindow(), !c.refused);
    EXPECT_EQ(MessageTexts(), c.refused ? std::vector<std::string>{About(kJapanese[2], {entry})}
                                        : std::vector<std::string>{});
  }
}

TEST_F(CloseTest, SeveralEqualNamesAreToldOnce) {
  const std::string backup = MakeFolder("backup");
  const std::vector<std::string> files = {MakeFile("A/X.DAT"), MakeFile("X.DAT"),
                                          MakeFile("B/x.dat"), MakeFile("C/y.dat")};
  WriteStoredList(files, backup);
  Start();
  EXPECT_FALSE(CloseWindow());
  // Told of the first pair only.
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{About(kJapanese[3], {files[0], files[1]})});
}

TEST_F(CloseTest, NamesDifferingOutsideAsciiOnlyInCaseAreEqual) {
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"));
  Start();
  // Dropped: names the settings file's code page may not hold still reach the list.
  const std::string upper = Native("A/Äpfel.txt"), lower = Native("B/äPFEL.TXT");
  Act([&] { main_->PerformDropFiles({upper, lower}); });
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{About(kJapanese[3], {upper, lower})});
}

// Names the runner keeps for itself in the backup folder are refused like equal names: a copy
// would overwrite that generation's archive (or, in the program folder, the settings file or
// the run log) and the clean-up would then delete it. An archive name that leaves the folder is
// refused too.
TEST_F(CloseTest, NamesOfTheRunnersOwnFilesAreRefused) {
  const std::string reserved_ja = "書庫や設定ﾌｧｲﾙと同じ名前のﾌｧｲﾙがあります。";
  const std::string archive_ja = "書庫のﾌｧｲﾙ名を変更してください";
  struct Case {
    const char* name;
    const char* listed;  // relative to the temporary root
    const char* backup;  // the backup folder, relative to the temporary root
    const char* extra;   // settings lines after BACKUP / PATH
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"another generation", "data/TARVO2.LZH", "backup", "", {reserved_ja}},
      {"a self-extracting one, other case", "data/tarvo7.exe", "backup", "", {reserved_ja}},
      {"its own base name", "data/BK3.LZH", "backup", "FileName=BK\n", {reserved_ja}},
      {"an archive name, program folder", "data/TARVO2.LZH", "prog", "", {reserved_ja}},
      {"the settings file, program folder", "data/Tarvo.ini", "prog", "", {reserved_ja}},
      {"the run log, program folder", "data/TARVO.LOG", "prog", "", {reserved_ja}},
      {"the settings file, program folder by another spelling",
       "data/tarvo.ini",
       "prog/../prog",
       "",
       {reserved_ja}},
      // Elsewhere a copy of either overwrites nothing the runner keeps.
      {"the settings file, another folder", "data/Tarvo.ini", "backup", "", {}},
      {"the run log, another folder", "data/TARVO.LOG", "backup", "", {}},
      {"a plain name", "data/TARVO.TXT", "backup", "", {}},
      {"archive name leaving the folder",
       "data/a.txt",
       "backup",
       "FileName=../../x\n[Option]\nLZH=2\n",
       {archive_ja}},
      {"same name, archives off",
       "data/a.txt",
       "backup",
       "FileName=../../x\n[Option]\nLZH=0\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFolder("backup");
    const std::string backup = Native(c.backup);
    WriteStoredList({MakeFile("data/keep.txt"), MakeFile(c.listed)}, backup, c.extra);
    Start();
    EXPECT_EQ(CloseWindow(), c.messages.empty());
    EXPECT_EQ(MessageTexts(), c.messages);
  }
}

TEST_F(CloseTest, SaveWritesEverySettingInOrderAndLeavesTheRunnersKeys) {
  const std::string backup = MakeFolder("backup");
  const std::string file1 = MakeFile("data/one.txt");
  const std::string file2 = MakeFile("data/two.txt");
  MakeFile("System/UNLHA32.DLL");
  Start();
  // A user's session: the folder, one more file, every option changed.
  backend_->on_modal_form = [&](ui::Form& form) {
    dynamic_cast<TBFolder&>(form).FolderView1.SelectPath(backup);
  };
  backend_->QueueOpenDialogAnswer(std::vector<std::string>{file1, file2});
  Act([&] {
    TMainF& w = *main_;
    w.Button3.PerformClick();
    w.Button1.PerformClick();
    w.RB4.PerformClick();
    w.DScr.PerformClick(ui::UpDownButton::kUp);
    w.DScr.PerformClick(ui::UpDownButton::kUp);
    w.RB_LeftTop.PerformClick();
    w.CInfo.PerformClick();
    w.LZHCB.PerformClick();
    w.FNS.PerformStep(2);
    w.WinSFX.PerformClick();
    w.LZHFile.PerformType("NIGHTLY");
    w.FA.PerformClick();
    w.K3.PerformClick();
  });

  ASSERT_TRUE(CloseWindow());
  EXPECT_TRUE(backend_->message_boxes().empty());

  const IniFile ini = Settings();
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", -1), 2);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), file1);
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", ""), file2);
  EXPECT_EQ(ini.ReadString("BACKUP", "PATH", ""), backup);
  EXPECT_EQ(ini.ReadString("BACKUP", "FileName", ""), "NIGHTLY");
  EXPECT_EQ(ini.ReadString("Option", "Option1", ""), "4");
  EXPECT_EQ(ini.ReadString("Option", "LZH", ""), "3");
  EXPECT_EQ(ini.ReadString("Option", "Attribute", ""), "1");
  EXPECT_EQ(ini.ReadString("Option", "Japanese", ""), "1");
  EXPECT_EQ(ini.ReadString("Option", "Delay", ""), "2");
  EXPECT_EQ(ini.ReadString("Option", "SFX", ""), "1");
  EXPECT_EQ(ini.ReadString("Option", "MAX", ""), "7");
  EXPECT_EQ(ini.ReadString("Version", "TARVO_EXE", "missing"), "");
  EXPECT_EQ(ini.ReadString("Version", "TARVO_CTR", ""), "0.1.2");
  EXPECT_EQ(ini.ReadString("Form", "Location", ""), "1");
  EXPECT_EQ(ini.ReadString("Option", "ShowInfo", ""), "1");

  // A first save lays the keys down in the order they are written.
  const std::string saved = platform::ResolveNameIgnoringCase(prog_, "tarvo.ini");
  EXPECT_EQ(
      KeyOrder(tarvo::testing::ReadFile(saved)),
      (std::vector<std::string>{
          "[FILES]",  "Number",   "Number_1",  "Number_2",  "[BACKUP]",  "PATH",   "FileName",
          "[Option]", "Option1",  "LZH",       "Attribute", "Japanese",  "Delay",  "SFX",
          "MAX",      "ShowInfo", "[Version]", "TARVO_EXE", "TARVO_CTR", "[Form]", "Location"}));
  EXPECT_EQ(helps_quit_, std::vector<std::string>{"Tarvo.hlp"});
}

TEST_F(CloseTest, SaveKeepsTheRunnersRecordAndStaleEntries) {
  const std::string backup = MakeFolder("backup");
  std::vector<std::string> files;
  for (const char* name : {"a", "b", "c", "d", "e"})
    files.push_back(MakeFile(std::string("data/") + name));
  WriteStoredList(files, backup,
                  "[Option]\nLZHf=4\nLZH=3\n[Form]\nTop=120\nLeft=-40\nLocation=2\n"
                  "[DATE]\nYear=2026\nMonth=12\nDay=1\n"
                  "[Version]\nTARVO_EXE=0.1.2\nTARVO_CTR=0.0.1\n");
  Start();
  Act([&] {
    main_->FN.PerformSelect(4);
    main_->Button2.PerformClick();
    main_->FN.PerformSelect(0);
    main_->Button2.PerformClick();
  });
  ASSERT_TRUE(CloseWindow());

  const IniFile ini = Settings();
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", 0), 3);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", ""), files[1]);
  EXPECT_EQ(ini.ReadString("FILES", "Number_3", ""), files[3]);
  EXPECT_EQ(ini.ReadString("FILES", "Number_4", ""), files[3]);  // stale, left as it was
  EXPECT_EQ(ini.ReadString("FILES", "Number_5", ""), files[4]);
  EXPECT_EQ(ini.ReadString("Option", "LZHf", ""), "4");
  EXPECT_EQ(ini.ReadString("Form", "Top", ""), "120");
  EXPECT_EQ(ini.ReadString("Form", "Left", ""), "-40");
  EXPECT_EQ(ini.ReadString("DATE", "Year", ""), "2026");
  EXPECT_EQ(ini.ReadString("DATE", "Month", ""), "12");
  EXPECT_EQ(ini.ReadString("DATE", "Day", ""), "1");
  EXPECT_EQ(ini.ReadString("Version", "TARVO_EXE", ""), "0.1.2");
  EXPECT_EQ(ini.ReadString("Version", "TARVO_CTR", ""), "0.1.2");
  EXPECT_EQ(ini.ReadString("Form", "Location", ""), "1");
}

TEST_F(CloseTest, ALogOffRunsTheCloseCheckAndWritesNothingWhenTheSessionEnds) {
  const std::string backup = MakeFolder("backup");
  const std::string file = MakeFile("data/a.txt");
  WriteStoredList({file}, windows_);  // the Windows directory: check 1 fails
  Start();
  const std::string before = tarvo::testing::ReadFile(SettingsPath());

  // Refused, with the reason told, and nothing written; the window stays.
  EXPECT_FALSE(backend_->PerformQueryEndSession());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kJapanese[0]});
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  EXPECT_FALSE(app_->terminated());

  // A good folder: allowed, and nothing written, neither now nor when the session ends.
  const size_t boxes_before = backend_->message_boxes().size();
  backend_->on_modal_form = [&](ui::Form& form) {
    dynamic_cast<TBFolder&>(form).FolderView1.SelectPath(backup);
  };
  Act([&] { main_->Button3.PerformClick(); });
  EXPECT_TRUE(backend_->PerformQueryEndSession());
  EXPECT_EQ(backend_->message_boxes().size(), boxes_before);
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);

  backend_->PerformEndSession();
  EXPECT_TRUE(app_->terminated());
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  EXPECT_TRUE(helps_quit_.empty());  // the close handler did not run
}

// A drive's root is stored bare ("C:"), which both programs read as that root; "/" stays whole,
// since without its separator it would name no folder.
TEST_F(CloseTest, RootFolderIsStoredAsTheBareDriveOrWhole) {
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"));
  Start();
  // The root of the system drive ("C:\" under wine), or "/" on Linux.
  const std::string root = ui::HeadlessBackend::FolderTreeRoot();
  backend_->on_modal_form = [&](ui::Form& form) {
    dynamic_cast<TBFolder&>(form).FolderView1.SelectPath(root);
  };
  Act([&] { main_->Button3.PerformClick(); });
  ASSERT_EQ(main_->BDirPath.text(), root);
  ASSERT_EQ(root.back(), platform::kPathSeparator);

  const std::string stored = root == "/" ? root : root.substr(0, root.size() - 1);
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", "missing"), stored);
  EXPECT_EQ(main_->BDirPath.text(), stored);

  // The next start finds it, asks nothing, and the chooser opens on the root itself.
  Start();
  EXPECT_EQ(main_->BDirPath.text(), stored);
  backend_->on_modal_form = [&](ui::Form& form) {
    auto& chooser = dynamic_cast<TBFolder&>(form);
    EXPECT_EQ(chooser.FolderView1.SelectedPath(), root);
  };
  Act([&] { main_->Button3.PerformClick(); });
  EXPECT_EQ(main_->BDirPath.text(), root);
  // A stored "C:\" still reads.
  WriteStoredList({MakeFile("data/a.txt")}, root);
  Start();
  EXPECT_EQ(main_->BDirPath.text(), root);
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", "missing"), stored);
}

TEST_F(CloseTest, OtherFoldersLoseOneTrailingSeparator) {
  const std::string backup = MakeFolder("backup");
  WriteStoredList({MakeFile("data/a.txt")}, backup + platform::kPathSeparator);
  Start();
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", "missing"), backup);
}

TEST_F(CloseTest, EmptyListIsSavedAndTheNextStartOffersTheDefaults) {
  const std::string win_ini = MakeFile("Windows/WIN.INI");
  Start();
  Act([&] {
    main_->FN.PerformSelect(0);
    main_->Button2.PerformClick();
  });
  ASSERT_EQ(main_->FileCount, 0);
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadInteger("FILES", "Number", -1), 0);

  Start();
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{win_ini});
}

TEST_F(CloseTest, ASaveThatFailsPartWayLeavesTheWholeFileAsItWas) {
  // The list and the folder come before the archive name, which cannot be stored (a line
  // break): none of the new settings reaches the file, not the list count without its entries.
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"));
  Start();
  const std::string before = tarvo::testing::ReadFile(SettingsPath());
  backend_->QueueOpenDialogAnswer(std::vector<std::string>{MakeFile("data/b.txt")});
  Act([&] {
    main_->Button1.PerformClick();
    main_->LZHFile.SetText("TAR\nVO");
  });
  ASSERT_EQ(main_->FileCount, 2);

  EXPECT_FALSE(CloseWindow());
  ASSERT_EQ(backend_->message_boxes().size(), 1u);
  EXPECT_NE(backend_->message_boxes()[0].text.find("arvo.ini"), std::string::npos);
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
}

TEST_F(CloseTest, FailedWriteNamesTheFileAndKeepsTheWindowOpen) {
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"));
  Start();
  std::filesystem::permissions(tarvo::testing::Utf8Path(SettingsPath()),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  const std::string before = tarvo::testing::ReadFile(SettingsPath());

  EXPECT_FALSE(CloseWindow());
  ASSERT_EQ(backend_->message_boxes().size(), 1u);
  EXPECT_EQ(backend_->message_boxes()[0].kind, ui::MessageKind::kError);
  EXPECT_EQ(backend_->message_boxes()[0].caption, "TARVO Control");
  EXPECT_NE(backend_->message_boxes()[0].text.find("arvo.ini"), std::string::npos);
  EXPECT_EQ(tarvo::testing::ReadFile(SettingsPath()), before);
  EXPECT_TRUE(main_->visible());

  // Writable again: the next attempt checks and saves.
  std::filesystem::permissions(tarvo::testing::Utf8Path(SettingsPath()),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("Version", "TARVO_CTR", ""), "0.1.2");
}

}  // namespace
}  // namespace tarvo::control
