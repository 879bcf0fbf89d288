// SPDX-License-Identifier: GPL-2.0-or-later
#include "fileutil/FlyingOp.h"

#include "platform/win/FileSearch.h"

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

    TSearchRec SearchRec;
    if (Recurse) {
        IncludeTrailingDelimiter(Directory);
        if (FindFirst(Directory + "*.*", SubfolderAttributes, SearchRec) == 0) {
            do {
                // A linked folder is not followed: it could leave the tree or loop forever.
                if (SearchRec.Name != "." && SearchRec.Name != ".." &&
                    (SearchRec.Attr & faDirectory) != 0 && (SearchRec.Attr & faSymLink) == 0)
                    CollectFiles(Directory + SearchRec.Name, Mask, true, List);
            } while (FindNext(SearchRec) == 0);
        }
        FindClose(SearchRec);
    }

    IncludeTrailingDelimiter(Directory);
    if (FindFirst(Directory + Mask, FileAttributes, SearchRec) == 0) {
        do {
            if (SearchRec.Name != "." && SearchRec.Name != ".." && !SearchRec.Name.empty())
                List.Add(Directory + SearchRec.Name);
        } while (FindNext(SearchRec) == 0);
    }
    FindClose(SearchRec);
}
