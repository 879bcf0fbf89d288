// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TFlyingOp: a non-visual component that lists the files of a folder, optionally with those of
// all its subfolders, as full paths into FileList.

#include "platform/vcl/Component.h"
#include "platform/vcl/TStringList.h"

#include <memory>
#include <string>

class TFlyingOp : public vcl::TComponent
{
public:
    explicit TFlyingOp(vcl::TComponent* AOwner);
    ~TFlyingOp() override;

    const std::string& SourceDirectory() const { return FSourceDirectory; }
    void SetSourceDirectory(const std::string& Value) { FSourceDirectory = Value; }
    const std::string& DestinationDirectory() const { return FDestinationDirectory; }
    void SetDestinationDirectory(const std::string& Value) { FDestinationDirectory = Value; }
    const std::string& FileMask() const { return FFileMask; }
    void SetFileMask(const std::string& Value) { FFileMask = Value; }
    bool RecurseDirectory() const { return FRecurseDirectory; }
    void SetRecurseDirectory(bool Value) { FRecurseDirectory = Value; }
    // The component's own list; assigning copies the given list into it.
    vcl::TStringList* FileList() const { return FFileList.get(); }
    void SetFileList(const vcl::TStringList& Value);
    bool CreateDirectory() const { return FCreateDirectory; }
    void SetCreateDirectory(bool Value) { FCreateDirectory = Value; }
    bool NoConfirmation() const { return FNoConfirmation; }
    void SetNoConfirmation(bool Value) { FNoConfirmation = Value; }

    // Replaces FileList with the files under SourceDirectory that match FileMask; a folder that
    // cannot be searched gives nothing and no error.
    void BuildFileList();

private:
    void CollectFiles(std::string Directory, const std::string& Mask, bool Recurse,
                      vcl::TStringList& List);

    std::string FSourceDirectory;
    std::string FDestinationDirectory;
    std::string FFileMask;
    bool FRecurseDirectory = false;
    std::unique_ptr<vcl::TStringList> FFileList;
    bool FCreateDirectory = false;
    bool FNoConfirmation = false;
};
