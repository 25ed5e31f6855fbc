// The backend contract on the Qt backend (drawing offscreen): message boxes, dialogs and modal
// forms answered through their widgets once they show, clicks on the widgets, drops as the file
// manager makes them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "ui/qt/QtConvert.h"
#include "ui/testing/BackendContract.h"
#include "ui/testing/QtTestSupport.h"

namespace tarvo::ui::testing {
namespace {

class QtDriver : public BackendDriver {
 public:
  QtDriver() { clock_.start(); }

  std::unique_ptr<Backend> MakeBackend() override {
    std::unique_ptr<Backend> backend = MakeQtBackend();
    backend_ = static_cast<QtBackend*>(backend.get());
    return backend;
  }
  int64_t NowMs() override { return clock_.elapsed(); }
  void BusyWork() override { QTest::qSleep(5); }

  std::optional<SeenMessageBox> AnswerMessageBox() override {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return std::nullopt;
    const SeenMessageBox seen = Read(*box);
    answered_.push_back(seen);
    box->button(QMessageBox::Ok)->click();
    return seen;
  }
  void AnswerMessageBoxesWhenTheyShow() override {
    answerer_ = std::make_unique<QTimer>();
    QObject::connect(answerer_.get(), &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      answered_.push_back(Read(*box));
      box->accept();
    });
    answerer_->start(10);
  }
  const std::vector<SeenMessageBox>& answered() const override { return answered_; }

  // Run as the backend dispatches a user's action, so its loops see what the act changed (a
  // modal result set by code).
  void WhenModal(Form& form, std::function<void()> act) override {
    testing::WhenModal([this, &form, act = std::move(act)](QWidget* modal) {
      EXPECT_EQ(modal, WidgetOf(form));
      backend_->Dispatch(act);
    });
  }
  void Click(Control& control) override { Widget<QAbstractButton>(control)->click(); }
  void SelectRow(ListBox& list, int row) override { Widget<QListWidget>(list)->setCurrentRow(row); }
  void SelectPage(PageControl& pages, int index) override {
    Widget<QTabWidget>(pages)->setCurrentIndex(index);
  }
  void StepRight(ScrollBar& bar) override {
    Widget<QScrollBar>(bar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  void Type(Edit& edit, const std::string& text) override {
    QTest::keyClicks(Widget<QLineEdit>(edit), ToQString(text));
  }
  void CloseBox(Form& form) override { WidgetOf(form)->close(); }
  void DropFiles(Form& form, const std::vector<std::string>& paths) override {
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(ToQString(path)));
    DropUrls(WidgetOf(form), urls);
  }
  void AnswerOpenDialog(std::optional<std::vector<std::string>> files) override {
    testing::WhenModal([files = std::move(files)](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      if (!files) {
        dialog->reject();
        return;
      }
      QString names;
      for (const std::string& file : *files) {
        names += (names.isEmpty() ? "\"" : " \"") + ToQString(BaseName(file)) + "\"";
      }
      dialog->selectFile(names);
      static_cast<QDialog*>(dialog)->accept();
    });
  }

 private:
  static SeenMessageBox Read(const QMessageBox& box) {
    EXPECT_EQ(box.buttons().size(), 1) << "one OK button";
    MessageKind kind = MessageKind::kPlain;
    if (box.icon() == QMessageBox::Critical) {
      kind = MessageKind::kError;
    } else if (box.icon() == QMessageBox::Warning) {
      kind = MessageKind::kWarning;
    } else {
      EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
    }
    return SeenMessageBox{kind, FromQString(box.windowTitle()), FromQString(box.text())};
  }

  QElapsedTimer clock_;
  QtBackend* backend_ = nullptr;
  std::unique_ptr<QTimer> answerer_;
  std::vector<SeenMessageBox> answered_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, BackendContract, QtDriver);

}  // namespace
}  // namespace tarvo::ui::testing
