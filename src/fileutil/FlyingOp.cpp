// SPDX-License-Identifier: GPL-2.0-or-later
#include "fileutil/FlyingOp.h"

#include "platform/win/FileSearch.h"

#include <vector>

namespace {

constexpr char PathDelim = '/';
constexpr int SubfolderAttributes =
    faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive; // 63: every entry
constexpr int FileAttributes = faReadOnly | faHidden | faSysFile | faVolumeID | faArchive; // 47

void IncludeTrailingDelimiter(std::string& Directory)
{
    if (Directory.back() != PathDelim)
        Directory += PathDelim;
}

} // namespace

TFlyingOp::TFlyingOp(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FFileList(std::make_unique<vcl::TStringList>())
{
}

TFlyingOp::~TFlyingOp() = default;

void TFlyingOp::SetFileList(const vcl::TStringList& Value)
{
    FFileList->Assign(Value);
}

void TFlyingOp::BuildFileList()
{
    // The working list goes whatever happens; FileList keeps its contents until the copy.
    auto Work = std::make_unique<vcl::TStringList>();
    CollectFiles(FSourceDirectory, FFileMask, FRecurseDirectory, *Work);
    SetFileList(*Work);
}

void TFlyingOp::CollectFiles(std::string Directory, const std::string& Mask, bool Recurse,
                             vcl::TStringList& List)
{
    // An empty folder name would make the search start at the root of the file system.
    if (Directory.empty())
        return;

    // Names and kinds are all the list needs: each file is not looked up (FindNames).
    std::vector<FolderEntry> Entries;
    if (Recurse) {
        IncludeTrailingDelimiter(Directory);
        if (FindNames(Directory + "*.*", SubfolderAttributes, Entries) == 0) {
            for (const FolderEntry& Entry : Entries)
                // A linked folder is not followed: it could leave the tree or loop forever.
                if (Entry.Name != "." && Entry.Name != ".." && (Entry.Attr & faDirectory) != 0 &&
                    (Entry.Attr & faSymLink) == 0)
                    CollectFiles(Directory + Entry.Name, Mask, true, List);
        }
    }

    IncludeTrailingDelimiter(Directory);
    if (FindNames(Directory + Mask, FileAttributes, Entries) == 0) {
        for (const FolderEntry& Entry : Entries)
            if (Entry.Name != "." && Entry.Name != ".." && !Entry.Name.empty())
                List.Add(Directory + Entry.Name);
    }
}
