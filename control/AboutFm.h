// The About box TAboutBox: the versions of both programs beside a picture of a white cat, whose
// double click raises the largest archive count the main window offers from 7 to 99. English in
// both interface languages; made for one showing and released after it.
#pragma once

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace tarvo::control {

class TMainF;

class TAboutBox : public ui::Form {
 public:
  // `main` is the one main window, whose versions the box shows and whose FNS it may raise; it
  // outlives the box.
  TAboutBox(ui::Application& app, TMainF& main);
  ~TAboutBox() override;

  ui::Panel Panel1{this, "Panel1"};               // the framed area above OKButton
  ui::Image ProgramIcon{&Panel1, "ProgramIcon"};  // the cat; a double click raises FNS's limit
  ui::Label ProductName{&Panel1, "ProductName"};  // "Product Name"
  ui::Label Label1{&Panel1, "Label1"};            // "TARVO", the product
  ui::Label Version{&Panel1, "Version"};          // "Version", the heading of the two below
  ui::Label Label4{&Panel1, "Label4"};            // "CTR": the settings program
  ui::Label Label2{&Panel1, "Label2"};            // its version (CtrVersion)
  ui::Label Label5{&Panel1, "Label5"};            // "EXE": the runner
  ui::Label Label6{&Panel1, "Label6"};            // its version (ExeVersion)
  ui::Button OKButton{this, "OKButton"};          // "Ok": closes the box

  void FormCreate();
  void ProgramIconDblClick();

 private:
  TMainF& main_;
};

}  // namespace tarvo::control
