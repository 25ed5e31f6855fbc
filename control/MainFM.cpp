// The main window as it is built: every control's place, font and first state, the menu, and the
// binding of each event to its handler. The handlers live in the other MainFM*.cpp files.
#include "control/MainFM.h"
#include "control/OptionValues.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "settings/Keys.h"

namespace tarvo::control {
namespace {

ui::Font WindowFont() {
  return ui::Font{ui::kDesignFontName, 15, false, false, ui::kWindowText};
}
// "Large bold": the captions that head a page or an option.
ui::Font LargeBold(ui::Color color = ui::kBlack) {
  return ui::Font{ui::kDesignFontName, 17, true, false, color};
}
ui::Font ArialBold() {
  return ui::Font{"Arial", 17, true, false, ui::kBlack};
}

// Where each control of the main window lies, in pixels at 96 DPI (the Win32 backend scales them
// to the screen), left and top within its parent. In the order of the parents before their
// children. A label of kAutoSize takes the size of its caption.
constexpr int kAutoSize = -1;
struct ControlBounds {
  std::string_view name;
  int left, top, width, height;
};
constexpr ControlBounds kLayout[] = {
    {"PageControl1", 6, 11, 480, 278},
    {"EndB", 208, 304, 79, 25},
    {"Label1", 10, 5, kAutoSize, kAutoSize},
    {"FN", 10, 28, 400, 161},
    {"Button1", 415, 75, 40, 25},
    {"Button2", 415, 105, 40, 25},
    {"Label2", 10, 196, 201, 17},
    {"BDirPath", 10, 216, 400, 23},
    {"Button3", 415, 216, 40, 25},
    {"RB1", 20, 20, 311, 17},
    {"RB2", 20, 45, 316, 17},
    {"RB3", 20, 70, 321, 17},
    {"RB4", 20, 95, 311, 17},
    {"DSec", 20, 212, 11, 17},
    {"Byou", 52, 212, 143, 17},
    {"DScr", 212, 212, 69, 20},
    {"Location", 312, 16, 145, 85},
    {"RB_Center", 12, 32, 113, 17},
    {"RB_LeftTop", 12, 56, 113, 17},
    {"InformationBox", 312, 112, 145, 73},
    {"CInfo", 12, 32, 129, 17},
    {"LZHCB", 20, 20, 341, 17},
    {"FNX", 40, 50, 26, 19},
    {"FFF", 65, 50, 51, 19},
    {"FNS", 116, 51, 70, 20},
    {"Label3", 36, 88, 58, 15},
    {"LZHFile", 108, 84, 121, 23},
    {"WinSFX", 36, 128, 97, 17},
    {"DosSFX", 36, 148, 97, 17},
    {"FA", 20, 20, 351, 17},
    {"STSet", 20, 55, 13, 16},
    {"STS", 40, 53, 294, 17},
};

// The control called `name` on `parent` or below it, or null.
ui::Control* FindNamed(ui::Control& parent, std::string_view name) {
  for (ui::Control* child : parent.children()) {
    if (child->name() == name) return child;
    if (ui::Control* found = FindNamed(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

TMainF::TMainF(ui::Application& app, ControlEnvironment environment)
    : ui::Form(app, "MainF"), env_(std::move(environment)) {
  DesignMenu();
  DesignLayout();
  // The window starts in Japanese; Location's first caption has a leading blank that the language
  // switch does not give back (MainFMLanguage.cpp).
  ApplyCaptions(false);
  Location.SetCaption(" TARVO 表示位置");
  // Handlers are bound only now, so the first states set above raise nothing.
  BindHandlers();
}

TMainF::~TMainF() = default;

void TMainF::DesignMenu() {
  MainMenu1.Add(File1);
  File1.Add(K1);
  File1.Add(K2);
  File1.Add(N1);
  File1.Add(K3);
  File1.Add(N3);
  File1.Add(Exit1);
  MainMenu1.Add(N2);
  N2.Add(About1);
  N2.Add(About2);
  K3.SetChecked(true);
  SetMenu(&MainMenu1);
}

void TMainF::DesignLayout() {
  SetCaption("TARVO Control");
  SetBorderStyle(ui::BorderStyle::kSingle);
  SetClientSize(492, 338);
  SetPositionKind(ui::FormPosition::kScreenCenter);
  SetFont(WindowFont());
  for (const ControlBounds& b : kLayout) {
    ui::Control* control = FindNamed(*this, b.name);
    if (control == nullptr) throw std::logic_error("no control " + std::string(b.name));
    if (b.width == kAutoSize) {
      control->SetPosition(b.left, b.top);
    } else {
      control->SetBounds(b.left, b.top, b.width, b.height);
    }
  }
  PageControl1.SetTabStop(false);
  // The window opens with the focus on EndB: Enter or Space closes and saves at once.
  EndB.SetTabOrder(0);

  // TabSheet0
  Label1.SetFont(LargeBold());
  Label1.SetTransparent(true);
  FN.SetTabStop(false);
  FN.SetItemHeight(15);
  Button1.SetCaption("<<");
  Button2.SetCaption(">>");
  Button2.SetTabStop(false);
  Label2.SetFont(LargeBold());
  Label2.SetTransparent(true);
  BDirPath.SetReadOnly(true);
  BDirPath.SetTabStop(false);
  BDirPath.SetShowHint(true);
  BDirPath.SetText("");
  Button3.SetCaption("..");
  Button3.SetFont(ui::Font{ui::kDesignFontName, 20, true, false, ui::kBlack});

  // TabSheet1
  for (ui::RadioButton* rb : {&RB1, &RB2, &RB3, &RB4}) rb->SetFont(LargeBold());
  RB2.SetChecked(true);
  DSec.SetFont(LargeBold(ui::kWindowText));
  DSec.SetCaption("0");
  Byou.SetFont(LargeBold(ui::kWindowText));
  DScr.SetRange(kMinDelayOffered, kMaxDelayOffered);
  DScr.SetPos(0);
  RB_Center.SetChecked(true);
  CInfo.SetChecked(true);

  // TabSheet2: the archive controls show only while LZHCB is ticked.
  LZHCB.SetFont(LargeBold());
  LZHCB.SetTabStop(false);
  LZHCB.SetEnabled(false);
  FNX.SetAutoSize(false);
  FNX.SetFont(ArialBold());
  FNX.SetCaption("1");
  FFF.SetAutoSize(false);
  FFF.SetFont(ArialBold());
  FFF.SetTransparent(true);
  FFF.SetCaption("file");
  FNS.SetTabStop(false);
  FNS.SetMax(kDefaultArchiveMax);
  FNS.SetMin(1);
  FNS.SetPos(1);
  Label3.SetCaption("FileName");
  LZHFile.SetTabStop(false);
  LZHFile.SetText("TARVO");
  WinSFX.SetCaption("WinSFX32M");
  WinSFX.SetTabStop(false);
  DosSFX.SetCaption("DosSFX");
  DosSFX.SetTabStop(false);
  for (ui::Control* c :
       std::initializer_list<ui::Control*>{&FNX, &FFF, &FNS, &Label3, &LZHFile, &WinSFX, &DosSFX}) {
    c->Hide();
  }

  // TabSheet3
  FA.SetFont(LargeBold());
  STSet.SetTabStop(false);
  STS.SetFont(LargeBold());
  STS.SetTransparent(true);

  OpenDialog1.filter = "ALL files (*.*)|*.*";
  OpenDialog1.allow_multi_select = true;
  OpenDialog1.file_must_exist = true;
  OpenDialog1.path_must_exist = true;
  OpenDialog1.hide_read_only = true;

  PageControl1.SetActivePage(&TabSheet0);
}

void TMainF::BindHandlers() {
  on_create = [this](ui::Control&) { FormCreate(); };
  on_close_query = [this](ui::Control&, bool& can_close) { FormCloseQuery(can_close); };
  on_close = [this](ui::Control&, ui::CloseAction& action) { FormClose(action); };
  on_dbl_click = [this](ui::Control&) { FormDblClick(); };
  on_drop_files = [this](const std::vector<std::string>& paths) { FilesDropped(paths); };

  K1.on_click = [this](ui::MenuItem&) { K1Click(); };
  K2.on_click = [this](ui::MenuItem&) { K2Click(); };
  K3.on_click = [this](ui::MenuItem&) { K3Click(); };
  Exit1.on_click = [this](ui::MenuItem&) { Exit1Click(); };
  About1.on_click = [this](ui::MenuItem&) { About1Click(); };
  About2.on_click = [this](ui::MenuItem&) { About2Click(); };

  EndB.on_click = [this](ui::Control&) { EndBClick(); };
  Button1.on_click = [this](ui::Control&) { Button1Click(); };
  Button2.on_click = [this](ui::Control&) { Button2Click(); };
  Button3.on_click = [this](ui::Control&) { Button3Click(); };
  FN.on_dbl_click = [this](ui::Control&) { FNDblClick(); };

  RB1.on_click = [this](ui::Control&) { RB1Click(); };
  RB2.on_click = [this](ui::Control&) { RB2Click(); };
  RB3.on_click = [this](ui::Control&) { RB3Click(); };
  RB4.on_click = [this](ui::Control&) { RB4Click(); };
  DScr.on_click = [this](ui::Control&, ui::UpDownButton button) { DScrClick(button); };
  RB_Center.on_click = [this](ui::Control&) { RB_CenterClick(); };
  RB_LeftTop.on_click = [this](ui::Control&) { RB_LeftTopClick(); };
  CInfo.on_click = [this](ui::Control&) { CInfoClick(); };
  LZHCB.on_click = [this](ui::Control&) { LZHCBClick(); };
  FNS.on_change = [this](ui::Control&) { FNSChange(); };
  WinSFX.on_click = [this](ui::Control&) { WinSFXClick(); };
  DosSFX.on_click = [this](ui::Control&) { DosSFXClick(); };
  FA.on_click = [this](ui::Control&) { FAClick(); };
  STSet.on_click = [this](ui::Control&) { STSetClick(); };
}

std::string TMainF::SettingsPathForLoad() const {
  return env_.program_folder + keys::kSettingsFileName;
}

std::string TMainF::SettingsPathForSave() const {
  return env_.program_folder + keys::kSettingsFileNameForSave;
}

std::string TMainF::StartupLinkPath() const {
  // With no Startup folder known this is the bare separator and name; start-up tests that name
  // all the same, while STSetClick writes nothing there.
  return env_.startup_folder + platform::kPathSeparator + env_.startup_link_name;
}

}  // namespace tarvo::control
