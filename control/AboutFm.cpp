#include "control/AboutFm.h"

#include "control/MainFM.h"
#include "control/OptionValues.h"
#include "ui/Bitmap.h"

namespace tarvo::control {
namespace {

ui::Font VersionFont(ui::Color color) {
  return ui::Font{"Arial", 16, true, false, color};
}

}  // namespace

TAboutBox::TAboutBox(ui::Application& app, TMainF& main) : ui::Form(app, "AboutBox"), main_(main) {
  SetCaption("Version Information");
  SetBorderStyle(ui::BorderStyle::kDialog);
  SetClientSize(326, 196);
  SetPositionKind(ui::FormPosition::kScreenCenter);
  SetFont(ui::Font{ui::kDesignFontName, 12, false, false, ui::kBlack});

  Panel1.SetBounds(4, 12, 313, 145);
  Panel1.SetLowered(true);
  // The picture is larger than its place and drawn centred, so its edges are clipped.
  ProgramIcon.SetBounds(8, 8, 173, 130);
  ProgramIcon.SetCenter(true);
  ProgramIcon.SetPicture(ui::Bitmap::FromResource("AboutCat"));
  ProgramIcon.SetHint("Nyan !?");
  ProgramIcon.SetShowHint(true);

  ProductName.SetPosition(184, 8);
  ProductName.SetCaption("Product Name");
  Label1.SetPosition(200, 20);
  Label1.SetFont(VersionFont(ui::kRed));
  Label1.SetCaption("TARVO");
  Version.SetPosition(184, 47);
  Version.SetCaption("Version");
  Label4.SetPosition(200, 64);
  Label4.SetCaption("CTR");
  Label2.SetPosition(228, 60);
  Label2.SetFont(VersionFont(ui::kTeal));
  Label2.SetCaption("Designed !");
  Label5.SetPosition(200, 80);
  Label5.SetCaption("EXE");
  Label6.SetPosition(228, 76);
  Label6.SetFont(VersionFont(ui::kTeal));
  Label6.SetCaption("Designed !");

  OKButton.SetBounds(134, 167, 64, 22);
  OKButton.SetCaption("Ok");
  OKButton.SetDefault(true);
  OKButton.SetModalResult(ui::ModalResult::kOk);

  on_create = [this](ui::Control&) { FormCreate(); };
  ProgramIcon.on_dbl_click = [this](ui::Control&) { ProgramIconDblClick(); };
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate() {
  Label2.SetCaption(main_.CtrVersion);
  // Empty until the runner has recorded its version once.
  Label6.SetCaption(main_.ExeVersion);
}

void TAboutBox::ProgramIconDblClick() {
  // Only a stored maximum above 99 moves the position; the scroll bar's change handler then
  // stores the new count.
  main_.FNS.SetMax(kRaisedArchiveMax);
  ProgramIcon.SetHint("You can save 99 LZH files  Nyaaaaa!");
}

}  // namespace tarvo::control
