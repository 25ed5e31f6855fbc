// The main window of the settings program TarvoCTR: one window, "TARVO Control", in which the user
// edits what the runner backs up and how. The window loads the settings once when it is created
// (FormCreate), every control's handler keeps one field of the window in step with what the
// control shows, and closing the window checks the backup folder and the list
// (FormCloseQuery) and writes every setting back (FormClose).
//
// Controls and fields are public, as the window's handlers, the two dialogs it opens and the
// tests that act on it as a user all work on them. Handlers take no sender: none of them looks
// at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/ControlEnvironment.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace tarvo {
class IniFile;
class SettingsReader;
}  // namespace tarvo

namespace tarvo::control {

class TMainF : public ui::Form {
 public:
  explicit TMainF(ui::Application& app,
                  ControlEnvironment environment = ControlEnvironment::FromPlatform());
  ~TMainF() override;

  const ControlEnvironment& environment() const { return env_; }

  // ---- window state (all zero or empty until FormCreate) ----------------------------------------
  std::string BackupDir;  // as loaded; afterwards the text of BDirPath is the live value
  int32_t FileCount = 0;  // always the number of entries of FN
  int32_t Schedule = 0;   // kSchedule... of OptionValues.h; other values kept as read
  int32_t DelaySec = 0;
  int32_t LzhCount = 0;        // 0 plain copies; n >= 1 archives
  std::string WinDirBuf;       // the Windows directory once start-up is done
  bool ArchiverFound = false;  // the archiver library lies where the runner loads it from
  uint16_t EnglishUi = 0;
  uint16_t KeepAttr = 0;
  int32_t SfxKind = 0;  // 0 plain archive, 1 for Windows, 2 for DOS; other values kept as read
  int32_t BarLocation = 0;
  int32_t ShowInfoFlag = 0;
  std::string ExeVersion;
  std::string CtrVersion;
  // The stored backup folder the user chose to keep while it was missing at start-up ("" when
  // none was): the close check lets exactly this folder pass although it does not exist now.
  std::string KeptMissingFolder;
  // Where the existing log-on entry points when it does not start this folder's runner (shown
  // in the hint of STS); empty when there is none or it starts this runner.
  std::string StartupEntryTarget;
  bool StartupEntryUnreadable = false;  // an entry exists but names no program

  // ---- menu -------------------------------------------------------------------------------------
  ui::MainMenu MainMenu1;         // the menu bar: File1 and N2
  ui::MenuItem File1{"File1"};    // the File menu
  ui::MenuItem K1{"K1"};          // File: add files to back up (as Button1)
  ui::MenuItem K2{"K2"};          // File: change the backup folder (as Button3)
  ui::MenuItem N1{"N1", "-"};     // File: a separator
  ui::MenuItem K3{"K3"};          // File: the Japanese menu, checked while Japanese
  ui::MenuItem N3{"N3", "-"};     // File: a separator
  ui::MenuItem Exit1{"Exit1"};    // File: end the settings (as EndB)
  ui::MenuItem N2{"N2"};          // the Help menu
  ui::MenuItem About1{"About1"};  // Help: contents (opens the help file)
  ui::MenuItem About2{"About2"};  // Help: the About box (TAboutBox)

  // ---- controls, parents before their children ------------------------------------------------
  ui::PageControl PageControl1{this, "PageControl1"};  // the four pages
  ui::TabSheet TabSheet0{&PageControl1, "TabSheet0"};  // "BACKUP"
  ui::TabSheet TabSheet1{&PageControl1, "TabSheet1"};  // "Option 1"
  ui::TabSheet TabSheet2{&PageControl1, "TabSheet2"};  // "Option 2"
  ui::TabSheet TabSheet3{&PageControl1, "TabSheet3"};  // "Option 3"
  ui::Button EndB{this, "EndB"};  // "Ok" below the pages: closes the window, which saves

  // TabSheet0: the file list and the backup folder.
  ui::Label Label1{&TabSheet0, "Label1"};  // "BACK UP FILES: "
  ui::ListBox FN{&TabSheet0, "FN"};        // the files to back up; a double click shows one whole
  ui::Button Button1{&TabSheet0, "Button1"};  // "<<": add files through OpenDialog1
  ui::Button Button2{&TabSheet0, "Button2"};  // ">>": remove the selected file from FN
  ui::Label Label2{&TabSheet0, "Label2"};     // "BACK UP FOLDER: "
  ui::Edit BDirPath{&TabSheet0, "BDirPath"};  // the backup folder, typed or chosen
  ui::Button Button3{&TabSheet0, "Button3"};  // "..": choose the backup folder (TBFolder)

  // TabSheet1: schedule, delay, where and how the runner shows itself.
  ui::RadioButton RB1{&TabSheet1, "RB1"};         // schedule: every start (Schedule 1)
  ui::RadioButton RB2{&TabSheet1, "RB2"};         // schedule: once a day (2)
  ui::RadioButton RB3{&TabSheet1, "RB3"};         // schedule: once a week (3)
  ui::RadioButton RB4{&TabSheet1, "RB4"};         // schedule: once a month (4)
  ui::Label DSec{&TabSheet1, "DSec"};             // the start delay in seconds, as a number
  ui::Label Byou{&TabSheet1, "Byou"};             // "sec <delay time>" after DSec (byou: seconds)
  ui::UpDown DScr{&TabSheet1, "DScr"};            // the up-down that sets the delay shown in DSec
  ui::GroupBox Location{&TabSheet1, "Location"};  // where the runner's bar shows
  ui::RadioButton RB_Center{&Location, "RB_Center"};          // screen centre (BarLocation 0)
  ui::RadioButton RB_LeftTop{&Location, "RB_LeftTop"};        // top left (BarLocation 1)
  ui::GroupBox InformationBox{&TabSheet1, "InformationBox"};  // the runner's status line
  ui::CheckBox CInfo{&InformationBox, "CInfo"};               // show it (ShowInfoFlag)

  // TabSheet2: the archive options.
  ui::CheckBox LZHCB{&TabSheet2, "LZHCB"};  // archives instead of copies; off without the archiver
  ui::Label FNX{&TabSheet2, "FNX"};         // the number of archives kept, as a number
  ui::Label FFF{&TabSheet2, "FFF"};         // "file" or "files" after FNX
  ui::ScrollBar FNS{&TabSheet2, "FNS"};     // sets the number of archives, 1 to 7 (LzhCount)
  ui::Label Label3{&TabSheet2, "Label3"};   // "FileName"
  ui::Edit LZHFile{&TabSheet2, "LZHFile"};  // the archives' name stem ("TARVO")
  ui::CheckBox WinSFX{&TabSheet2, "WinSFX"};  // self-extracting for Windows (SfxKind 1)
  ui::CheckBox DosSFX{&TabSheet2, "DosSFX"};  // self-extracting for DOS (SfxKind 2)

  // TabSheet3: attributes and the Startup registration.
  ui::CheckBox FA{&TabSheet3, "FA"};      // leave the files' attributes as they are (KeepAttr)
  ui::Button STSet{&TabSheet3, "STSet"};  // the small button: register the runner for log-on
  ui::Label STS{&TabSheet3, "STS"};       // its caption, "Make Shortcut to Startup  (9x Only)"

  ui::OpenDialog OpenDialog1{app()};  // picks the files Button1 and K1 add

  // ---- window events ----------------------------------------------------------------------------
  void FormCreate();
  void FormCloseQuery(bool& can_close);
  void FormClose(ui::CloseAction& action);
  void FormDblClick();
  // The files dropped on the window, whole paths, in the shell's order.
  void FilesDropped(const std::vector<std::string>& paths);

  // ---- handlers ---------------------------------------------------------------------------------
  void EndBClick();
  void Exit1Click();
  void Button1Click();
  void K1Click();
  void Button2Click();
  void FNDblClick();
  void Button3Click();
  void K2Click();
  void RB1Click();
  void RB2Click();
  void RB3Click();
  void RB4Click();
  void DScrClick(ui::UpDownButton button);
  void RB_CenterClick();
  void RB_LeftTopClick();
  void CInfoClick();
  void LZHCBClick();
  // The hint of LZHCB: why it is disabled (in the interface language), or none.
  void ApplyArchiverHint(bool english);
  // The hint of STS and STSet: where the existing log-on entry points, or none.
  void ApplyStartupHint(bool english);
  void FNSChange();
  void WinSFXClick();
  void DosSFXClick();
  void FAClick();
  void STSetClick();
  void K3Click();
  void About1Click();
  void About2Click();

  // The settings file as start-up reads it and as a save writes it (one file; the names differ
  // only in letter case).
  std::string SettingsPathForLoad() const;
  std::string SettingsPathForSave() const;
  // The Startup registration this program writes and looks for.
  std::string StartupLinkPath() const;

 private:
  void DesignLayout();
  void DesignMenu();
  void BindHandlers();
  void ApplyCaptions(bool english);
  void LoadStoredSettings(const SettingsReader& read);
  void LoadFirstStartDefaults();
  // Start-up found the stored backup folder (when `folder` is not empty) or listed files
  // missing: asks whether to keep them or take the replacement, and applies the answer.
  void AskAboutMissing(const std::string& folder, const std::vector<std::string>& files);
  // Whether the log-on entry `link_path` exists and starts this folder's runner; notes where it
  // points otherwise.
  bool StartupEntryStartsThisRunner(const std::string& link_path);
  // The log-on entry's working directory: the program folder, which exists whenever the runner
  // does.
  std::string StartupWorkingDirectory() const;
  std::string ProgramFolderWithoutSeparator() const;

  ControlEnvironment env_;
  bool archiver_searched_ = false;  // FormCreate has looked for the archiver library
  // The user chose to leave a settings file that holds none of the settings as it is: no save.
  bool keep_settings_file_ = false;
};

}  // namespace tarvo::control
