// Temporary files: the process's private temporary folder, race-free unique
// file names, and owners that remove what they created.
//
// The private folder is made on first use, with a name nobody else can
// predict, inside the system's temporary folder, and is removed with all its
// content when the process exits normally. A child process that forks
// without exec and exits does not remove its parent's folder.
//
// Thread safety: every function here may be called from any thread.
#pragma once

#include <sys/types.h>

#include <string>

//! $TMPDIR when it names a folder by an absolute path, else "/tmp/"; always
//! with a trailing '/'.
std::string SystemTempFolder();

//! This process's own temporary folder, with a trailing '/'. Raises
//! EFCreateError when it cannot be made.
std::string PrivateTempFolder();

//! Creates a new empty file folder + prefix + 8 hexadecimal digits +
//! extension (which carries its own '.') that did not exist before, and
//! returns its path. An empty folder means the private folder. Raises
//! EFCreateError.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& extension);

//! A folder created under a parent folder, removed with all its content
//! when the owner is destroyed (only in the process that created it).
class TTempFolder {
 public:
  //! Raises EFCreateError when the folder cannot be made.
  explicit TTempFolder(const std::string& parent);
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder();

  //! The folder's path with a trailing '/'.
  const std::string& Path() const { return path_; }

 private:
  const std::string path_;
  const pid_t owner_pid_;  // a forked child must not remove its parent's folder
};

//! A unique new file that is removed when the owner is destroyed.
class TTempFile {
 public:
  //! Creates the file (see CreateUniqueFile; an empty folder means the
  //! private folder).
  explicit TTempFile(const std::string& prefix = "", const std::string& extension = ".tmp",
                     const std::string& folder = "");
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile();

  const std::string& Path() const { return path_; }

 private:
  const std::string path_;
};
