// Fuzzes the reader of import descriptions: the input is a description's
// stored text. Beside the sanitizers it checks the promise of the writer:
// a description read from any text, written and read again, is the same
// description, and writing it again gives the same text. A refusal must be
// the reader's own EReadDataError.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/inputs/import_description.h"
#include "app/inputs/read_data_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TImportDescription description;
  try {
    description = ParseImportDescription(text);
  } catch (const EReadDataError&) {
    return 0;
  }
  const std::string written = ImportDescriptionText(description);
  const TImportDescription again = ParseImportDescription(written);
  if (!(again == description)) std::abort();
  if (ImportDescriptionText(again) != written) std::abort();
  return 0;
}
