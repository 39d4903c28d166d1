// The compressed container of the report and profile-settings files: the
// whole document text as exactly one zlib stream (RFC 1950: the two-byte
// header, deflate data, the Adler-32 trailer), compressed at level 9 with
// zlib's default window and memory settings, so a file starts with the bytes
// 78 DA. There is no other header, length or trailer, and an empty text is
// an empty file (not even a zlib header).
//
// Reading stops at the end of the zlib stream; bytes after it are ignored,
// as the files' other readers ignore them. A source that is no zlib stream,
// or ends before its stream does, raises ECompressionError
// (app/util/util_error.h) "Повреден компресиран файл: " and zlib's message
// ("incorrect header check", "unexpected end of file", ...); what was inflated before the
// fault may already stand in the target.
//
// Inflating stops with ECompressionError "Повреден компресиран файл: " +
// "разгъва се до повече от 64 MB." (the limit) once the text would pass the limit (by
// default kMaxInflatedSize): a small hostile file could otherwise fill the
// memory. The program's own files stay far below it.
//
// Thread safety: the functions keep no state; the streams belong to the
// caller's thread.
#ifndef MIROL_APP_UTIL_ZLIB_STREAM_H
#define MIROL_APP_UTIL_ZLIB_STREAM_H

#include <cstdint>

class TStream;

// Far above any report or profile-settings file of an organisation (those
// are kilobytes to a few megabytes of text).
inline constexpr std::int64_t kMaxInflatedSize = std::int64_t{64} << 20;

// Compresses the whole of `source` (from its start) into `target` at its
// position. Does nothing when the source is empty.
void ZCompressStream(TStream& source, TStream& target);

// Inflates the whole of `source` (from its start) and appends the text to
// `target` at its position. Does nothing when the source is empty. Callers
// move the target back to its start before they parse it.
void ZDecompressStream(TStream& source, TStream& target, std::int64_t max_size = kMaxInflatedSize);

#endif  // MIROL_APP_UTIL_ZLIB_STREAM_H
