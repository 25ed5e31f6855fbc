/*
 * Builds the question that lists a missing backup folder and missing files and asks whether to
 * keep or replace them. The captions come from one of two text tables, picked by the interface
 * language. The constructor lays out the controls and ties each button to a modal result. After
 * the box has been shown, ReplaceChosen reads that result.
 */
#include "control/MissingFm.h"

namespace tarvo::control {
namespace {

// One caption set per language; kJapanese and kEnglish fill the fields in this same order.
struct Texts {
  const char* heading;
  const char* folder_item;
  const char* keep;
  const char* replace_both;
  const char* replace_folder;
  const char* replace_files;
  const char* keep_button;
  const char* replace_button;
};

constexpr Texts kJapanese{
    "今は見つかりません (ドライブは接続されていますか？):",
    "バックアップ先のフォルダ：",
    "そのまま: 設定を変えずに残します (TARVO は見つからないものを報告します)。",
    "置き換え: プログラムのフォルダにバックアップし、見つからないファイルを外します。",
    "置き換え: プログラムのフォルダにバックアップします。",
    "置き換え: 見つからないファイルを一覧から外します。",
    "そのまま",
    "置き換え",
};

constexpr Texts kEnglish{
    "Not found now (is the drive connected?):",
    "BACK UP FOLDER: ",
    "Keep: leave the settings as stored (TARVO reports what is missing).",
    "Replace: back up into the program folder and leave the missing files out.",
    "Replace: back up into the program folder.",
    "Replace: leave the missing files out of the list.",
    "Keep",
    "Replace",
};

}  // namespace

TMissingBox::TMissingBox(ui::Application& app, bool english, const std::string& missing_folder,
                         const std::vector<std::string>& missing_files)
    : ui::Form(app, "MissingBox") {
  const Texts& texts = english ? kEnglish : kJapanese;
  SetCaption("TARVO Control");
  SetBorderStyle(ui::BorderStyle::kDialog);
  SetClientSize(520, 262);
  SetPositionKind(ui::FormPosition::kScreenCenter);
  SetFont(ui::Font{ui::kDesignFontName, 12, false, false, ui::kBlack});

  Heading.SetPosition(10, 10);
  Heading.SetCaption(texts.heading);
  MissingList.SetBounds(10, 30, 500, 124);
  MissingList.SetTabStop(false);
  // The folder line comes first, marked by folder_item, and is added only when a folder is
  // missing; the files follow in the order given.
  if (!missing_folder.empty()) MissingList.AddItem(texts.folder_item + missing_folder);
  for (const std::string& file : missing_files) MissingList.AddItem(file);
  KeepText.SetPosition(10, 166);
  KeepText.SetCaption(texts.keep);
  ReplaceText.SetPosition(10, 188);
  // The replace text names only what is missing: files only when there is no folder, the folder
  // only when there are no files, and both otherwise. If both are empty, the files text is shown.
  ReplaceText.SetCaption(missing_folder.empty()  ? texts.replace_files
                         : missing_files.empty() ? texts.replace_folder
                                                 : texts.replace_both);

  // Keeping ends the show as the close box does, so every way out but ReplaceB keeps.
  KeepB.SetBounds(150, 224, 100, 25);
  KeepB.SetCaption(texts.keep_button);
  KeepB.SetDefault(true);
  KeepB.SetModalResult(ui::ModalResult::kCancel);
  KeepB.SetTabOrder(0);
  ReplaceB.SetBounds(270, 224, 100, 25);
  ReplaceB.SetCaption(texts.replace_button);
  ReplaceB.SetModalResult(ui::ModalResult::kOk);
}

TMissingBox::~TMissingBox() = default;

bool TMissingBox::ReplaceChosen() const {
  return modal_result() == ui::ModalResult::kOk;
}

}  // namespace tarvo::control
