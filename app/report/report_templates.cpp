// The template list and choice; see report_templates.h.
#include "app/report/report_templates.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "app/report/report_template.h"
#include "app/util/file_helpers.h"
#include "platform/io/file_descriptor.h"

namespace {

constexpr std::string_view kNameAttribute = "ReportOptions.Name=\"";
constexpr std::size_t kMaxNameSize = 256;
constexpr std::size_t kMaxPathSize = 1024;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The start of the attribute at or after `from`, letters compared without
// regard to case; npos when none.
std::size_t FindAttribute(std::string_view text, std::size_t from) {
  // Adding to `from` instead of subtracting from the text size keeps a text shorter than the
  // attribute from wrapping below zero, and keeps `from + i` inside the text.
  while (from + kNameAttribute.size() <= text.size()) {
    bool equal = true;
    for (std::size_t i = 0; i < kNameAttribute.size() && equal; ++i) {
      equal = LowerAscii(text[from + i]) == LowerAscii(kNameAttribute[i]);
    }
    if (equal) return from;
    ++from;
  }
  return std::string_view::npos;
}

// The first kMaxTemplateSize bytes of the file; empty when it cannot be read.
std::string ReadHead(const std::string& path) {
  const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return {};
  std::string head(kMaxTemplateSize, '\0');
  std::size_t filled = 0;
  // A single read may return fewer bytes than asked for, so reading goes on until the buffer is
  // full or read gives 0 (end of file) or an error; bytes already read are kept either way.
  while (filled < head.size()) {
    const ssize_t got = ::read(file.Get(), head.data() + filled, head.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  head.resize(filled);
  return head;
}

}  // namespace

std::string ReportNameOf(std::string_view text) {
  for (std::size_t at = FindAttribute(text, 0); at != std::string_view::npos; at = FindAttribute(text, at + 1)) {
    const std::size_t start = at + kNameAttribute.size();
    // Stopping at a line break as well as a quote keeps an unclosed value from running into later
    // lines; such a match is passed over and the search resumes one byte on. For
    // ReportOptions.Name="A" at 0, start is 20, end is 21 and the result is A.
    const std::size_t end = text.find_first_of("\"\r\n", start);
    if (end != std::string_view::npos && text[end] == '"') return std::string(text.substr(start, end - start));
  }
  return {};
}

std::vector<TReportTemplateEntry> ListReportTemplates(const std::string& folder) {
  std::vector<std::string> paths;
  FindFiles(folder, "*.fr3", &paths);
  std::vector<TReportTemplateEntry> entries;
  for (const std::string& path : paths) {
    std::string name = ReportNameOf(ReadHead(path));
    if (name.size() > kMaxNameSize) name.resize(kMaxNameSize);
    if (path.size() > kMaxPathSize) continue;  // mdSPR could not hold its path
    entries.push_back({std::move(name), path});
  }
  return entries;
}

// The list is read from `folder_`, not from the moved-from parameter, so `folder_` must stay
// declared before `entries_`.
TReportTemplateChoice::TReportTemplateChoice(TReportPort& port, std::string folder)
    : port_(port), folder_(std::move(folder)), entries_(ListReportTemplates(folder_)) {
  current_ = entries_.empty() ? -1 : 0;
}

void TReportTemplateChoice::SetCurrent(int index) {
  // With no entries no index passes this test, so -1 stays.
  if (index >= 0 && index < static_cast<int>(entries_.size())) current_ = index;
}

void TReportTemplateChoice::EditCurrent() {
  if (current_ < 0) return;
  // A copy, because the list that holds the original string is replaced below.
  const std::string path = entries_[static_cast<std::size_t>(current_)].path;
  port_.OpenDocument(path);
  entries_ = ListReportTemplates(folder_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const TReportTemplateEntry& entry) { return entry.path == path; });
  // The entry's index may have shifted, so it is found by path; if it is gone, the first entry
  // becomes current, or -1 in an empty list.
  current_ = found != entries_.end() ? static_cast<int>(found - entries_.begin()) : (entries_.empty() ? -1 : 0);
}

std::string ChooseReportTemplate(TReportPort& port, const std::string& folder) {
  TReportTemplateChoice choice(port, folder);
  const auto& entries = choice.Entries();
  if (entries.empty()) return {};
  if (entries.size() > 1 && !port.ShowTemplateChoice(choice)) return {};
  // The dialog can call EditCurrent, which may leave the list empty even after OK, so the earlier
  // emptiness test is not enough.
  if (choice.Current() < 0 || choice.Entries().empty()) return {};
  return choice.Entries()[static_cast<std::size_t>(choice.Current())].path;
}
