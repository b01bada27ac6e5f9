// bench_addressbook DIR: makes a home in DIR with 20,000 contacts in 40
// groups (the main group and 39 group files), then measures
//   BM_IniReadAlone        opening every group file with the settings reader
//                          and reading each contact's two address keys;
//   BM_CompletionList      BuildCompletionList over the same files;
//   BM_WriteContacts       WriteContact of 500 contacts into a new group
//                          file, in one batch (one write of the file);
//   BM_VCardImport         reading the same 500 contacts from vCard text and
//                          adding them (AddContacts, one write).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitVCard.h"
#include "addressbook/unitcAutoCompleteListLoader.h"

namespace {

using namespace rp;

constexpr int kGroups = 40;
constexpr int kPerGroup = 500;
std::string g_dir;

cContact Sample(int g, int i) {
  cContact c;
  c.Name = "Contact " + std::to_string(g) + "-" + std::to_string(i);
  c.Email = "c" + std::to_string(g) + "." + std::to_string(i) + "@example.org";
  if (i % 3 == 0) c.SecondaryEmail = "alt" + std::to_string(i) + "@example.net";
  c.HomePhone = "+1 555 " + std::to_string(1000 + i);
  c.HomeAddress = std::to_string(i) + " Main Street";
  c.WorkCompany = "Company " + std::to_string(g);
  if (i % 5 == 0) c.Notes = "First line\r\nSecond line";
  return c;
}

std::unique_ptr<cSettingsFiles> OpenHome() {
  auto s = OpenSettingsFiles(platform::DefaultFileSystem(), g_dir);
  ResolveLocations(*s);
  LoadContactGroups(*s);
  return s;
}

void Generate() {
  auto& fs = platform::DefaultFileSystem();
  platform::IniFile opts(fs, platform::JoinPath(g_dir, "DA3_Options.ini"));
  opts.WriteString("Locations", "Contacts", "$APPDIR/contacts/");
  auto s = OpenHome();
  for (int g = 0; g < kGroups; ++g) {
    std::string name;
    if (g > 0) name = CreateGroup(*s, "Group " + std::to_string(g));
    cGroupFile file(*s, name);
    std::vector<cContact> all;
    for (int i = 0; i < kPerGroup; ++i) all.push_back(Sample(g, i));
    AddContacts(file.File(), all, false);
  }
}

void BM_IniReadAlone(benchmark::State& state) {
  auto s = OpenHome();
  for (auto _ : state) {
    size_t n = 0;
    std::vector<std::string> paths = {platform::JoinPath(g_dir, kContactsFileName)};
    for (const auto& g : s->ContactGroups) paths.push_back(GroupFilePath(*s, g));
    for (const auto& p : paths) {
      platform::IniFile f(platform::DefaultFileSystem(), p);
      for (const auto& sec : f.ReadSections())
        n += f.ReadString(sec, "email").size() + f.ReadString(sec, "SecondaryEmail").size();
    }
    benchmark::DoNotOptimize(n);
  }
}

void BM_CompletionList(benchmark::State& state) {
  auto s = OpenHome();
  for (auto _ : state) {
    s->ContactsFile->Reload();  // the main group read anew, as the others are
    auto list = BuildCompletionList(*s);
    benchmark::DoNotOptimize(list.data());
  }
}

std::vector<cContact> Batch() {
  std::vector<cContact> all;
  for (int i = 0; i < kPerGroup; ++i) all.push_back(Sample(99, i));
  return all;
}

void BM_WriteContacts(benchmark::State& state) {
  const auto all = Batch();
  const std::string path = platform::JoinPath(g_dir, "write.mcg");
  for (auto _ : state) {
    platform::DefaultFileSystem().Remove(path);
    platform::IniFile f(platform::DefaultFileSystem(), path);
    platform::IniFile::BatchUpdate batch(f);
    for (const auto& c : all) WriteContact(f, c);
  }
}

void BM_VCardImport(benchmark::State& state) {
  const std::string text = WriteVCards(Batch());
  const std::string path = platform::JoinPath(g_dir, "import.mcg");
  for (auto _ : state) {
    platform::DefaultFileSystem().Remove(path);
    platform::IniFile f(platform::DefaultFileSystem(), path);
    const auto read = ReadVCards(text);
    AddContacts(f, read.Contacts, false);
  }
}

}  // namespace

BENCHMARK(BM_IniReadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VCardImport)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_addressbook DIR [benchmark options]\n";
    return 64;
  }
  g_dir = platform::WithTrailingSlash(argv[1]);
  Generate();
  // The first write makes each file exist for the Remove of the loops.
  for (const char* f : {"write.mcg", "import.mcg"})
    platform::AtomicWriteFile(platform::DefaultFileSystem(), platform::JoinPath(g_dir, f), "");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
