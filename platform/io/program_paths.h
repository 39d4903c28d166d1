// Where the program lives and where it keeps the user's and the system's
// files: the program's own folder, and the XDG base folders for
// configuration and data (the program's own files go in a "Kelvora/Mirol"
// folder under them).
//
// Every folder is returned with a trailing '/'. The environment is read on
// each call. An XDG variable that is unset, empty or not an absolute path is
// ignored in favour of its default, as the XDG rules say.
//
// Thread safety: safe to call from any thread while nobody changes the
// environment.
#pragma once

#include <string>
#include <vector>

//! The running program's file, from /proc/self/exe. Raises EOSError.
std::string ProgramFileName();
//! The folder of ProgramFileName().
std::string ProgramFolder();
//! The user's home folder ($HOME, else the password database). Raises
//! EStreamError when neither gives one.
std::string HomeFolder();
//! $XDG_CONFIG_HOME, by default ~/.config/.
std::string UserConfigFolder();
//! $XDG_DATA_HOME, by default ~/.local/share/.
std::string UserDataFolder();
//! The folders of $XDG_CONFIG_DIRS in order of preference, by default
//! /etc/xdg/.
std::vector<std::string> SystemConfigFolders();
