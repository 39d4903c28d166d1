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
// Thread safety: the functions keep no state; the streams belong to the
// caller's thread.
#ifndef MIROL_APP_UTIL_ZLIB_STREAM_H
#define MIROL_APP_UTIL_ZLIB_STREAM_H

class TStream;

// Compresses the whole of `source` (from its start) into `target` at its
// position. Does nothing when the source is empty.
void ZCompressStream(TStream& source, TStream& target);

// Inflates the whole of `source` (from its start) and appends the text to
// `target` at its position. Does nothing when the source is empty. Callers
// move the target back to its start before they parse it.
void ZDecompressStream(TStream& source, TStream& target);

#endif  // MIROL_APP_UTIL_ZLIB_STREAM_H
