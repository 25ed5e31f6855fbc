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
}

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
  int32_t Schedule = 0;   // 1 every start, 2 daily, 3 weekly, 4 monthly; other values kept as read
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

  // ---- menu -------------------------------------------------------------------------------------
  ui::MainMenu MainMenu1;
  ui::MenuItem File1{"File1"};
  ui::MenuItem K1{"K1"};
  ui::MenuItem K2{"K2"};
  ui::MenuItem N1{"N1", "-"};
  ui::MenuItem K3{"K3"};
  ui::MenuItem N3{"N3", "-"};
  ui::MenuItem Exit1{"Exit1"};
  ui::MenuItem N2{"N2"};
  ui::MenuItem About1{"About1"};
  ui::MenuItem About2{"About2"};

  // ---- controls, parents before their children ------------------------------------------------
  ui::PageControl PageControl1{this, "PageControl1"};
  ui::TabSheet TabSheet0{&PageControl1, "TabSheet0"};
  ui::TabSheet TabSheet1{&PageControl1, "TabSheet1"};
  ui::TabSheet TabSheet2{&PageControl1, "TabSheet2"};
  ui::TabSheet TabSheet3{&PageControl1, "TabSheet3"};
  ui::Button EndB{this, "EndB"};

  // TabSheet0: the file list and the backup folder.
  ui::Label Label1{&TabSheet0, "Label1"};
  ui::ListBox FN{&TabSheet0, "FN"};
  ui::Button Button1{&TabSheet0, "Button1"};
  ui::Button Button2{&TabSheet0, "Button2"};
  ui::Label Label2{&TabSheet0, "Label2"};
  ui::Edit BDirPath{&TabSheet0, "BDirPath"};
  ui::Button Button3{&TabSheet0, "Button3"};

  // TabSheet1: schedule, delay, where and how the runner shows itself.
  ui::RadioButton RB1{&TabSheet1, "RB1"};
  ui::RadioButton RB2{&TabSheet1, "RB2"};
  ui::RadioButton RB3{&TabSheet1, "RB3"};
  ui::RadioButton RB4{&TabSheet1, "RB4"};
  ui::Label DSec{&TabSheet1, "DSec"};
  ui::Label Byou{&TabSheet1, "Byou"};
  ui::UpDown DScr{&TabSheet1, "DScr"};
  ui::GroupBox Location{&TabSheet1, "Location"};
  ui::RadioButton RB_Center{&Location, "RB_Center"};
  ui::RadioButton RB_LeftTop{&Location, "RB_LeftTop"};
  ui::GroupBox InformationBox{&TabSheet1, "InformationBox"};
  ui::CheckBox CInfo{&InformationBox, "CInfo"};

  // TabSheet2: the archive options.
  ui::CheckBox LZHCB{&TabSheet2, "LZHCB"};
  ui::Label FNX{&TabSheet2, "FNX"};
  ui::Label FFF{&TabSheet2, "FFF"};
  ui::ScrollBar FNS{&TabSheet2, "FNS"};
  ui::Label Label3{&TabSheet2, "Label3"};
  ui::Edit LZHFile{&TabSheet2, "LZHFile"};
  ui::CheckBox WinSFX{&TabSheet2, "WinSFX"};
  ui::CheckBox DosSFX{&TabSheet2, "DosSFX"};

  // TabSheet3: attributes and the Startup registration.
  ui::CheckBox FA{&TabSheet3, "FA"};
  ui::Button STSet{&TabSheet3, "STSet"};
  ui::Label STS{&TabSheet3, "STS"};

  ui::OpenDialog OpenDialog1{app()};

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
  void LoadStoredSettings(const IniFile& ini);
  void LoadFirstStartDefaults();
  std::string ProgramFolderWithoutSeparator() const;

  ControlEnvironment env_;
};

}  // namespace tarvo::control
