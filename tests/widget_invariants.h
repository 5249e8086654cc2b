// What must hold for any key stream through the input widgets, shared by the
// fuzz targets and the random-key replay test. Each Run* function calls its
// widget again and again on randomly placed fields until the key script is
// used up, checking the screen and the caller's variables before every key
// the widget reads and after every return; a broken rule throws Broken.
//
// Header only, for test and fuzz builds: it needs the headless host, which
// the widgets themselves never link.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "pc/key_codes.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/program_state.h"
#include "screen/screen_writer.h"
#include "widgets/bar_menu.h"
#include "widgets/check_list.h"
#include "widgets/line_editor.h"
#include "widgets/phone_entry.h"

namespace widget_invariants {

class Broken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A headless host that runs a check each time the program waits for a key.
class CheckingHost : public host::headless::HeadlessHost {
 public:
  std::function<void()> beforeKey;
  pc::Key waitKey() override {
    if (beforeKey) beforeKey();
    return HeadlessHost::waitKey();
  }
};

using Screen = pc::ScreenImage;

// A machine on a checking host, started as the program starts.
struct Bench {
  CheckingHost host;
  pc::Machine machine{host};
  pc::MachineScope scope{machine};
  Bench() {
    host.setFrameLogLimit(0);
    ProgramState::ResetAll();
    Console::SetPace(0);
    Console::Init();
    ScreenWriter::Init();
  }
  Screen cells() const {
    Screen out{};
    machine.copyOut(pc::kColourSegment, out.data(), out.size());
    return out;
  }
  // Random bytes everywhere, so that a stray write almost surely shows.
  Screen scramble(std::mt19937& rng) {
    Screen out{};
    for (std::size_t i = 0; i < out.size(); i += 4) {
      std::uint32_t bits = static_cast<std::uint32_t>(rng());
      std::memcpy(out.data() + i, &bits, 4);
    }
    machine.copyIn(pc::kColourSegment, out.data(), out.size());
    return out;
  }
};

inline std::string Where(const Bench& bench, const std::string& what) {
  return what + "\n" + host::headless::screenDump(bench.machine.snapshot());
}

inline void Require(bool ok, const Bench& bench, const std::string& what) {
  if (!ok) throw Broken(Where(bench, what));
}

inline void Put(Screen& screen, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(column, row));
  screen[offset] = ch;
  screen[offset + 1] = attr;
}

inline void RequireScreen(const Bench& bench, const Screen& expected, const std::string& what) {
  Screen now = bench.cells();
  if (std::memcmp(now.data(), expected.data(), now.size()) == 0) return;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != expected[i]) {
      int cell = static_cast<int>(i / 2);
      throw Broken(Where(bench, what + ": cell (" + std::to_string(cell % 80 + 1) + "," +
                                    std::to_string(cell / 80 + 1) + ") " +
                                    (i % 2 ? "attribute " : "character ") + std::to_string(now[i]) +
                                    ", expected " + std::to_string(expected[i])));
    }
  }
}

// The attribute Console::SetForeground and SetBackground compose.
inline std::uint8_t ConsoleAttr(std::uint8_t foreground, std::uint8_t background) {
  std::uint8_t attr = static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4));
  return foreground >= 16 ? static_cast<std::uint8_t>(attr | 0x80) : attr;
}

inline int Pick(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// Fuzz input as keys: a 0 byte and the byte after it are one extended key.
inline std::vector<pc::Key> KeysFromBytes(const std::uint8_t* data, std::size_t size) {
  std::vector<pc::Key> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.push_back(pc::Extended(data[++i]));
    } else {
      keys.push_back(pc::Char(data[i]));
    }
  }
  return keys;
}

// Half the keys from the widget's own table, the rest printable or any code.
inline std::vector<pc::Key> RandomKeys(std::mt19937& rng, std::size_t count,
                                       const std::vector<pc::Key>& favourites) {
  std::vector<pc::Key> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    int kind = Pick(rng, 0, 9);
    if (kind < 5) {
      keys.push_back(
          favourites[static_cast<std::size_t>(Pick(rng, 0, static_cast<int>(favourites.size()) - 1))]);
    } else if (kind < 8) {
      keys.push_back(pc::Char(static_cast<std::uint8_t>(Pick(rng, 0x20, 0x7E))));
    } else if (kind < 9) {
      keys.push_back(pc::Char(static_cast<std::uint8_t>(Pick(rng, 1, 255))));
    } else {
      keys.push_back(pc::Extended(static_cast<std::uint8_t>(Pick(rng, 0, 255))));
    }
  }
  return keys;
}

inline void Script(Bench& bench, const std::vector<pc::Key>& keys, const std::vector<pc::Key>& finish) {
  for (const pc::Key& k : keys) bench.host.key(k);
  for (const pc::Key& k : finish) bench.host.key(k);
}

// --- line editor ---

inline const std::vector<pc::Key>& LineEditorKeys() {
  using namespace pc::scan;
  static const std::vector<pc::Key> keys = {
      pc::Extended(kHome),  pc::Extended(kEnd),      pc::Extended(kLeft),
      pc::Extended(kRight), pc::Extended(kCtrlLeft), pc::Extended(kCtrlRight),
      pc::Extended(kDel),   pc::Extended(kIns),      pc::Extended(kUp),
      pc::Extended(kDown),  pc::Char(0x08),          pc::Char(0x05),
      pc::Char(0x17),       pc::Char(0xFF),          pc::Char(0x7F),
      pc::Char(' '),        pc::Char(' '),           pc::Char('a'),
      pc::Char('b'),        pc::Char(0x0D),
  };
  return keys;
}
inline std::vector<pc::Key> LineEditorFinish() { return {pc::Char(0x0D)}; }

inline pc::CountedString<> TrimmedRight(pc::CountedString<> text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  text.resize(length);
  return text;
}

// An exit key the editor may hand back: a control character that ends the
// edit, PgUp, PgDn and F10 as their letters, or an extended key that ends it.
inline bool EndingKey(const KeyString& key, std::uint8_t upDownEnds) {
  using namespace pc::scan;
  if (key.size() == 1) {
    std::uint8_t c = key[0];
    if (c == 'I' || c == 'Q' || c == 'D') return true;
    return c >= 0x01 && c <= 0x1F && c != 0x08 && c != 0x05 && c != 0x17;
  }
  if (key.size() != 2 || key[0] != 0) return false;
  switch (key[1]) {
    case kHome:
    case kEnd:
    case kLeft:
    case kRight:
    case kCtrlLeft:
    case kCtrlRight:
    case kDel:
    case kIns:
    case kPgUp:
    case kPgDn:
    case kF10:
      return false;
    case kUp:
    case kDown:
      return upDownEnds != 0;
    default:
      return true;
  }
}

inline void RunLineEditors(Bench& bench, std::mt19937& rng) {
  while (bench.host.keysLeft() > 0) {
    int column = Pick(rng, 1, 80);
    int start = column > 78 ? 78 : column;
    auto width = static_cast<std::uint8_t>(Pick(rng, 1, 81 - start));
    auto row = static_cast<std::uint8_t>(Pick(rng, 1, 25));
    auto upDownEnds = static_cast<std::uint8_t>(Pick(rng, 0, 1));
    pc::CountedString<> text;
    int length = Pick(rng, 0, width);
    for (int i = 0; i < length; ++i)
      text.push_back(static_cast<std::uint8_t>(Pick(rng, 0, 3) ? Pick(rng, 0x20, 0xFE) : ' '));
    const pc::CountedString<> onEntry = text;
    Screen before = bench.scramble(rng);
    std::uint8_t textAttr = Console::TextAttr();
    std::uint8_t caret = 0xAA;
    KeyString exitKey;

    auto fieldShown = [&] {
      Screen expected = before;
      for (int p = 1; p <= width; ++p)
        Put(expected, start + p - 1, row, text.at1(static_cast<std::size_t>(p)), 0x0F);
      return expected;
    };
    auto cursorAsInsertModeSays = [&] {
      std::uint8_t top = InsertMode == 1 ? 3 : 6;
      Require(bench.machine.cursorStart() == top && bench.machine.cursorEnd() == 7, bench,
              "cursor shape does not match InsertMode " + std::to_string(InsertMode));
    };
    bench.host.beforeKey = [&] {
      Require(
          text.size() == width, bench,
          "text length " + std::to_string(text.size()) + " during an edit of width " + std::to_string(width));
      Require(caret >= start && caret <= start + width - 1, bench,
              "caret column " + std::to_string(caret) + " outside the field");
      Require(bench.machine.cursorColumn() == caret && bench.machine.cursorRow() == row, bench,
              "cursor not on the caret");
      cursorAsInsertModeSays();
      RequireScreen(bench, fieldShown(), "field drawn wrongly or a cell outside it written");
    };
    Console::MoveCursor(column, row);
    LineEditor(text, caret, static_cast<std::uint8_t>(column), row, width, exitKey, upDownEnds);
    bench.host.beforeKey = nullptr;

    Require(text.size() <= width, bench, "returned text longer than the field");
    Require(text.empty() || text[text.size() - 1] != ' ', bench, "returned text has a trailing blank");
    Require(EndingKey(exitKey, upDownEnds), bench, "exit key that does not end the edit");
    if (exitKey == "\x1B")
      Require(text == TrimmedRight(onEntry), bench, "Esc did not restore the text on entry");
    Require(caret >= start && caret <= start + width - 1, bench, "caret column outside the field on return");
    Require(Console::TextAttr() == textAttr, bench, "the editor changed TextAttr");
    cursorAsInsertModeSays();
    // The field may show blanks beyond the returned text; nothing else moved.
    Screen now = bench.cells();
    for (int p = 1; p <= width; ++p) {
      std::size_t offset = static_cast<std::size_t>(pc::Frame::offset(start + p - 1, row));
      Put(before, start + p - 1, row, now[offset], 0x0F);
      std::uint8_t shownTrimmed =
          p <= static_cast<int>(text.size()) ? text.at1(static_cast<std::size_t>(p)) : ' ';
      if (exitKey != "\x1B")
        Require(now[offset] == shownTrimmed, bench, "returned text differs from the field");
    }
    RequireScreen(bench, before, "a cell outside the field written");
  }
}

// --- bar menu ---

inline const std::vector<pc::Key>& BarMenuKeys() {
  using namespace pc::scan;
  static const std::vector<pc::Key> keys = {
      pc::Extended(kUp),  pc::Extended(kDown), pc::Extended(kLeft), pc::Extended(kRight), pc::Extended(kHome),
      pc::Extended(kEnd), pc::Extended(kF1),   pc::Char('H'),       pc::Char('K'),        pc::Char('M'),
      pc::Char('P'),      pc::Char('h'),       pc::Char('p'),       pc::Char(0x0D),
  };
  return keys;
}
inline std::vector<pc::Key> BarMenuFinish() { return {pc::Char(0x0D)}; }

inline void RunBarMenus(Bench& bench, std::mt19937& rng) {
  while (bench.host.keysLeft() > 0) {
    auto menu = static_cast<std::int16_t>(Pick(rng, 1, 5));
    int count = menu == 1 ? 8 : 6;
    int width = menu == 1 ? 21 : 19;
    auto column = static_cast<std::uint8_t>(Pick(rng, 1, 80 - width));
    auto row = static_cast<std::int16_t>(Pick(rng, 0, 24 - count));
    std::uint8_t colours[4];
    do {
      for (auto& c : colours) c = static_cast<std::uint8_t>(Pick(rng, 0, 31));
    } while (ConsoleAttr(colours[0], colours[1]) == ConsoleAttr(colours[2], colours[3]));
    const std::uint8_t normal = ConsoleAttr(colours[0], colours[1]);
    const std::uint8_t highlight = ConsoleAttr(colours[2], colours[3]);
    auto choice = static_cast<std::int16_t>(Pick(rng, 1, count));
    Screen before = bench.scramble(rng);

    // The bar is on the item the cursor stands after; every item shows its text.
    auto requireMenu = [&](const std::string& when) {
      int current = bench.machine.cursorRow() - row;
      Require(bench.machine.cursorColumn() == column + width && current >= 1 && current <= count, bench,
              when + ": cursor not just after an item");
      Screen expected = before;
      for (int k = 1; k <= count; ++k) {
        for (int i = 0; i < width; ++i) {
          Put(expected, column + i, row + k,
              MenuItems[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i)],
              k == current ? highlight : normal);
        }
      }
      RequireScreen(bench, expected, when + ": menu drawn wrongly or a cell outside it written");
      return current;
    };
    bench.host.beforeKey = [&] { requireMenu("waiting for a key"); };
    std::int16_t result = BarMenu(choice, menu, column, row, colours[0], colours[1], colours[2], colours[3]);
    bench.host.beforeKey = nullptr;

    Require(result >= 1 && result <= count, bench,
            "chosen item " + std::to_string(result) + " not in the menu");
    Require(choice == result, bench, "choice differs from the result");
    Require(MenuItemCount == count, bench, "item count changed");
    Require(requireMenu("after the menu") == result, bench, "the bar is not on the chosen item");
    Require(Console::TextAttr() == ConsoleAttr(colours[2], 0), bench,
            "colours left are not the highlight on black");
  }
}

// --- check list ---

inline const std::vector<pc::Key>& CheckListKeys() {
  using namespace pc::scan;
  static const std::vector<pc::Key> keys = {
      pc::Extended(kUp),  pc::Extended(kDown), pc::Extended(kUp), pc::Extended(kDown),
      pc::Extended(0x1B), pc::Extended(0x0D),  pc::Char(' '),     pc::Char(' '),
      pc::Char('H'),      pc::Char('P'),       pc::Char(0x0D),    pc::Char(0x1B),
  };
  return keys;
}
inline std::vector<pc::Key> CheckListFinish() { return {pc::Char(0x0D)}; }

inline void RunCheckLists(Bench& bench, std::mt19937& rng) {
  CheckListRecord record;
  while (bench.host.keysLeft() > 0) {
    record.Count = static_cast<std::uint8_t>(Pick(rng, 1, 20));
    record.Column = static_cast<std::uint8_t>(Pick(rng, 1, 60));
    record.Row = static_cast<std::uint8_t>(Pick(rng, 1, 26 - record.Count));
    // Lines end before column 80, so the console never wraps or scrolls.
    for (auto& item : record.Items) {
      item = "";
      int length = Pick(rng, 0, 75 - record.Column);
      for (int i = 0; i < length; ++i) item.push_back(static_cast<std::uint8_t>(Pick(rng, 0x20, 0xFE)));
    }
    do {
      record.NormalForeground = static_cast<std::uint8_t>(Pick(rng, 0, 31));
      record.NormalBackground = static_cast<std::uint8_t>(Pick(rng, 0, 15));
      record.HighlightForeground = static_cast<std::uint8_t>(Pick(rng, 0, 31));
      record.HighlightBackground = static_cast<std::uint8_t>(Pick(rng, 0, 15));
    } while (ConsoleAttr(record.NormalForeground, record.NormalBackground) ==
             ConsoleAttr(record.HighlightForeground, record.HighlightBackground));
    record.Mark = static_cast<std::uint8_t>(Pick(rng, 0x20, 0xFE));
    for (auto& t : record.Toggles) t = Pick(rng, 0, 1) == 1;
    const CheckListRecord onEntry = record;
    const std::uint8_t normal = ConsoleAttr(record.NormalForeground, record.NormalBackground);
    const std::uint8_t highlight = ConsoleAttr(record.HighlightForeground, record.HighlightBackground);
    Screen before = bench.scramble(rng);

    // Every line as the toggles say, the bar on bars lines (0 or 1).
    auto requireList = [&](int bars, const std::string& when) {
      Screen expected = before;
      Screen now = bench.cells();
      int highlighted = 0;
      for (int k = 1; k <= record.Count; ++k) {
        int r = record.Row + k - 1;
        std::uint8_t attr = now[static_cast<std::size_t>(pc::Frame::offset(record.Column, r)) + 1];
        if (attr == highlight) ++highlighted;
        pc::CountedString<> line = "(";
        line.push_back(record.Toggles[static_cast<std::size_t>(k - 1)] ? record.Mark : ' ');
        line = line + ") " + record.Items[static_cast<std::size_t>(k - 1)];
        for (std::size_t i = 0; i < line.size(); ++i) {
          Put(expected, record.Column + static_cast<int>(i), r, line[i],
              attr == highlight ? highlight : normal);
        }
      }
      Require(highlighted == bars, bench, when + ": " + std::to_string(highlighted) + " lines under the bar");
      RequireScreen(bench, expected, when + ": list drawn wrongly or a cell outside it written");
    };
    bench.host.beforeKey = [&] { requireList(1, "waiting for a key"); };
    CheckList(record);
    bench.host.beforeKey = nullptr;

    requireList(0, "after the list");
    Require(Console::TextAttr() == normal, bench, "colours left are not the normal pair");
    for (std::size_t k = record.Count; k < record.Toggles.size(); ++k) {
      Require(record.Toggles[k] == onEntry.Toggles[k], bench, "a toggle beyond the count changed");
    }
    Require(record.Items == onEntry.Items && record.Count == onEntry.Count && record.Mark == onEntry.Mark,
            bench, "the record changed besides its toggles");
  }
}

// --- phone entry ---

inline const std::vector<pc::Key>& PhoneEntryKeys() {
  static const std::vector<pc::Key> keys = {
      pc::Char('0'),
      pc::Char('1'),
      pc::Char('5'),
      pc::Char('9'),
      pc::Char(' '),
      pc::Char(0x08),
      pc::Char(0x08),
      pc::Char(0x0D),
      pc::Char(0x1B),
      pc::Extended(0x30),
      pc::Extended(0x0D),
      pc::Extended(0x08),
      pc::Extended(pc::scan::kLeft),
  };
  return keys;
}
// Back to the first position, then a full number: every entry ends here.
inline std::vector<pc::Key> PhoneEntryFinish() {
  std::vector<pc::Key> keys(10, pc::Char(0x08));
  for (char c : std::string_view("0123456789\r")) keys.push_back(pc::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

inline void RunPhoneEntries(Bench& bench, std::mt19937& rng) {
  static constexpr int kOffsets[10] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11};
  while (bench.host.keysLeft() > 0) {
    int column = Pick(rng, 1, 68);
    int row = Pick(rng, 1, 25);
    std::uint8_t placeholder;
    do {
      placeholder = static_cast<std::uint8_t>(Pick(rng, 0x20, 0xFF));
    } while (placeholder >= '0' && placeholder <= '9');
    Screen before = bench.scramble(rng);
    Console::SetTextAttr(static_cast<std::uint8_t>(rng()));
    const std::uint8_t attr = Console::TextAttr();
    Console::MoveCursor(column, row);

    auto requireEntry = [&](const std::string& when) {
      Screen expected = before;
      Screen now = bench.cells();
      for (int offset : kOffsets) {
        std::uint8_t shown = now[static_cast<std::size_t>(pc::Frame::offset(column + offset, row))];
        Require(shown == placeholder || (shown >= '0' && shown <= '9'), bench,
                when + ": position shows neither digit nor placeholder");
        Put(expected, column + offset, row, shown, attr);
      }
      RequireScreen(bench, expected, when + ": position in wrong colours or a cell outside them written");
      return now;
    };
    bench.host.beforeKey = [&] {
      requireEntry("waiting for a key");
      bool onPosition = false;
      for (int offset : kOffsets) onPosition = onPosition || bench.machine.cursorColumn() == column + offset;
      Require(onPosition && bench.machine.cursorRow() == row, bench, "cursor not on a position");
    };
    pc::CountedString<> number = PhoneEntry(placeholder);
    bench.host.beforeKey = nullptr;

    Screen now = requireEntry("after the entry");
    Require(number.size() == 12 && number[3] == '-' && number[7] == '-', bench,
            "number not in the pattern: " + number.str());
    std::size_t digit = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
      if (i == 3 || i == 7) continue;
      Require(number[i] >= '0' && number[i] <= '9', bench, "number not all digits: " + number.str());
      Require(now[static_cast<std::size_t>(pc::Frame::offset(column + kOffsets[digit++], row))] == number[i],
              bench, "number differs from the digits shown: " + number.str());
    }
    Require(Console::TextAttr() == attr, bench, "colours changed");
  }
}

// --- drivers ---

using Runner = void (*)(Bench&, std::mt19937&);

// Runs the widget over keys and then the finishing keys; "" when every
// check held, otherwise what broke.
inline std::string RunOver(const std::vector<pc::Key>& keys, const std::vector<pc::Key>& finish,
                           std::uint32_t seed, Runner run) {
  Bench bench;
  std::mt19937 rng(seed);
  Script(bench, keys, finish);
  try {
    run(bench, rng);
  } catch (const Broken& e) {
    return e.what();
  } catch (const host::headless::ScriptExhausted& e) {
    return std::string("the widget did not end at the finishing keys: ") + e.what();
  }
  return "";
}

// The fuzz entry: four bytes of seed for the fields, the rest keys.
inline int FuzzOne(const std::uint8_t* data, std::size_t size, const std::vector<pc::Key>& finish,
                   Runner run) {
  if (size < 4) return 0;
  std::uint32_t seed = 0;
  std::memcpy(&seed, data, 4);
  std::string broken = RunOver(KeysFromBytes(data + 4, size - 4), finish, seed, run);
  if (!broken.empty()) {
    std::fputs(broken.c_str(), stderr);
    std::abort();
  }
  return 0;
}

}  // namespace widget_invariants
