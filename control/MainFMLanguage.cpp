// The Japanese/English switch of the main window: 8 menu captions and 20 control captions, in
// one fixed order, and nothing else (fonts, places and states stay).
#include <vector>

#include "control/MainFM.h"

namespace tarvo::control {
namespace {

// One caption the switch sets: a menu item's or a control's.
struct CaptionRow {
  CaptionRow(ui::MenuItem* i, const char* ja, const char* en)
      : item(i), japanese(ja), english(en) {}
  CaptionRow(ui::Control* c, const char* ja, const char* en)
      : control(c), japanese(ja), english(en) {}
  ui::MenuItem* item = nullptr;
  ui::Control* control = nullptr;
  const char* japanese;
  const char* english;
};

}  // namespace

void TMainF::ApplyCaptions(bool english) {
  // The blanks are part of the texts: "BACK UP FILES: " ends in one, the shortcut label has two
  // before "(9x Only)". The Japanese caption of Location has no leading blank here, unlike the
  // one the window starts with (TMainF's constructor), so a round trip through English drops
  // that blank.
  const std::vector<CaptionRow> rows = {
      {&File1, "ﾌｧｲﾙ (&F)", "File (&F)"},
      {&N2, "ﾍﾙﾌﾟ (&H)", "Help (&H)"},
      {&K1, "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの追加 (&A)", "Add Back Up Files (&A)"},
      {&K2, "ﾊﾞｯｸｱｯﾌﾟ先の変更 (&C)", "Change Back Up Folder (&C)"},
      {&K3, "日本語ﾒﾆｭｰ (&J)", "Japanese Menu (&J)"},
      {&Exit1, "設定終了 (&X)", "Exit (&X)"},
      {&About1, "目次 (&C)", "Contents (&C)"},
      {&About2, "ﾊﾞｰｼﾞｮﾝ情報 (&A)", "About TARVO (&A)"},
      {&Label1, "バックアップするファイル：", "BACK UP FILES: "},
      {&Label2, "バックアップ先のフォルダ：", "BACK UP FOLDER: "},
      {&TabSheet0, "バックアップ", "BACKUP"},
      {&TabSheet1, "ｵﾌﾟｼｮﾝ 1", "Option 1"},
      {&TabSheet2, "ｵﾌﾟｼｮﾝ 2", "Option 2"},
      {&TabSheet3, "ｵﾌﾟｼｮﾝ 3", "Option 3"},
      {&RB1, "毎回バックアップする", "Everytime"},
      {&RB2, "一日に１回バックアップする", "Once a Day"},
      {&RB3, "一週間に１回バックアップする", "Once a Week"},
      {&RB4, "一月に１回バックアップする", "Once a Month"},
      {&LZHCB, "LZH 形式で圧縮する", "LZH Archive"},
      {&FA, "ファイルの属性は変えない", "NOT change Attribute of files"},
      {&STS, "今すぐｽﾀｰﾄｱｯﾌﾟに登録する (9x Only)", "Make Shortcut to Startup  (9x Only)"},
      {&Byou, "秒 起動を遅らせる", "sec <delay time>"},
      {&EndB, "設定終了", "Ok"},
      {&Location, "TARVO 表示位置", "Location of TARVO"},
      {&RB_Center, "画面中心", "Center"},
      {&RB_LeftTop, "画面左上", "Left Top"},
      {&InformationBox, "TARVO 状態表示", "TARVO Info."},
      {&CInfo, "現状を表示", "Show Info."},
  };
  for (const CaptionRow& row : rows) {
    const char* text = english ? row.english : row.japanese;
    if (row.item != nullptr) {
      row.item->SetCaption(text);
    } else {
      row.control->SetCaption(text);
    }
  }
  ApplyArchiverHint(english);
  ApplyStartupHint(english);
}

void TMainF::K3Click() {
  // The check mark decides, not EnglishUi: start-up sets the mark before it calls this.
  if (K3.checked()) {
    K3.SetChecked(false);
    EnglishUi = 1;
    ApplyCaptions(true);
  } else {
    K3.SetChecked(true);
    EnglishUi = 0;
    ApplyCaptions(false);
  }
}

void TMainF::FormDblClick() {
  K3Click();
}

}  // namespace tarvo::control
