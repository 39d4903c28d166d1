// The file association through the freedesktop.org files; see
// file_association.h.
#include "app/desktop/file_association.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/ports/ui_port.h"
#include "app/util/program_runner.h"
#include "platform/io/file_access.h"
#include "platform/io/program_paths.h"
#include "platform/io/stream.h"
#include "platform/io/whole_file.h"

namespace {

constexpr std::string_view kDefaultsSection = "[Default Applications]";
// A mimeapps.list is a few lines per program; anything near this size is
// not one, and is refused instead of being read into memory.
constexpr std::uint64_t kMaxMimeAppsSize = 4 << 20;

struct TTool {
  const char* name;
  const char* package;  // the Debian package that brings it
};
constexpr TTool kMimeDatabaseTool = {"update-mime-database", "shared-mime-info"};
constexpr TTool kDesktopDatabaseTool = {"update-desktop-database", "desktop-file-utils"};

// What distinguishes the icons of the three types, in the order of
// kFileTypes: a colour and the extension written on the page.
struct TIconLook {
  const char* colour;
  const char* label;
};
constexpr TIconLook kIconLooks[] = {{"#2a6db0", "MRF"}, {"#3c8c3c", "MCF"}, {"#c0701a", "MLDB"}};
static_assert(std::size(kIconLooks) == std::size(kFileTypes));

// The icon name the shared MIME database derives from a type: '/' becomes '-'.
std::string IconName(std::string_view mime_type) {
  std::string name(mime_type);
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

std::string MimePackage() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TFileTypeSpec& type : kFileTypes) {
    xml += "  <mime-type type=\"" + std::string(type.mime_type) + "\">\n";
    xml += "    <comment>" + std::string(type.comment) + "</comment>\n";
    xml += "    <comment xml:lang=\"bg\">" + std::string(type.comment_bg) + "</comment>\n";
    xml += "    <icon name=\"" + IconName(type.mime_type) + "\"/>\n";
    xml += "    <glob pattern=\"*." + std::string(type.extension) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

// A page with a folded corner and a coloured band naming the extension.
std::string TypeIcon(const TIconLook& look) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
             "  <path d=\"M12 4h28l12 12v44H12z\" fill=\"#ffffff\" stroke=\"#4d4d4d\" stroke-width=\"2\"/>\n"
             "  <path d=\"M40 4v12h12\" fill=\"none\" stroke=\"#4d4d4d\" stroke-width=\"2\"/>\n"
             "  <rect x=\"13\" y=\"34\" width=\"38\" height=\"18\" fill=\"") +
         look.colour +
         "\"/>\n"
         "  <text x=\"32\" y=\"47.5\" font-family=\"sans-serif\" font-size=\"11\" font-weight=\"bold\" "
         "fill=\"#ffffff\" text-anchor=\"middle\">" +
         look.label +
         "</text>\n"
         "</svg>\n";
}

std::string ProgramIcon() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
         "  <rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"8\" fill=\"#1f4e79\"/>\n"
         "  <path d=\"M14 24h36M14 32h36M14 40h36\" stroke=\"#ffffff\" stroke-width=\"3\"/>\n"
         "  <path d=\"M32 16v32\" stroke=\"#f2c14e\" stroke-width=\"3\"/>\n"
         "</svg>\n";
}

std::string DesktopEntry(const std::string& program_path) {
  std::string mime_types;
  for (const TFileTypeSpec& type : kFileTypes) mime_types += std::string(type.mime_type) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=МИРОЛ Равнение\n"
         "Comment=Равнение на отчета за касовото изпълнение с оборотната ведомост\n"
         "Exec=" +
         DesktopExecValue(program_path) +
         "\n"
         "Icon=" +
         std::string(kProgramIconName) +
         "\n"
         "Terminal=false\n"
         "MimeType=" +
         mime_types +
         "\n"
         "Categories=Office;Finance;\n";
}

std::string DefaultLine(const TFileTypeSpec& type) {
  return std::string(type.mime_type) + "=" + std::string(kDesktopFileName) + ";";
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// The key of a "key=value" line, "" for any other line.
std::string LineKey(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return TrimBlanks(line.substr(0, equals));
}

const TFileTypeSpec* OurType(const std::string& key) {
  for (const TFileTypeSpec& type : kFileTypes) {
    if (key == type.mime_type) return &type;
  }
  return nullptr;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The line of the defaults' section header, added at the end of the file
// (after an empty line) when the file has none.
std::size_t DefaultsSection(std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (TrimBlanks(lines[i]) == kDefaultsSection) return i;
  }
  if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
  lines.emplace_back(kDefaultsSection);
  return lines.size() - 1;
}

// The mimeapps.list text with the program as the default of its types: an
// existing line for a type is replaced where it stands (a repeated one
// dropped), missing ones go after the section's last entry, and a file
// without the section gets it at its end.
std::string MergeDefaults(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  const std::size_t section = DefaultsSection(lines);
  std::size_t section_end = section + 1;
  while (section_end < lines.size() && TrimBlanks(lines[section_end]).rfind('[', 0) != 0) ++section_end;

  std::vector<std::string> merged(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(section + 1));
  std::vector<const TFileTypeSpec*> written;
  std::size_t last_entry = merged.size();
  for (std::size_t i = section + 1; i < section_end; ++i) {
    const TFileTypeSpec* type = OurType(LineKey(lines[i]));
    if (type != nullptr) {
      if (std::find(written.begin(), written.end(), type) != written.end()) continue;
      written.push_back(type);
      merged.push_back(DefaultLine(*type));
    } else {
      merged.push_back(lines[i]);
    }
    if (!TrimBlanks(merged.back()).empty()) last_entry = merged.size();
  }
  std::vector<std::string> missing;
  for (const TFileTypeSpec& type : kFileTypes) {
    if (std::find(written.begin(), written.end(), &type) == written.end()) missing.push_back(DefaultLine(type));
  }
  merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(last_entry), missing.begin(), missing.end());
  merged.insert(merged.end(), lines.begin() + static_cast<std::ptrdiff_t>(section_end), lines.end());

  std::string result;
  for (const std::string& line : merged) result += line + "\n";
  return result;
}

std::string ReadMimeApps(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int error = ReadWholeFile(path, kMaxMimeAppsSize, bytes);
  if (error == ENOENT) return {};
  if (error != 0) {
    throw EFileAssociationError("Файлът с програмите по подразбиране не може да бъде прочетен:\r\n" + path,
                                SystemErrorText(error));
  }
  return std::string(bytes.begin(), bytes.end());
}

void MakeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !DirectoryExists(folder)) {
    throw EFileAssociationError("Папката не може да бъде създадена:\r\n" + folder);
  }
}

void WriteFile(const std::string& folder, std::string_view name, const std::string& content) {
  MakeFolder(folder);
  TAtomicFileWriter file(folder + std::string(name));
  file.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
  file.Commit();
}

std::string FindTool(const TTool& tool) {
  std::string path = FindProgramInPath(tool.name);
  if (path.empty()) {
    throw EFileAssociationError(std::string("Не е намерена програмата ") + tool.name + " (пакет " + tool.package +
                                "): файловите формати не са асоциирани.");
  }
  return path;
}

void RunTool(const TTool& tool, const std::string& path, const std::string& folder) {
  const TProgramResult result = RunProgram(path, {folder});
  if (result.Succeeded()) return;
  // What the system or the program said is for whoever helps the person.
  const std::string details =
      result.start_error != 0 ? SystemErrorText(result.start_error) : result.error_output;
  throw EFileAssociationError(std::string("Програмата ") + tool.name + " не завърши успешно за папка:\r\n" + folder,
                              details);
}

}  // namespace

std::string DesktopExecValue(const std::string& program_path) {
  std::string argument = "\"";
  for (const char c : program_path) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        argument += '\\';
        argument += c;
        break;
      case '%':
        argument += "%%";
        break;
      default:
        argument += c;
    }
  }
  argument += '"';
  // The string escapes are undone before the quoting is read, so they go on
  // top of it.
  std::string value;
  for (const char c : argument) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value + " %f";
}

void RegisterFileTypes(const std::string& program_path) {
  if (program_path.empty() || program_path.front() != '/') {
    throw EFileAssociationError("Не е известен пътят до програмата: файловите формати не са асоциирани.");
  }
  const std::string mime_tool = FindTool(kMimeDatabaseTool);
  const std::string desktop_tool = FindTool(kDesktopDatabaseTool);
  const std::string data_home = UserDataFolder();
  const std::string mime_folder = data_home + "mime/";
  const std::string applications = data_home + "applications/";
  const std::string icons = data_home + "icons/hicolor/scalable/";
  const std::string mime_apps = UserConfigFolder() + "mimeapps.list";
  // Read before anything is written: a file that cannot be read stops the
  // association with nothing changed.
  const std::string defaults = MergeDefaults(ReadMimeApps(mime_apps));

  WriteFile(mime_folder + "packages/", kMimePackageName, MimePackage());
  for (std::size_t i = 0; i < std::size(kFileTypes); ++i) {
    WriteFile(icons + "mimetypes/", IconName(kFileTypes[i].mime_type) + ".svg", TypeIcon(kIconLooks[i]));
  }
  WriteFile(icons + "apps/", std::string(kProgramIconName) + ".svg", ProgramIcon());
  WriteFile(applications, kDesktopFileName, DesktopEntry(program_path));
  WriteFile(UserConfigFolder(), "mimeapps.list", defaults);
  RunTool(kMimeDatabaseTool, mime_tool, mime_folder);
  RunTool(kDesktopDatabaseTool, desktop_tool, applications);
}

void AssociateFileTypes(TUiPort& port, const std::string& program_path) {
  RegisterFileTypes(program_path);
  port.ShowMessage(TMessageKind::kInformation, kAssociatedMessage);
}
