#include "flow/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "pc/program_exit.h"
#include "screen/io_error.h"

namespace {

const std::string kSource = JIXGEN_SOURCE_DIR;

std::string Read(const std::string& file) { return file_test::ReadBytes(kSource + "/" + file); }

// The text from the line `heading` to the next line that starts with `next`.
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
  std::size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  start += heading.size() + 2;
  return text.substr(start, text.find("\n" + next, start) - start);
}

// The words of a text as the keys are named: split at blanks, commas,
// semicolons, slashes and brackets; roff's and Markdown's marks taken off.
std::set<std::string> Words(std::string text) {
  for (auto [from, to] : {std::pair{"\\e", "\\"}, {"\\-", "-"}, {"`", ""}, {"**", ""}}) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + std::strlen(to))) {
      text.replace(at, std::strlen(from), to);
    }
  }
  std::set<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (std::string_view(" \n,;/()").find(c) == std::string_view::npos) {
      word += c;
      continue;
    }
    while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.pop_back();
    if (!word.empty()) words.insert(word);
    word.clear();
  }
  return words;
}

std::vector<std::string> Keys(const KeyHelp& place) {
  std::vector<std::string> keys;
  for (const std::string& key : Words(std::string(place.keys))) keys.push_back(key);
  return keys;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A Markdown table's rows after its head: the first cell and the second.
std::vector<std::pair<std::string, std::string>> TableRows(const std::string& section) {
  std::vector<std::pair<std::string, std::string>> rows;
  static const std::regex kRow(R"(^\| ([^|]+?) \| (.+) \|$)");
  std::smatch match;
  std::size_t at = 0;
  for (std::size_t end; (end = section.find('\n', at)) != std::string::npos || at < section.size();
       at = end + 1) {
    if (end == std::string::npos) end = section.size();
    std::string line = section.substr(at, end - at);
    if (std::regex_match(line, match, kRow)) rows.emplace_back(match[1], match[2]);
  }
  if (!rows.empty()) rows.erase(rows.begin());  // the head
  return rows;
}

// A roff list's entries (.TP, then the tag line, then the text): the tag
// without its font request, and the text.
std::vector<std::pair<std::string, std::string>> TaggedParagraphs(const std::string& section) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t at = section.find(".TP\n"); at != std::string::npos;) {
    std::size_t tag = at + 4, text = section.find('\n', tag);
    std::size_t next = section.find("\n.TP\n", text);
    std::string line = section.substr(tag, text - tag);
    line = line.substr(line.find(' ') + 1);  // after .B or .BR
    entries.emplace_back(line, section.substr(text + 1, next == std::string::npos ? next : next - text - 1));
    at = next == std::string::npos ? next : next + 1;
  }
  return entries;
}

// "2, 3, 4, 5", "150–162" (an en dash, or roff's \(en) or "255": the codes named.
std::set<int> Codes(std::string text) {
  for (const char* dash : {"\\(en", "\xE2\x80\x93", "\""}) {
    for (std::size_t at = text.find(dash); at != std::string::npos; at = text.find(dash)) {
      text.replace(at, std::strlen(dash), dash[0] == '"' ? "" : "-");
    }
  }
  std::set<int> codes;
  std::regex part(R"((\d+)\s*(?:-\s*(\d+))?)");
  for (std::sregex_iterator it(text.begin(), text.end(), part), end; it != end; ++it) {
    int first = std::stoi((*it)[1]), last = (*it)[2].matched ? std::stoi((*it)[2]) : first;
    for (int code = first; code <= last; ++code) codes.insert(code);
  }
  return codes;
}

std::set<int> Codes(const pc::ExitCodeRange& row) {
  std::set<int> codes;
  for (int code = row.first; code <= row.last; ++code) codes.insert(code);
  return codes;
}

// Each place is one row of the table: the usage text names every key of
// it, and the README's table and the manual's KEYS have the same places,
// in the same order, each naming the same keys.
TEST(HelpText, EveryPlaceAndItsKeysAreInTheUsageTheReadmeAndTheManual) {
  const auto readme = TableRows(Section(Read("README.md"), "### Keys", "#"));
  const auto manual = TaggedParagraphs(Section(Read("man/jixgen.1"), ".SH KEYS", ".SH "));
  ASSERT_EQ(readme.size(), KeyHelps().size());
  ASSERT_EQ(manual.size(), KeyHelps().size());
  for (std::size_t i = 0; i < KeyHelps().size(); ++i) {
    const KeyHelp& place = KeyHelps()[i];
    SCOPED_TRACE(std::string(place.where));
    EXPECT_EQ(Lower(readme[i].first), place.where);
    EXPECT_EQ(Lower(manual[i].first), place.where);
    const std::set<std::string> help = Words(std::string(place.help)), inReadme = Words(readme[i].second),
                                inManual = Words(manual[i].second);
    for (const std::string& key : Keys(place)) {
      EXPECT_TRUE(help.contains(key)) << key << " in the usage text";
      EXPECT_TRUE(inReadme.contains(key)) << key << " in the README";
      EXPECT_TRUE(inManual.contains(key)) << key << " in the manual";
    }
  }
  const std::string usage = KeysUsage();
  EXPECT_TRUE(usage.starts_with("Keys:\n"));
  for (std::size_t at = 0, end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << "a usage line fits a terminal of 80 columns";
  }
}

// The page's on-screen keys and the keys its note names are keys of the
// table; the one it adds, Ctrl+Backspace, sends Ctrl+W's byte. The web
// guide lists the on-screen keys the page has.
TEST(HelpText, ThePagesKeysAreTheTables) {
  std::set<std::string> tableKeys;
  for (const KeyHelp& place : KeyHelps()) {
    for (const std::string& key : Keys(place)) tableKeys.insert(key);
  }
  const std::string page = Read("web/index.html");
  const std::string guide = Section(Read("docs/web.md"), "### Phones and tablets", "#");
  const std::set<std::string> guideWords = Words(guide);
  static const std::regex kButton(
      R"re(<button type="button" data-key="[^"]*"(?: aria-label="([^"]*)")?>([^<]*)</button>)re");
  std::size_t buttons = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), kButton), end; it != end; ++it, ++buttons) {
    const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    EXPECT_TRUE(tableKeys.contains(name)) << name;
    const bool arrow = name == "Up" || name == "Down" || name == "Left" || name == "Right";
    EXPECT_TRUE(arrow ? guideWords.contains("arrows") : guideWords.contains(name))
        << name << " in docs/web.md";
  }
  EXPECT_GE(buttons, 10u);
  const std::size_t note = page.find("<p id=\"note\">");
  ASSERT_NE(note, std::string::npos);
  for (const std::string& word : Words(page.substr(note, page.find("</p>", note) - note))) {
    if (!word.starts_with("Ctrl+")) continue;
    EXPECT_TRUE(tableKeys.contains(word) || word == "Ctrl+Backspace") << word;
  }
  const std::string script = Read("web/jixgen-page.js");
  EXPECT_NE(script.find(R"(event.key === "Backspace" && event.ctrlKey)"), std::string::npos);
  EXPECT_NE(script.find(R"(terminal.input("\x17", true))"), std::string::npos) << "Ctrl+W's byte";
  EXPECT_TRUE(tableKeys.contains("Ctrl+W"));
}

// The exit codes are one table: the usage text lists it, the README's and
// the manual's lists have its rows in its order, and every code a file
// error gives is in it.
TEST(HelpText, ExitCodesAreOneTable) {
  const auto readme = TableRows(Section(Read("README.md"), "### Exit codes", "#"));
  const auto manual = TaggedParagraphs(Section(Read("man/jixgen.1"), ".SH EXIT STATUS", ".SH "));
  const std::span<const pc::ExitCodeRange> table = pc::kExitCodes;
  ASSERT_EQ(readme.size(), table.size());
  ASSERT_EQ(manual.size(), table.size());
  const std::string usage = ExitCodesUsage();
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].first);
    EXPECT_EQ(Codes(readme[i].first), Codes(table[i]));
    EXPECT_EQ(Codes(manual[i].first), Codes(table[i]));
    EXPECT_NE(usage.find(std::string(table[i].meaning)), std::string::npos);
  }
  for (int error = 1; error < 200; ++error) {
    const int code = IoError::CodeForErrno(error);
    EXPECT_TRUE(std::ranges::any_of(
        table, [code](const pc::ExitCodeRange& row) { return code >= row.first && code <= row.last; }))
        << "errno " << error << " gives " << code;
  }
}

}  // namespace
