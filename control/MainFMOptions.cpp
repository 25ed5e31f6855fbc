// The option pages: each control's handler stores what the control shows in one field of the
// window at once, and the handlers keep the pages' rules: the archive controls show exactly
// while LZHCB is ticked, LzhCount follows FNS while it is and is 0 while it is not, at most one
// self-extractor box is ticked and SfxKind says which. Also the Startup registration of the third
// page (offered unless the log-on entry starts this folder's runner), and the Help menu.
#include <memory>
#include <optional>
#include <string>

#include "control/AboutFm.h"
#include "control/MainFM.h"
#include "control/OptionValues.h"
#include "platform/Platform.h"

namespace tarvo::control {

void TMainF::RB1Click() {
  Schedule = kScheduleEveryStart;
}
void TMainF::RB2Click() {
  Schedule = kScheduleDaily;
}
void TMainF::RB3Click() {
  Schedule = kScheduleWeekly;
}
void TMainF::RB4Click() {
  Schedule = kScheduleMonthly;
}

void TMainF::DScrClick(ui::UpDownButton /*button*/) {
  const auto position = static_cast<int16_t>(DScr.position());
  DSec.SetCaption(std::to_string(position));
  DelaySec = position;
}

void TMainF::RB_CenterClick() {
  BarLocation = 0;
}
void TMainF::RB_LeftTopClick() {
  BarLocation = 1;
}

void TMainF::CInfoClick() {
  ShowInfoFlag = CInfo.checked() ? 1 : 0;
}

void TMainF::LZHCBClick() {
  // Unticking keeps the self-extractor choice, the base name and the count on the scroll bar,
  // so ticking again brings them back as they were.
  if (LZHCB.checked()) {
    FFF.Show();
    FNX.Show();
    FNS.Show();
    LzhCount = FNS.position();
    WinSFX.Show();
    DosSFX.Show();
    LZHFile.Show();
    Label3.Show();
  } else {
    FFF.Hide();
    FNX.Hide();
    FNS.Hide();
    WinSFX.Hide();
    DosSFX.Hide();
    LZHFile.Hide();
    Label3.Hide();
    LzhCount = 0;
  }
}

void TMainF::FNSChange() {
  LzhCount = FNS.position();
  FNX.SetCaption(std::to_string(FNS.position()));
  FFF.SetCaption(FNS.position() <= 1 ? "file" : "files");
}

// Unticking the other box raises its handler, which stores 0 first; this one then stores its
// own kind.
void TMainF::WinSFXClick() {
  if (WinSFX.checked()) {
    DosSFX.SetChecked(false);
    SfxKind = 1;
  } else {
    SfxKind = 0;
  }
}

void TMainF::DosSFXClick() {
  if (DosSFX.checked()) {
    WinSFX.SetChecked(false);
    SfxKind = 2;
  } else {
    SfxKind = 0;
  }
}

void TMainF::FAClick() {
  KeepAttr = FA.checked() ? 1 : 0;
}

std::string TMainF::StartupWorkingDirectory() const {
  // Not the backup folder: with its drive unplugged the desktop would refuse to start the
  // runner at all, and the runner's own "is its drive connected?" notice would never show.
  const std::string folder = ProgramFolderWithoutSeparator();
  // A root keeps its separator: "C:" alone would be the current folder of C:, "" none at all.
  if (folder.empty() || folder.back() == ':') return env_.program_folder;
  return folder;
}

bool TMainF::StartupEntryStartsThisRunner(const std::string& link_path) {
  StartupEntryTarget.clear();
  StartupEntryUnreadable = false;
  if (!platform::PathExists(link_path)) return false;
  const std::optional<std::string> target = platform::ReadShellLinkTarget(link_path);
  if (!target) {
    StartupEntryUnreadable = true;
    return false;
  }
  if (platform::SameFile(*target, env_.program_folder + env_.runner_file_name)) return true;
  StartupEntryTarget = *target;
  return false;
}

void TMainF::ApplyStartupHint(bool english) {
  std::string hint;
  if (StartupEntryUnreadable) {
    hint = english ? "A log-on entry exists (" + StartupLinkPath() +
                         "), but it names no program. Click to make it start this TARVO."
                   : "ログオン時の登録 (" + StartupLinkPath() +
                         ") がありますが、起動するプログラムがわかりません。"
                         "クリックするとこの TARVO を登録します。";
  } else if (!StartupEntryTarget.empty()) {
    const bool gone = !platform::FileExists(StartupEntryTarget);
    hint = english ? "The log-on entry starts " + StartupEntryTarget +
                         (gone ? ", which does not exist." : ".") +
                         " Click to make it start this TARVO."
                   : "ログオン時の登録は " + StartupEntryTarget + " を起動します" +
                         (gone ? " (そのファイルはありません)。" : "。") +
                         "クリックするとこの TARVO を登録します。";
  }
  for (ui::Control* control :
       {static_cast<ui::Control*>(&STS), static_cast<ui::Control*>(&STSet)}) {
    control->SetHint(hint);
    control->SetShowHint(!hint.empty());
  }
}

void TMainF::STSetClick() {
  const std::string target = env_.program_folder + env_.runner_file_name;
  // The runner is expected beside this program. The registration refuses parts longer than the
  // system takes rather than writing a cut, wrong path; either way the offer is withdrawn until
  // the next start looks for the link again.
  if (!env_.startup_folder.empty() && env_.make_shell_link) {
    env_.make_shell_link(target, StartupLinkPath(), "TARVO", StartupWorkingDirectory());
  }
  STSet.Hide();
  STS.Hide();
}

void TMainF::About1Click() {
  // Always the help file beside the program, whatever the current directory.
  app().SetHelpFile(env_.program_folder + "Tarvo.hlp");
  if (env_.show_help && env_.show_help(app().help_file())) return;
  // Nothing could show it: say where the help lies, so the user can open it by hand.
  const std::string document = env_.program_folder + "Tarvo.html";
  app().MessageBox(ui::MessageKind::kPlain,
                   EnglishUi == 0
                       ? "ﾍﾙﾌﾟを開けませんでした。ﾍﾙﾌﾟﾌｧｲﾙはここにあります:\n" + document
                       : "The help could not be opened. The help file is here:\n" + document);
}

void TMainF::About2Click() {
  auto box = std::make_unique<TAboutBox>(app(), *this);
  box->Realize();
  box->DoCreate();
  box->ShowModal();
}

}  // namespace tarvo::control
