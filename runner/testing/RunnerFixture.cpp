/*
 * Drives a runner form in tests. The fixture writes settings and files into its work and program
 * folders. Start builds an application on a headless backend with a virtual clock and creates
 * TMainF with dates taken from today_, and RunToEnd ticks until the form closes. The query methods
 * then read what the backend recorded, so Start must come before them, since they use backend_.
 */
#include "runner/testing/RunnerFixture.h"

#include <algorithm>
#include <filesystem>

#include "settings/IniFile.h"

namespace tarvo::runner::testing {

RunnerFixture::RunnerFixture() = default;

// form_ points into app_, so it is dropped before app_ is destroyed.
RunnerFixture::~RunnerFixture() {
  form_ = nullptr;
  app_.reset();
}

// Lets tests write "a/b.txt" on any system.
std::string RunnerFixture::Native(std::string relative) {
  for (char& c : relative) {
    if (c == '/') c = platform::kPathSeparator;
  }
  return relative;
}

std::string RunnerFixture::File(const std::string& relative, const std::string& content) const {
  return work_.WriteFile(Native(relative), content);
}

std::string RunnerFixture::Dir(const std::string& relative) const {
  // Creates every missing parent; u8path reads the path as UTF-8.
  std::filesystem::create_directories(std::filesystem::u8path(At(relative)));
  return At(relative);
}

std::string RunnerFixture::At(const std::string& relative) const {
  return work_.Join(Native(relative));
}

std::string RunnerFixture::ProgramFolder() const {
  // Ends with a separator, so names can be appended directly.
  return program_.path() + platform::kPathSeparator;
}

void RunnerFixture::WriteIni(const std::vector<std::string>& lines) const {
  std::string text;
  // Each line ends with CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  program_.WriteFile("tarvo.ini", text);
}

std::string RunnerFixture::IniValue(const std::string& section, const std::string& key) const {
  // The "<missing>" default tells an absent key from an empty one.
  return tarvo::IniFile(IniPath()).ReadString(section, key, "<missing>");
}

std::vector<std::string> RunnerFixture::DueSettings(
    const std::string& backup, const std::vector<std::string>& files,
    const std::vector<std::string>& overrides) const {
  // Sections in order, each with its keys in order; one line per key, so no key is doubled.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  // Replaces the value of an existing section and key in place, keeping its position; otherwise
  // appends the key, and the section when new.
  auto set = [&](const std::string& section, const std::string& key, const std::string& value) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return s.first == section; });
    if (it == sections.end()) it = sections.insert(sections.end(), {section, {}});
    for (auto& [k, v] : it->second) {
      if (k == key) {
        v = value;
        return;
      }
    }
    it->second.emplace_back(key, value);
  };
  set("FILES", "Number", std::to_string(files.size()));
  for (size_t i = 0; i < files.size(); ++i)
    set("FILES", "Number_" + std::to_string(i + 1), files[i]);
  set("BACKUP", "PATH", backup);
  set("Option", "Option1", "1");
  set("Option", "Delay", "0");
  set("Option", "ShowInfo", "1");
  // "Delay=5" replaces the Option default of 0, and "BACKUP/PATH=x" names section and key
  // explicitly.
  for (const std::string& entry : overrides) {
    const size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    const size_t slash = name.find('/');
    if (slash == std::string::npos) {
      set("Option", name, entry.substr(equals + 1));
    } else {
      set(name.substr(0, slash), name.substr(slash + 1), entry.substr(equals + 1));
    }
  }
  std::vector<std::string> lines;
  for (const auto& [section, keys] : sections) {
    lines.push_back("[" + section + "]");
    for (const auto& [key, value] : keys) lines.push_back(key + "=" + value);
  }
  return lines;
}

TMainF& RunnerFixture::Start() {
  // A virtual clock lets Tick move time without waiting.
  auto backend = std::make_unique<ui::HeadlessBackend>(ui::HeadlessBackend::Clock::kVirtual);
  backend_ = backend.get();
  backend_->SetScreenSize({800, 600});
  app_ = std::make_unique<ui::Application>(std::move(backend));
  app_->SetTitle("TARVO");
  RunnerEnvironment environment;
  environment.program_folder = ProgramFolder();
  // Both capture this, so a change to today_ after Start is still seen; now is always 09:05:30 of
  // today_.
  environment.today = [this] { return today_; };
  environment.now = [this] { return platform::DateTime{today_, 9, 5, 30}; };
  environment.back_up_now = back_up_now_;
  environment.state_folder = StateFolder();
  form_ = &app_->CreateForm<TMainF>(std::move(environment));
  return *form_;
}

void RunnerFixture::RunToEnd(int limit_seconds) {
  // At most limit_seconds ticks, stopping early once closed; the form may still be open
  // afterwards.
  for (int i = 0; i < limit_seconds && !Closed(); ++i) Tick();
}

std::vector<std::string> RunnerFixture::StatusTexts() const {
  std::vector<std::string> texts;
  const std::string prefix = "Info: ";
  for (const std::string& line : backend_->caption_log()) {
    // Only captions that start with "Info: " count, and the prefix is stripped.
    if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size()));
  }
  return texts;
}

std::vector<std::string> RunnerFixture::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : backend_->message_boxes()) texts.push_back(box.text);
  return texts;
}

int RunnerFixture::CountInWindowLog(const std::string& entry) const {
  int n = 0;
  // Counts exact matches only.
  for (const std::string& line : backend_->window_log()) n += line == entry ? 1 : 0;
  return n;
}

}  // namespace tarvo::runner::testing
