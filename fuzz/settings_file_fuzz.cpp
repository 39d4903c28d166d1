// Fuzzes the readers of report and profile-settings files: flag bit 0 of
// the first byte says whether the rest is inflated first (a saved file is
// one zlib stream) or read as plain XML text (the loader of plain settings
// files); bit 1 picks the report escaping or the profile-settings one.
//
// Beside the sanitizers it checks the document's promise that its text
// form reads back unchanged: a document read from any text, written, read
// and written again gives the same text twice and the same digests.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/io/memory_stream.h"

namespace {

std::string Inflate(std::string_view bytes) {
  TMemoryStream source;
  source.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  source.Seek(0, TSeekOrigin::soBeginning);
  TMemoryStream target;
  ZDecompressStream(source, target);
  return std::string(target.Memory(), static_cast<std::size_t>(target.Size()));
}

void Check(std::string_view text, TXmlEscaping escaping) {
  TXmlDocument document(escaping);
  document.LoadFromString(text);
  const std::string written = document.SaveToString();
  (void)CheckReportSign(document);
  TXmlDocument again(escaping);
  again.LoadFromString(written);
  if (again.SaveToString() != written) std::abort();
  if (CalcReportSign(again) != CalcReportSign(document)) std::abort();
  if (CalcProfileSign(again) != CalcProfileSign(document)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const TXmlEscaping escaping =
      (flags & 2) != 0 ? TXmlEscaping::kEntities : TXmlEscaping::kCharacterReferences;
  try {
    if ((flags & 1) != 0) {
      Check(Inflate(bytes), escaping);
    } else {
      Check(bytes, escaping);
    }
  } catch (const EUtilError&) {
  }
  return 0;
}
