// The file-open dialog. Message boxes are Application::MessageBox.
#pragma once

#include <string>
#include <vector>

namespace tarvo::ui {

class Application;

class OpenDialog {
 public:
  explicit OpenDialog(Application& app) : app_(app) {}
  // "ALL files (*.*)|*.*" style: pairs of description and pattern separated by '|'.
  std::string filter;
  bool allow_multi_select = false;
  bool file_must_exist = true;
  bool path_must_exist = true;
  bool hide_read_only = true;
  // Shown in the name field when the dialog opens.
  std::string file_name;
  // Runs the dialog modally; true when the user confirmed. files() then holds the chosen full
  // paths in the dialog's order and file_name the first of them.
  bool Execute();
  const std::vector<std::string>& files() const { return files_; }
  void SetResult(std::vector<std::string> files);  // used by backends

 private:
  Application& app_;
  std::vector<std::string> files_;
};

}  // namespace tarvo::ui
