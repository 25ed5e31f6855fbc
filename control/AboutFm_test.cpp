// Help and the About box: the help file beside the program, both versions, and the picture's
// double click that raises the archive maximum to 99 for good.
#include <string>

#include "control/AboutFm.h"
#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

// Runs the About box through the headless backend's modal hook, so a test can check and click
// inside it while it is shown.
class AboutTest : public ControlTest {
 protected:
  // Shows the About box, letting `act` play the user inside it.
  void ShowAbout(const std::function<void(TAboutBox&)>& act) {
    // Reset for each showing, so a test's count, such as the 1 expected below, covers only this
    // call.
    shown_ = 0;
    backend_->on_modal_form = [&](ui::Form& form) {
      ++shown_;
      // A reference dynamic_cast throws std::bad_cast on any other form. A different modal dialog
      // therefore fails the test instead of being driven by mistake.
      auto& box = dynamic_cast<TAboutBox&>(form);
      act(box);
      // OK carries ModalResult kOk, which ends the modal showing so that the click on About2
      // returns.
      box.OKButton.PerformClick();
    };
    Act([&] { main_->About2.PerformClick(); });
  }
  int shown_ = 0;
};

TEST_F(AboutTest, ShowsBothVersionsAndTheCat) {
  // Only the runner's version is stored, yet both version labels are expected to read 0.1.2.
  WriteSettings("[Version]\nTARVO_EXE=0.1.2\n");
  Start();
  ShowAbout([&](TAboutBox& box) {
    EXPECT_EQ(box.caption(), "Version Information");
    EXPECT_EQ(box.Label4.caption(), "CTR");
    EXPECT_EQ(box.Label2.caption(), "0.1.2");
    EXPECT_EQ(box.Label5.caption(), "EXE");
    EXPECT_EQ(box.Label6.caption(), "0.1.2");
    // The bitmap is 216 by 162 while ProgramIcon is 173 by 130. Centring therefore clips 43 pixels
    // of width and 32 of height, split between the two sides.
    EXPECT_EQ(box.ProgramIcon.picture().width(), 216);
    EXPECT_EQ(box.ProgramIcon.picture().height(), 162);
    EXPECT_EQ(box.ProgramIcon.hint(), "Nyan !?");
    EXPECT_TRUE(box.ProgramIcon.show_hint());
  });
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(backend_->message_boxes().empty());
}

// No settings are written, so ExeVersion stays empty and FormCreate copies "" into Label6.
TEST_F(AboutTest, RunnerThatNeverRanLeavesTheExeLineEmpty) {
  Start();
  ShowAbout([&](TAboutBox& box) { EXPECT_EQ(box.Label6.caption(), ""); });
}

TEST_F(AboutTest, DoubleClickOnTheCatRaisesTheMaximumWhichSurvivesARestart) {
  // With the archiver library in a library folder, LZHCB can be ticked; ticking it makes LzhCount
  // 1.
  MakeFile("System/UNLHA32.DLL");
  MakeFile("Windows/WIN.INI");
  Start();
  Act([&] { main_->LZHCB.PerformClick(); });
  ShowAbout([&](TAboutBox& box) {
    box.ProgramIcon.PerformDblClick();
    EXPECT_EQ(box.ProgramIcon.hint(), "You can save 99 LZH files  Nyaaaaa!");
    // A second double click sets the same maximum again, so the maximum and the hint stay as they
    // were.
    box.ProgramIcon.PerformDblClick();
    EXPECT_EQ(box.ProgramIcon.hint(), "You can save 99 LZH files  Nyaaaaa!");
  });
  EXPECT_EQ(main_->FNS.max(), 99);
  // The position stays at 1, because raising the maximum from 7 to 99 leaves a position of 1
  // inside the range.
  EXPECT_EQ(main_->FNS.position(), 1);
  EXPECT_EQ(main_->LzhCount, 1);
  // A step of 200 overshoots and is held at the maximum of 99, which FNSChange then stores and
  // shows in FNX.
  Act([&] { main_->FNS.PerformStep(200); });
  EXPECT_EQ(main_->LzhCount, 99);
  EXPECT_EQ(main_->FNX.caption(), "99");

  ASSERT_TRUE(CloseWindow());
  // Closing saves the maximum under Option/MAX, and the next start reads it back, keeping both 99
  // and the count.
  EXPECT_EQ(Settings().ReadInteger("Option", "MAX", 0), 99);
  Start();
  EXPECT_EQ(main_->FNS.max(), 99);
  EXPECT_EQ(main_->LzhCount, 99);
}

TEST_F(AboutTest, StoredMaximumAboveNinetyNineMovesTheCountDown) {
  // Stored MAX=120 and LZH=110: lowering the maximum to 99 pulls position 110 down to 99, and the
  // change handler stores that.
  WriteStoredList({MakeFile("data/a.txt")}, MakeFolder("backup"), "[Option]\nMAX=120\nLZH=110\n");
  Start();
  ASSERT_EQ(main_->LzhCount, 110);
  ShowAbout([&](TAboutBox& box) { box.ProgramIcon.PerformDblClick(); });
  EXPECT_EQ(main_->FNS.position(), 99);
  EXPECT_EQ(main_->LzhCount, 99);
  EXPECT_EQ(main_->FNX.caption(), "99");
}

TEST_F(AboutTest, AboutBoxStaysEnglishAfterALanguageSwitch) {
  Start();
  // K3 switches the interface language, but TAboutBox sets its captions only in its constructor.
  Act([&] { main_->K3.PerformClick(); });
  ShowAbout([&](TAboutBox& box) {
    EXPECT_EQ(box.caption(), "Version Information");
    EXPECT_EQ(box.ProductName.caption(), "Product Name");
    EXPECT_EQ(box.OKButton.caption(), "Ok");
  });
}

TEST_F(AboutTest, ContentsOpensTheHelpFileBesideTheProgram) {
  Start();
  // About1 passes program folder + "Tarvo.hlp" to show_help, and the recorder keeps each call.
  Act([&] { main_->About1.PerformClick(); });
  EXPECT_EQ(helps_shown_, std::vector<std::string>{prog_ + "Tarvo.hlp"});
  EXPECT_EQ(app_->help_file(), prog_ + "Tarvo.hlp");
  EXPECT_TRUE(backend_->message_boxes().empty());
  // Closing tells the help viewer this program is done with that file.
  MakeFile("Windows/WIN.INI");
  ASSERT_TRUE(CloseWindow());
  // Closing the window calls quit_help with the same file that About1 opened.
  EXPECT_EQ(helps_quit_, std::vector<std::string>{prog_ + "Tarvo.hlp"});
}

TEST_F(AboutTest, HelpThatCannotOpenIsToldWhereItLies) {
  // The show_help recorder then reports failure, so a message box takes the viewer's place.
  help_opens_ = false;  // no help file and no browser
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    // A stored Japanese=1 is what selects the English text here, and no settings give the Japanese
    // one.
    WriteSettings(english ? "[Option]\nJapanese=1\n" : "");
    Start();
    Act([&] { main_->About1.PerformClick(); });
    ASSERT_EQ(backend_->message_boxes().size(), 1u);
    const auto& box = backend_->message_boxes()[0];
    // The message names Tarvo.html in the program folder, not the Tarvo.hlp that show_help was
    // given.
    EXPECT_EQ(box.text, (english ? "The help could not be opened. The help file is here:\n"
                                 : "ﾍﾙﾌﾟを開けませんでした。ﾍﾙﾌﾟﾌｧｲﾙはここにあります:\n") +
                            prog_ + "Tarvo.html");
    EXPECT_EQ(box.caption, "TARVO Control");
  }
}

// Needs no window: the built help document must lie in the binary folder and mention TarvoCTR.
TEST(HelpDocument, LiesInTheProgramFolder) {
  const std::string document = tarvo::testing::BinDir() + platform::kPathSeparator + "Tarvo.html";
  EXPECT_NE(tarvo::testing::ReadFile(document).find("TarvoCTR"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::control
