// jixgen-inbox over a big inbox: 10,000 applications written by the
// application writer into new/, each with its run record, then
//   jixgen-inbox export --format=json INBOX > /dev/null
// against what a member of the staff would type without it,
//   iconv -f CP437 -t UTF-8 */*.APP | grep -c Alias:
// over the same files. Each is run three times, the best time counts (the
// files are in the page cache after the first). Prints files/s and MB/s of
// both and the ratio; the goal is a ratio of at most 1.0.
//   build-bench/inbox_bench [APPLICATIONS]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "appfile/application_writer.h"
#include "appfile/settings.h"

namespace fs = std::filesystem;

namespace {

// An applicant of some kind: two or three roles, answers of every length.
void WriteApplication(std::mt19937& random, const fs::path& folder, int number) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&](std::size_t length) {
    std::string answer;
    for (std::size_t i = 0; i < length; ++i) answer += static_cast<char>('a' + pick(26));
    return answer;
  };
  ApplicantRecord r;
  r.Alias.assign(text(4 + pick(20)));
  r.RealName.assign(text(5) + " " + text(3 + pick(12)));
  r.VoiceNumber.assign("555-010-" + std::to_string(1000 + number % 9000));
  r.DataNumber.assign("555-020-" + std::to_string(1000 + number % 9000));
  r.Location.assign(text(4 + pick(10)) + ", ST");
  r.ModemSpeed = "14.4k";
  r.ComputerType = "80486dx";
  r.GraphicsCard = "SVGA";
  r.SoundCard = "Sound Blaster PRO";
  r.UserRefs[0].assign(text(10 + pick(20)));
  r.BoardRefs[0].assign(text(10 + pick(20)));
  r.Affiliations[0].assign(text(pick(20)));
  UploadNotice notice;
  notice.BoardName = "The Ember Vault";
  notice.BoardPhone = "+1 555-010-0142";
  notice.GuestPassword = "WYV";

  fs::create_directories(folder);
  fs::current_path(folder);
  bool created = false;
  pc::CountedString<> name = "QX-JIX.APP";
  for (int visit = 0, visits = 2 + pick(2); visit < visits; ++visit) {
    auto code = static_cast<std::uint8_t>(1 + pick(7));
    r.AnsiSkills = {pick(2) == 1, pick(2) == 1, true};
    r.CodingSkills = {true, pick(2) == 1, false, pick(2) == 1, true};
    r.MusicSkills = {true, false, pick(2) == 1};
    r.WritingTypes[0].assign(text(10));
    r.WritingTypes[1].assign(text(8));
    r.AreaCodes[0] = "555";
    r.AreaCodes[1].assign(std::to_string(200 + pick(700)));
    r.BoardName.assign(text(12));
    r.BoardNumber.assign("555-030-0000");
    r.BoardNup.assign(text(6));
    ApplicationWriter::WriteSection(r, notice, code, created, name);
  }
  r.Notes[0].assign(text(30));
  r.Notes[1].assign(text(20));
  ApplicationWriter::WriteSection(r, notice, ApplicationWriter::kExitGenerator, created, name);
  ApplicationWriter::WriteSection(r, notice, ApplicationWriter::kNotesAndFooter, created, name);
  std::ofstream("run")
      << "version = 1\nref = " << folder.filename().string()
      << "\nended = finished\nexit_code = 0\nstarted = 2026-12-25T04:30:00Z\nfile = QX-JIX.APP\n";
}

double BestSeconds(const std::string& command) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  char pattern[] = "/tmp/jixgen-inbox-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path inbox = pattern;
  const fs::path back = fs::current_path();
  std::mt19937 random(1);
  std::uintmax_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    char ref[64];
    std::snprintf(ref, sizeof ref, "20261225T%06dZ.h%d.bench", i % 240000, i);
    fs::path folder = inbox / "new" / ref;
    WriteApplication(random, folder, i);
    bytes += fs::file_size(folder / "QX-JIX.APP");
  }
  fs::current_path(back);
  fs::create_directories(inbox / "tmp");
  fs::create_directories(inbox / "cur");

  const std::string exporter =
      std::string(JIXGEN_INBOX_BINARY) + " export --format=json " + inbox.string() + " > /dev/null";
  const std::string pipeline =
      "cd " + inbox.string() + "/new && iconv -f CP437 -t UTF-8 */*.APP | grep -c Alias: > /dev/null";
  double exportSeconds = BestSeconds(exporter);
  double pipelineSeconds = BestSeconds(pipeline);

  double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf("inbox: %d applications, %.1f MB of application files\n", count, megabytes);
  std::printf("%-44s %8.3f s %10.0f files/s %8.1f MB/s\n", "jixgen-inbox export --format=json", exportSeconds,
              count / exportSeconds, megabytes / exportSeconds);
  std::printf("%-44s %8.3f s %10.0f files/s %8.1f MB/s\n",
              "iconv -f CP437 -t UTF-8 */*.APP | grep -c Alias:", pipelineSeconds, count / pipelineSeconds,
              megabytes / pipelineSeconds);
  std::printf("export / pipeline: %.2fx (goal: at most 1.0x)\n", exportSeconds / pipelineSeconds);
  if (std::getenv("INBOX_BENCH_KEEP")) {
    std::printf("kept: %s\n", inbox.c_str());
  } else {
    fs::remove_all(inbox);
  }
  return 0;
}
