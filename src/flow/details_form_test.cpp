#include "flow/details_form.h"

#include <gtest/gtest.h>

#include "art/art.h"
#include "flow_fixture.h"
#include "screen/screen_images.h"

namespace {

using host::headless::ScriptExhausted;

class DetailsFormTest : public FlowFixture {
 protected:
  DetailsFormTest() { ShowImage(art::DetailsImage); }

  // Everything up to the hardware menus: alias to affiliations.
  void typeTextFields() {
    host_.type("Nightjar\r").type("Pat Example\r").type("5550100199\r").type("5550100123\r");
    host_.type("Springfield, ST\r");
    host_.type("Kestrel\r\r");            // personal: line 2 empty, line 3 not asked
    host_.type("Dusty Attic\rLoft\r\r");  // board: all three asked, the third empty
    host_.type("\r");                     // affiliations: line 1 empty
  }
};

TEST_F(DetailsFormTest, FillsEveryFieldChainingTheListsAndSharingTheMenuChoice) {
  Applicant.UserRefs[2] = "from before";
  Applicant.Affiliations[1] = "also from before";
  typeTextFields();
  down(5);
  host_.enter();                            // modem: 28.8k, item 6
  host_.enter();                            // computer: opens on item 6, 80486dx
  host_.extended(pc::scan::kUp).enter();    // graphics: opens on 6, Up to SVGA
  host_.extended(pc::scan::kDown).enter();  // sound: opens on 5, Down to GUS
  FillDetailsForm();
  EXPECT_EQ(host_.keysLeft(), 0u);

  EXPECT_EQ(Applicant.Alias, "Nightjar");
  EXPECT_EQ(Applicant.RealName, "Pat Example");
  EXPECT_EQ(Applicant.VoiceNumber, "555-010-0199");
  EXPECT_EQ(Applicant.DataNumber, "555-010-0123");
  EXPECT_EQ(Applicant.Location, "Springfield, ST");
  EXPECT_EQ(Applicant.UserRefs[0], "Kestrel");
  EXPECT_EQ(Applicant.UserRefs[1], "");
  EXPECT_EQ(Applicant.UserRefs[2], "from before");  // not asked
  EXPECT_EQ(Applicant.BoardRefs[0], "Dusty Attic");
  EXPECT_EQ(Applicant.BoardRefs[1], "Loft");
  EXPECT_EQ(Applicant.BoardRefs[2], "");
  EXPECT_EQ(Applicant.Affiliations[0], "");
  EXPECT_EQ(Applicant.Affiliations[1], "also from before");
  EXPECT_EQ(Applicant.ModemSpeed, "28.8k");
  EXPECT_EQ(Applicant.ComputerType, "80486dx");
  EXPECT_EQ(Applicant.GraphicsCard, "SVGA");
  EXPECT_EQ(Applicant.SoundCard, "GUS");

  // The last prompt covers the ones before it; the sound menu stays with GUS lit.
  EXPECT_EQ(row(6, 40, 75), "Please choose your sound card..     ");
  EXPECT_EQ(row(4, 40, 61), "Hardware Configuration");
  EXPECT_EQ(attr(40, 4), 0x0F);
  EXPECT_EQ(row(12, 48, 66), "    PC Speaker     ");
  EXPECT_EQ(attr(48, 12), 0x07);
  EXPECT_EQ(row(17, 48, 66), "       GUS         ");
  EXPECT_EQ(attr(48, 17), 0x4F);
  EXPECT_EQ(row(2, 40, 75), std::string(36, ' '));  // the alias is wiped
  EXPECT_FALSE(screen().cursorHidden());
  EXPECT_FALSE(screen().cursorTall());
}

// Every field is named as the form comes to it, a chained line with its
// number, and the menus after them with their items.
TEST_F(DetailsFormTest, EachFieldAndMenuIsNamedAsTheFocusComesToIt) {
  typeTextFields();
  host_.enter().enter().enter().enter();
  FillDetailsForm();
  EXPECT_EQ(host_.focusLog(), (std::vector<std::string>{
                                  "Alias: type up to 29 characters",
                                  "Real Name: type up to 25 characters",
                                  "Voice Number: type the ten digits of the number",
                                  "Data Number: type the ten digits of the number",
                                  "Location: type up to 26 characters",
                                  "Personal reference 1: type up to 33 characters",
                                  "Personal reference 2: type up to 33 characters",
                                  "Board reference 1: type up to 33 characters",
                                  "Board reference 2: type up to 33 characters",
                                  "Board reference 3: type up to 33 characters",
                                  "Affiliation 1: type up to 33 characters",
                                  "Modem speed, 1 of 6: 2400",
                                  "Computer type, 1 of 6: 8088",
                                  "Graphics card, 1 of 6: Monochrome",
                                  "Sound card, 1 of 6: PC Speaker",
                              }));
}

TEST_F(DetailsFormTest, FieldsSitAfterTheirLabelsAndTheNumberIsWrittenAgainWhole) {
  host_.type("Nightjar\r").type("Pat\r").type("5550100199\r");
  EXPECT_THROW(FillDetailsForm(), ScriptExhausted);  // waiting in the data number
  EXPECT_EQ(row(2, 40, 75), "Alias: Nightjar                     ");
  EXPECT_EQ(attr(47, 2), 0x0F);
  EXPECT_EQ(row(3, 40, 75), "Real Name: Pat                      ");
  EXPECT_EQ(row(4, 54, 65), "555-010-0199");
  for (int c = 54; c <= 65; ++c) EXPECT_EQ(attr(c, 4), 0x0F) << "column " << c;
  EXPECT_EQ(row(5, 53, 64), "XXX XXX XXXX");
}

// Esc gives the field back empty: the screen must say so too, or it would
// show an alias the file does not hold.
TEST_F(DetailsFormTest, EscShowsTheEmptiedFieldAndTheFormGoesOn) {
  host_.type("Nightjar\x1b").type("Pat\x1b");
  EXPECT_THROW(FillDetailsForm(), ScriptExhausted);  // waiting in the voice number
  EXPECT_EQ(Applicant.Alias, "");
  EXPECT_EQ(Applicant.RealName, "");
  EXPECT_EQ(row(2, 40, 75), "Alias:                              ");
  EXPECT_EQ(row(3, 40, 75), "Real Name:                          ");
  EXPECT_EQ(screen().cursorColumn, 54);
  EXPECT_EQ(screen().cursorRow, 4);
}

TEST_F(DetailsFormTest, AModemOf28kOpensTheComputerMenuOn80486dx) {
  typeTextFields();
  down(5);
  host_.enter();
  EXPECT_THROW(FillDetailsForm(), ScriptExhausted);  // waiting in the computer menu
  EXPECT_EQ(Applicant.ModemSpeed, "28.8k");
  EXPECT_EQ(row(6, 40, 74), "Please choose your computer type.. ");
  EXPECT_EQ(row(17, 48, 66), "     80486dx       ");
  EXPECT_EQ(attr(48, 17), 0x4F);
  EXPECT_EQ(attr(48, 16), 0x07);
  EXPECT_TRUE(screen().cursorHidden());
}

TEST_F(DetailsFormTest, WipeBlanksThePanelFromTheTopOneCellAMillisecond) {
  for (int r = 2; r <= 22; ++r)
    ScreenWriter::WriteAt(39, static_cast<std::uint8_t>(r), 0x4C, std::string(38, '#'));
  Console::SetForeground(12);
  const std::uint64_t start = host_.now();
  WipeHardwarePanel();
  EXPECT_EQ(host_.now() - start, 756u);
  // Half-way: the upper rows are blank, the lower ones not yet.
  const pc::Frame* middle = nullptr;
  for (const auto& logged : host_.frames()) {
    if (logged.at == start + 36 * 10 - 1) middle = &logged.frame;
  }
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(host::headless::rowText(*middle, 11, 40, 75), std::string(36, ' '));
  EXPECT_EQ(host::headless::rowText(*middle, 12, 40, 75), std::string(36, '#'));

  for (int r = 2; r <= 22; ++r) {
    EXPECT_EQ(ch(39, r), '#');
    EXPECT_EQ(ch(76, r), '#');
    if (r != 4) {
      EXPECT_EQ(row(r, 40, 75), std::string(36, ' ')) << "row " << r;
    }
  }
  EXPECT_EQ(row(4, 40, 75), "Hardware Configuration              ");
  EXPECT_EQ(attr(40, 4), 0x0F);
  EXPECT_EQ(attr(75, 22), 0x0C);  // the foreground stays, the background goes black
}

TEST_F(DetailsFormTest, ReducedMotionWipesThePanelAtOnce) {
  Console::SetReducedMotion(true);
  for (int r = 2; r <= 22; ++r)
    ScreenWriter::WriteAt(39, static_cast<std::uint8_t>(r), 0x4C, std::string(38, '#'));
  WipeHardwarePanel();
  EXPECT_EQ(host_.now(), 0u);
  EXPECT_TRUE(host_.frames().empty());
  EXPECT_EQ(row(2, 39, 76), "#" + std::string(36, ' ') + "#");
  EXPECT_EQ(row(22, 39, 76), "#" + std::string(36, ' ') + "#");
  EXPECT_EQ(row(4, 40, 61), "Hardware Configuration");
}

}  // namespace
