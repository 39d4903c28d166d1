// File names and what stands at them: the class library's file-name helpers
// for '/' paths and the case-insensitive look-up. Apart from the file
// handles so that the temporary files, which the safe writer uses, can ask
// about folders without seeing the writer.
//
// Thread safety: every function here may be called from any thread.
#pragma once

#include <string>

//! The class library's file-name helpers, for '/' paths.
bool FileExists(const std::string& path);              // a file (not a folder), following links
bool DirectoryExists(const std::string& path);         // a folder, following links
std::string ExtractFilePath(const std::string& path);  // folder part with its trailing '/'
std::string ExtractFileName(const std::string& path);  // part after the last '/'
//! From the last '.' of the name part on ("" when there is none).
std::string ExtractFileExt(const std::string& path);
//! Replaces the extension (or appends one); extension carries its own '.'.
std::string ChangeFileExt(const std::string& path, const std::string& extension);
//! path with a '/' at its end ("" gives "/", as the class library does).
std::string IncludeTrailingPathDelimiter(const std::string& path);

//! The path of the file name in folder, found as a file system that ignores
//! case would: the exact name when such a file exists, else the one file
//! whose name equals name without regard to case (ASCII, and Cyrillic
//! letters in UTF-8 names). Folders are not files here. Returns "" when
//! there is no such file or when several names match equally.
std::string FindFileCaseInsensitive(const std::string& folder, const std::string& name);
