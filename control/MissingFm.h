// The question TMissingBox: the settings name a backup folder or files that are not there now
// (a drive unplugged, a file moved away), and the user says whether to keep them as stored or to
// take the replacement the settings program would otherwise put in their place (the program
// folder; the list without the missing files). Keeping is the default: Enter and the close box
// keep, since a save must never change what the user did not change. Its texts
// follow the interface language; made for one showing and released after it.
#pragma once

#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace tarvo::control {

class TMissingBox : public ui::Form {
 public:
  // `missing_folder` is the stored backup folder that is missing, or "" when it is there;
  // `missing_files` the listed files that are missing, in list order.
  TMissingBox(ui::Application& app, bool english, const std::string& missing_folder,
              const std::vector<std::string>& missing_files);
  ~TMissingBox() override;

  ui::Label Heading{this, "Heading"};            // what the list below is
  ui::ListBox MissingList{this, "MissingList"};  // the folder (first) and the files not found
  ui::Label KeepText{this, "KeepText"};          // what KeepB does
  ui::Label ReplaceText{this, "ReplaceText"};    // what ReplaceB does
  ui::Button KeepB{this, "KeepB"};               // keep everything as stored (the default button)
  ui::Button ReplaceB{this, "ReplaceB"};         // take the replacement

  // True once the user chose the replacement; false for every other way of closing.
  bool ReplaceChosen() const;
};

}  // namespace tarvo::control
