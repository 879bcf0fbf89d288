// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The directory search of the runtime library: FindFirst / FindNext / FindClose over a pattern of
// folder + name mask ("*" and "?", matched without regard to ASCII case as the original file
// system did) and an attribute mask. Entries come sorted by their upper-cased names.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

constexpr int faReadOnly = 0x01;  // the owner-write bit is clear
constexpr int faHidden = 0x02;    // the name starts with "."
constexpr int faSysFile = 0x04;   // neither a regular file nor a directory
constexpr int faVolumeID = 0x08;  // never set here
constexpr int faDirectory = 0x10; // a directory, or a symbolic link to one
constexpr int faArchive = 0x20;   // never set here
constexpr int faAnyFile = 0x3F;
// Set on a symbolic link whatever it points to; never a reason to skip an entry.
constexpr int faSymLink = 0x400;

class FileSearchState;

struct TSearchRec
{
    std::time_t Time = 0; // last modification, seconds since the epoch
    std::int64_t Size = 0;
    int Attr = 0;
    std::string Name;
    int ExcludeAttr = 0;
    std::shared_ptr<FileSearchState> FindHandle; // the rest of the search; released by FindClose
};

// An entry of FindNames: its name and the attributes the folder's listing tells.
struct FolderEntry
{
    std::string Name;
    int Attr = 0; // as TSearchRec's, without faReadOnly
};

// Returns 0 and the first entry, or an error code: ERROR_PATH_NOT_FOUND (3) and the like when the
// folder cannot be read, ERROR_FILE_NOT_FOUND (2) when nothing matches. Never throws for a
// missing folder.
int FindFirst(const std::string& path, int attr, TSearchRec& F);
// 0 and the next entry, or ERROR_NO_MORE_FILES (18).
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// The names FindFirst would give, in its order, for a listing that needs no more: the folder is
// read without looking up each file (only a link's target, or an entry whose kind the file
// system does not tell), so there is no size, no time and no read-only attribute. Returns what
// FindFirst returns, and the entries.
int FindNames(const std::string& path, int attr, std::vector<FolderEntry>& entries);

// True when name matches the mask, "*" standing for any run of characters and "?" for one; a
// trailing ".*" also matches a name without an extension, so "*.*" matches every name.
bool MatchesMask(const std::string& name, const std::string& mask);
