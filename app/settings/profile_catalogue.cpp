// The profile catalogue download; see profile_catalogue.h.
#include "app/settings/profile_catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <vector>

#include "app/data/stored_text.h"
#include "app/settings/import_profile_settings.h"
#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/read_data_port.h"
#include "app/ports/ui_port.h"
#include "app/settings/settings_dialogs.h"
#include "app/settings/url_download.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/io/stream.h"
#include "app/settings/profile_catalogue_fields.h"
#include "platform/io/temp_files.h"
#include "platform/io/whole_file.h"
#include "platform/text/codepage.h"

namespace {

// Downloads a catalogue of profiles, lets the person pick one, then downloads that profile's file
// and hands it to the import. DownloadProfileSettings fetches the catalogue into a temporary file;
// ChooseAndImportDownloadedProfile parses it, loads its entries as UTF-8 into the data set of
// TChooseProfileToDownload and reads the chosen address back from the current record. Both
// downloads go through DownloadFile, which shows the progress. The temporary files belong to local
// objects that must outlive the steps reading them.
struct TEntryField {
  const char* field;      // of `data`
  const char* attribute;  // of a catalogue entry
  int size;
};
// Drives both the field definitions in the constructor and the copying in Load, so an entry added
// here is defined and filled without other changes. The field "url" is also read by name when the
// chosen profile is downloaded.
constexpr TEntryField kEntryFields[] = {
    {kCatalogueGridFields.profile, "Name", 512},
    {kCatalogueGridFields.name, "MirolPName", 100},
    {"Desc", "Desc", 5000},
    {"url", "url", 1024},
};

// Doubles as the mark for text that needs no conversion. CatalogueCodePage returns it only from
// its early branch; a 0 left after parsing the name means an unknown encoding and throws.
constexpr int kUtf8 = 0;

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast is needed because tolower is undefined for negative values, which bytes above 127
  // have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The code page the declaration names; kUtf8 for UTF-8 and for none.
int CatalogueCodePage(const TXmlDocument& catalogue) {
  std::string name;
  for (const TXmlAttribute& attribute : catalogue.Declaration()) {
    if (Lower(attribute.name) == "encoding") name = Lower(attribute.value);
  }
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
    return kUtf8;
  }
  int code_page = 0;
  // "cp-" must stand before "cp": the first matching prefix ends the search, and "cp-1251" cut
  // after "cp" would leave "-1251", which is not all digits.
  for (std::string_view prefix : {"windows-", "cp-", "cp", "x-cp", "iso-8859-"}) {
    if (name.starts_with(prefix)) {
      const std::string digits = name.substr(prefix.size());
      // At most five digits keep stoi within int, and the digit test keeps it from throwing on
      // other text.
      if (!digits.empty() && digits.size() <= 5 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        code_page = std::stoi(digits);
        // The ISO 8859 code pages are numbered from 28590 by their part, so "iso-8859-5" gives
        // 28595.
        if (prefix == "iso-8859-") code_page += 28590;
      }
      break;
    }
  }
  if (name == "koi8-r") code_page = 20866;
  if (code_page == 0 || !IsCodePageSupported(code_page)) {
    throw ECatalogueError("Каталогът с профили е в непознато кодиране: " + name);
  }
  return code_page;
}

// The catalogue from `address` as downloaded into `path`; a document that
// is no XML is refused naming the catalogue, the reader's words kept behind.
void LoadCatalogue(const std::string& path, const std::string& address, TXmlDocument& catalogue) {
  std::vector<std::uint8_t> bytes;
  if (const int error = ReadWholeFile(path, kMaxCatalogueBytes, bytes); error != 0) {
    throw EFOpenError(path, error);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  try {
    catalogue.LoadFromString(text);
  } catch (const EXmlError& error) {
    throw ECatalogueError(CatalogueNotXmlMessage(address), error.what());
  }
  // Without a declaration the document is UTF-8; the reader would give it
  // the declaration of a document of its own (Windows-1251).
  const std::size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  // The search skips the bytes of a byte order mark and blanks in any order. The npos test comes
  // first because compare throws when its start lies beyond the text.
  if (start == std::string_view::npos || text.compare(start, 5, "<?xml") != 0) {
    catalogue.SetDeclarationAttribute("encoding", "UTF-8");
  }
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // A folder or a device at this path does not count as a file.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The fields are defined before the data set is opened; from then on it is open and empty, so
// Count and CurrentText can be used even if Load adds nothing.
TChooseProfileToDownload::TChooseProfileToDownload() {
  data_.SetName("data");
  for (const TEntryField& entry : kEntryFields) {
    data_.FieldDefs().Add(entry.field, TFieldType::ftString, entry.size);
  }
  data_.Open();
}

// Adds one record per child element of the root, whatever the element's name. Records already
// present are kept, so a second call would append to them.
void TChooseProfileToDownload::Load(const TXmlDocument& catalogue) {
  if (!catalogue.HasRoot()) return;
  // Resolved before the first record is added, so an unknown encoding throws with the list
  // unchanged.
  const int code_page = CatalogueCodePage(catalogue);
  const TXmlNode& root = catalogue.Root();
  for (std::size_t child_idx = 0; child_idx < root.ChildCount(); ++child_idx) {
    const TXmlNode& entry = root.Child(child_idx);
    if (!entry.IsElement()) continue;
    data_.Append();
    for (const TEntryField& field : kEntryFields) {
      const std::string_view value = entry.Attribute(field.attribute);
      const std::string utf8 = code_page == kUtf8 ? std::string(value) : CodePageToUtf8(code_page, value);
      SetFieldText(data_.FieldByName(field.field), utf8);
    }
    data_.Post();
  }
  // Appending leaves the cursor on the last record; moving it back makes the first entry the
  // current one when the dialog opens.
  data_.First();
}

// Reads from the record under the cursor, which is how the choice made in the dialog comes back.
// An empty list gives an empty text.
std::string TChooseProfileToDownload::CurrentText(const char* field_name) {
  if (!data_.Active() || data_.IsEmpty()) return {};
  return FieldText(data_.FieldByName(field_name));
}

std::string DownloadCatalogueText(const std::string& address) {
  return "Изтегляне на каталога с профили от „" + address + "“";
}

std::string DownloadProfileText(const std::string& url) { return "Изтегляне на профила от „" + url + "“"; }

void DownloadFile(TReadDataPort& ui, TUrlDownload& download, const std::string& url, const std::string& path,
                  const std::string& text) {
  TProgressDialog progress(ui);
  progress.SetText(text);
  progress.SetMin(0);
  progress.SetPosition(0);
  progress.Show();
  download.Download(url, path, [&progress](std::int64_t done, std::int64_t total) {
    // The dialog counts in int, so larger sizes are capped: a total of 3000000000 bytes is shown
    // as 2147483647.
    const int max = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
    const int position = static_cast<int>(std::min<std::int64_t>(done, INT_MAX));
    // The maximum is set before the position, so that the position is measured against the new
    // range. Unchanged values are not sent again.
    if (max != progress.State().max) progress.SetMax(max);
    if (position != progress.State().position) progress.SetPosition(position);
  });
  progress.Hide();
}

std::string CatalogueNotXmlMessage(const std::string& address) {
  return "Каталогът с профили от адреса „" + address + "“ не е верен XML документ и не може да бъде прочетен.";
}

std::string EmptyCatalogueMessage(const std::string& address) {
  return "Каталогът с профили от адреса „" + address + "“ не предлага нито един профил.";
}

std::string NoProfileAddressMessage(const std::string& profile) {
  return "Каталогът не дава адрес на файла на профила „" + profile + "“, затова той не може да бъде изтеглен.";
}

void ChooseAndImportDownloadedProfile(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs,
                                      TReadDataPort& ui, TUrlDownload& download, const std::string& path,
                                      const std::string& address) {
  if (!FileExists(path)) return;
  // Declared outside the inner block because it is needed until the address is read; the parsed
  // catalogue is released before the dialog is shown.
  TChooseProfileToDownload dialog;
  {
    TXmlDocument catalogue(TXmlEscaping::kEntities);
    LoadCatalogue(path, address, catalogue);
    dialog.Load(catalogue);
  }
  // An empty list would offer nothing to choose and say nothing of why.
  if (dialog.Count() == 0) {
    context.Port().ShowMessage(TMessageKind::kInformation, EmptyCatalogueMessage(address));
    return;
  }
  if (!dialogs.ShowChooseProfileToDownload(dialog)) return;
  const std::string url = dialog.CurrentText("url");
  // An address of nothing but blanks is treated as a missing one, and no download is started.
  if (url.find_first_not_of(" \t\r\n") == std::string::npos) {
    context.Port().ShowMessage(TMessageKind::kError, NoProfileAddressMessage(dialog.CurrentText(
                                                         kCatalogueGridFields.profile)));
    return;
  }
  // Must live until the import has read it, so it is held here and not inside the download step.
  const TTempFile profile("TMP", ".tmp");
  DownloadFile(ui, download, url, profile.Path(), DownloadProfileText(url));
  // The person knows the file by its address, not by the temporary name.
  ImportProfileSettings(context.Port(), context, profile.Path(), url);
  // Follows a refused file too, as the import's result is not used; an exception from the download
  // or the import skips it.
  FinishProfileImport(context, context, context, session, ui);
}

void DownloadProfileSettings(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs,
                             TReadDataPort& ui, TUrlDownload& download) {
  if (!context.DatabaseOpen()) return;
  const std::string& address = context.Configuration().profile_catalogue_address;
  if (address.empty()) {
    context.Port().ShowMessage(TMessageKind::kInformation, kNoCatalogueAddressMessage);
    return;
  }
  // Comes after the checks that may end the action, and before the download, so that the edits are
  // part of what the final commit stores.
  context.PostPendingEdits();
  // A name of its own in the process's private folder: a fixed name in the
  // shared folder could be taken first by another user.
  const TTempFile catalogue("profiles", ".xml");
  DownloadFile(ui, download, address, catalogue.Path(), DownloadCatalogueText(address));
  // Called while the temporary catalogue object is still in scope, since the callee reads the file
  // by its path.
  ChooseAndImportDownloadedProfile(context, session, dialogs, ui, download, catalogue.Path(), address);
}
