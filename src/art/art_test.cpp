#include "art/art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Image = pc::ScreenImage;

constexpr std::uint8_t kBlank = 0x0F;

std::uint8_t Ch(const Image& image, int col, int row) { return image[((row - 1) * 80 + col - 1) * 2]; }
std::uint8_t Attr(const Image& image, int col, int row) { return image[((row - 1) * 80 + col - 1) * 2 + 1]; }

struct NamedImage {
  const char* name;
  const Image* image;
  const char* file;
};
const NamedImage kImages[] = {{"title", &art::TitleImage, "title.bin"},
                              {"role menu", &art::RoleMenuImage, "role_menu.bin"},
                              {"details", &art::DetailsImage, "details.bin"},
                              {"closing", &art::ClosingImage, "closing.bin"},
                              {"notes", &art::NotesImage, "notes.bin"}};

// A fixed text: its characters from column `col` on, each in `attr`.
struct Text {
  const Image* image;
  int row, col;
  std::string text;
  std::uint8_t attr;
};

// A span the program writes into later, so it has to be blank (space in 0Fh).
struct Blank {
  const Image* image;
  int row0, row1, col0, col1;
};

void ExpectText(const Text& t) {
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    const int col = t.col + static_cast<int>(i);
    EXPECT_EQ(Ch(*t.image, col, t.row), static_cast<std::uint8_t>(t.text[i]))
        << "row " << t.row << " col " << col;
    EXPECT_EQ(Attr(*t.image, col, t.row), t.attr) << "row " << t.row << " col " << col;
  }
}

void ExpectBlank(const Blank& b) {
  for (int r = b.row0; r <= b.row1; ++r)
    for (int c = b.col0; c <= b.col1; ++c) {
      EXPECT_EQ(Ch(*b.image, c, r), ' ') << "row " << r << " col " << c;
      EXPECT_EQ(Attr(*b.image, c, r), kBlank) << "row " << r << " col " << c;
    }
}

// Label rows of the details form: the text in grey, a trailing colon in dark grey
// unless `plain`, and the rest of the row inside the frame blank.
struct DetailsLabel {
  int row;
  std::string text;
  bool plain = false;
};
const std::vector<DetailsLabel> kDetailsLabels = {{2, "Alias:"},
                                                  {3, "Real Name:"},
                                                  {4, "Voice Number:"},
                                                  {5, "Data Number:"},
                                                  {6, "Location:"},
                                                  {8, "Personal References", true},
                                                  {9, "1:"},
                                                  {10, "2:"},
                                                  {11, "3:"},
                                                  {13, "Board References ( With Area Codes)", true},
                                                  {14, "1:"},
                                                  {15, "2:"},
                                                  {16, "3:"},
                                                  {18, "Affiliations:"},
                                                  {19, "1:"},
                                                  {20, "2:"},
                                                  {21, "3:"}};

// The role menu's labels on rows 8-15, from their first letter.
struct MenuLabel {
  int col;
  std::string text;
};
const MenuLabel kMenuLabels[] = {{12, "ANSi Artist"},       {11, "VGA/RIP Artist"}, {13, "Programmer"},
                                 {14, "Musician"},          {15, "Writer"},         {15, "Courier"},
                                 {10, "Distribution Site"}, {11, "Exit Generator"}};

TEST(ArtTest, FixedTextsStandWhereAndHowTheProgramExpects) {
  const Image& role = art::RoleMenuImage;
  const Image& closing = art::ClosingImage;
  std::vector<Text> texts = {
      {&role, 6, 11, "Apply to us as", 0x70},
      {&role, 6, 25, ":", 0x78},
      {&closing, 14, 47, "JIX Application Generator v2.0", 0x0F},
      {&closing, 16, 50, "Programmer: ", 0x07},
      {&closing, 16, 62, "Vorlen", 0x0F},
      {&closing, 17, 52, "Advisory: ", 0x07},
      {&closing, 18, 51, "ANSi Work: ", 0x07},
      {&closing, 18, 62, "Orbanek", 0x0F},
      {&closing, 18, 1, "Greets:", 0x0F},
  };
  // menu labels, black on grey up to column 31
  for (int i = 0; i < 8; ++i) {
    const auto& [col, text] = kMenuLabels[i];
    texts.push_back({&role, 8 + i, col, text + std::string(31 - col + 1 - text.size(), ' '), 0x70});
  }
  for (int r = 12; r <= 15; ++r)
    texts.push_back({&art::NotesImage, r, 21, std::to_string(r - 11) + ":", 0x0F});
  for (const auto& l : kDetailsLabels) {
    const bool colon = !l.plain && l.text.back() == ':';
    texts.push_back(
        {&art::DetailsImage, l.row, 40, colon ? l.text.substr(0, l.text.size() - 1) : l.text, 0x07});
    if (colon) texts.push_back({&art::DetailsImage, l.row, 39 + static_cast<int>(l.text.size()), ":", 0x08});
  }
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    ExpectText(t);
  }
}

TEST(ArtTest, AreasTheProgramWritesIntoAreBlank) {
  std::vector<Blank> blanks = {
      {&art::TitleImage, 1, 3, 1, 80},
      {&art::TitleImage, 15, 25, 1, 80},
      {&art::ClosingImage, 13, 13, 1, 37},  // below the logo
      {&art::ClosingImage, 22, 25, 1, 80},
      {&art::NotesImage, 12, 15, 20, 20},
      {&art::NotesImage, 12, 15, 23, 61},
      {&art::DetailsImage, 2, 22, 39, 39},  // inside the frame's left side
  };
  std::set<int> label_rows;
  for (const auto& l : kDetailsLabels) {
    label_rows.insert(l.row);
    blanks.push_back({&art::DetailsImage, l.row, l.row, 40 + static_cast<int>(l.text.size()), 76});
  }
  for (int r = 2; r <= 22; ++r)
    if (!label_rows.count(r)) blanks.push_back({&art::DetailsImage, r, r, 40, 76});
  for (const auto& b : blanks) ExpectBlank(b);
}

// The closing logo fills rows 1-12 of columns 1-37 in magenta shades; row 13
// is blank there (checked with the blank areas).
TEST(ArtTest, ClosingLogoReachesFromRowOneToRowTwelve) {
  const Image& img = art::ClosingImage;
  int logoCells = 0, magenta = 0;
  for (int r = 1; r <= 12; ++r)
    for (int c = 1; c <= 37; ++c) {
      if (Ch(img, c, r) == ' ') continue;
      const int fg = Attr(img, c, r) & 0x0F, bg = Attr(img, c, r) >> 4;
      ++logoCells;
      magenta += fg == 0x5 || fg == 0xD || bg == 0x5;
    }
  EXPECT_GT(magenta * 10, logoCells * 8);
  for (int r : {1, 12}) {
    int used = 0;
    for (int c = 1; c <= 37; ++c) used += Ch(img, c, r) != ' ';
    EXPECT_GT(used, 0) << "row " << r;
  }
}

TEST(ArtTest, ClosingCreditsEndInColumnSixtyOneAndGreetsAreHandleDashMessage) {
  const Image& img = art::ClosingImage;
  for (int r = 16; r <= 18; ++r) {
    EXPECT_EQ(Ch(img, 60, r), ':') << "row " << r;
    EXPECT_EQ(Ch(img, 61, r), ' ') << "row " << r;
    EXPECT_NE(Ch(img, 62, r), ' ') << "row " << r;
    EXPECT_EQ(Attr(img, 62, r), 0x0F) << "row " << r;
  }
  EXPECT_NE(Ch(img, 47, 12), ' ');  // the group's full name
  EXPECT_EQ(Attr(img, 47, 12), 0x07);
  for (int r = 19; r <= 21; ++r) {
    SCOPED_TRACE("greeting row " + std::to_string(r));
    int c = 9;
    ASSERT_NE(Ch(img, c, r), ' ');
    for (; Ch(img, c, r) != ' '; ++c) EXPECT_EQ(Attr(img, c, r), 0x07);  // the handle
    EXPECT_EQ(Ch(img, c + 1, r), '-');
    EXPECT_EQ(Attr(img, c + 1, r), 0x08);
    EXPECT_EQ(Attr(img, c, r) & 0xF0, 0);
    EXPECT_EQ(Attr(img, c + 2, r) & 0xF0, 0);
    EXPECT_EQ(Ch(img, c + 2, r), ' ');
    ASSERT_NE(Ch(img, c + 3, r), ' ');
    for (c += 3; c <= 80 && Ch(img, c, r) != ' '; ++c)
      EXPECT_EQ(Attr(img, c, r), 0x0F);  // the message's first word
  }
}

TEST(ArtTest, PanelsAndFramesKeepTheirColours) {
  // The role panel: grey background all over; where the menu and the questionnaires
  // draw (columns 8-30, rows 7-17) nothing but grey spaces and the menu's labels.
  const Image& role = art::RoleMenuImage;
  for (int r = 3; r <= 18; ++r)
    for (int c = 1; c <= 35; ++c) {
      const std::uint8_t a = Attr(role, c, r);
      EXPECT_TRUE(a == 0x70 || a == 0x77 || a == 0x78 || a == 0x7F) << "row " << r << " col " << c;
      if (c < 8 || c > 30 || r < 7 || r > 17) continue;
      EXPECT_TRUE(a == 0x70 || a == 0x77) << "row " << r << " col " << c;
      const bool label = r >= 8 && r <= 15 && c >= kMenuLabels[r - 8].col &&
                         c < kMenuLabels[r - 8].col + static_cast<int>(kMenuLabels[r - 8].text.size());
      if (!label) {
        EXPECT_EQ(Ch(role, c, r), ' ') << "row " << r << " col " << c;
      }
    }
  // The details frame: red-shaded border cells, mostly light red on red.
  int border = 0, red = 0;
  auto count = [&](int c, int r) {
    ++border;
    red += Attr(art::DetailsImage, c, r) == 0x4C;
    EXPECT_NE(Ch(art::DetailsImage, c, r), ' ') << "row " << r << " col " << c;
  };
  for (int c = 38; c <= 77; ++c) count(c, 1), count(c, 23);
  for (int r = 2; r <= 22; ++r) count(38, r), count(77, r);
  EXPECT_GT(red * 10, border * 8);
  // The title's letters: every shade character of the logo is light blue on blue.
  for (int r = 4; r <= 14; ++r)
    for (int c = 1; c <= 80; ++c)
      if (Ch(art::TitleImage, c, r) >= 0xB0 && Ch(art::TitleImage, c, r) <= 0xB2) {
        EXPECT_EQ(Attr(art::TitleImage, c, r), 0x19) << "row " << r << " col " << c;
      }
}

TEST(ArtTest, NoCellBlinksAndEveryFileCarriesItsSauceRecord) {
  for (const auto& [name, image, file] : kImages) {
    SCOPED_TRACE(name);
    for (std::size_t i = 1; i < image->size(); i += 2) ASSERT_EQ((*image)[i] & 0x80, 0) << "cell " << i / 2;
    std::ifstream in(std::string(JIXGEN_SOURCE_DIR) + "/src/art/" + file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 4000u + 1 + 128);
    EXPECT_TRUE(std::equal(image->begin(), image->end(), bytes.begin()));
    EXPECT_EQ(bytes[4000], 0x1A);
    const std::uint8_t* sauce = bytes.data() + 4001;
    EXPECT_EQ(std::string(sauce, sauce + 7), "SAUCE00");
    EXPECT_EQ(sauce[90] | sauce[91] << 8 | sauce[92] << 16 | sauce[93] << 24, 4000);  // FileSize
    EXPECT_EQ(sauce[94], 5);                                                          // BinaryText
    EXPECT_EQ(sauce[95], 40);                                                         // 80 columns / 2
    EXPECT_EQ(sauce[105], 0);                                                         // no iCE colours
    EXPECT_EQ(std::string(sauce + 106, sauce + 113), "IBM VGA");
  }
}

TEST(ArtTest, HeaderLogoUsesOnlyBlockCharactersAndIsCentred) {
  const std::set<char> allowed = {' ', '\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDD', '\xDE', '\xDF'};
  std::size_t left = 78, right = 78;
  for (int n = 1; n <= art::kHeaderLogoLines; ++n) {
    const std::string_view line = art::HeaderLogoLine(n);
    ASSERT_EQ(line.size(), 78u);
    for (char c : line) {
      EXPECT_TRUE(allowed.count(c)) << "line " << n;
      if (n == 1) {
        EXPECT_TRUE(c == ' ' || c == '\xDC') << "line 1";
      }
      if (n == 11) {
        EXPECT_TRUE(c == ' ' || c == '\xDF') << "line 11";
      }
    }
    if (line.find_first_not_of(' ') != std::string_view::npos) {
      left = std::min(left, line.find_first_not_of(' '));
      right = std::min(right, 77 - line.find_last_not_of(' '));
    }
  }
  EXPECT_LE(left > right ? left - right : right - left, 1u);
  EXPECT_LT(left, 10u);  // the letters are large: they span most of the width
}

}  // namespace
