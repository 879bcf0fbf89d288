// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The form storage: remembers the owner form's placement and chosen published properties of its
// components in one registry key of the current user. It drives itself from the form's first
// show (restore), close query (save) and destruction (save once more when unsaved), calling the
// handlers the form had on those events. A save writes what this run changed over the file as
// it is then: a value someone else changed in the file since the restore, and this run did not,
// stays as the file has it.

#include "platform/vcl/Component.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/TStringList.h"
#include "platform/win/SettingsMerge.h"

#include <memory>
#include <string>

namespace vcl {
class TRegistry;
}

namespace rx {

class FormPlacement;

enum TPlacementOption : unsigned {
    fpState = 1,
    fpPosition = 2,
    fpActiveControl = 4,
};
using TPlacementOptions = unsigned;

enum class TPlacementRegRoot { prCurrentUser };

class TFormStorage : public vcl::TComponent
{
public:
    explicit TFormStorage(vcl::TComponent* AOwner);
    ~TFormStorage() override;

    // Only the registry store exists here: with UseRegistry false nothing is restored or saved.
    bool UseRegistry() const { return m_useRegistry; }
    void SetUseRegistry(bool value) { m_useRegistry = value; }
    // The program key; empty (the default) means "Software\" + the program file's base name.
    const std::string& IniFileName() const { return m_iniFileName; }
    void SetIniFileName(const std::string& value) { m_iniFileName = value; }
    // The settings key, relative to the program key unless it starts with "\".
    const std::string& IniSection() const { return m_iniSection; }
    void SetIniSection(const std::string& value) { m_iniSection = value; }
    // "Component.Property" entries, restored and saved in this order.
    const vcl::TStringList& StoredProps() const { return m_storedProps; }
    vcl::TStringList& StoredProps() { return m_storedProps; }
    void SetStoredProps(const vcl::TStringList& value) { m_storedProps.Assign(value); }
    TPlacementOptions Options() const { return m_options; }
    void SetOptions(TPlacementOptions value) { m_options = value; }
    TPlacementRegRoot RegistryRoot() const { return m_registryRoot; }
    void SetRegistryRoot(TPlacementRegRoot value) { m_registryRoot = value; }
    int Version() const { return m_version; }
    void SetVersion(int value) { m_version = value; }
    bool Active() const { return m_active; }
    void SetActive(bool value) { m_active = value; }

    // The owner form calls this at the end of its constructor, once every component exists:
    // the store then takes over the form's OnShow, OnCloseQuery and OnDestroy.
    void Loaded();

    // The program key actually used: IniFileName, or "Software\" + the program's base name.
    std::string ProgramKey() const;

    // Raises the registry's errors; the form's hooks show them in the application's box.
    void RestoreFormPlacement();
    bool Restored() const { return m_restored; }
    bool Saved() const { return m_saved; }

private:
    vcl::TForm* form() const;
    void formShow(vcl::TObject* sender);
    void formCloseQuery(vcl::TObject* sender, bool& canClose);
    void formDestroy(vcl::TObject* sender);
    void unhook();
    void save(bool visible);
    // The values a save writes, in their order, as the text written.
    win::SettingsMerge::Values valuesToSave(bool visible);
    // The settings key below HKEY_CURRENT_USER.
    std::string settingsKeyPath() const;
    void saveShowingErrors(bool visible);
    void restorePlacement(const vcl::TRegistry* key);
    void restoreProperties(const vcl::TRegistry* key);
    void postMinimize();
    FormPlacement* placement();

    bool m_useRegistry = true;
    std::string m_iniFileName;
    std::string m_iniSection;
    vcl::TStringList m_storedProps;
    TPlacementOptions m_options = fpState | fpPosition;
    TPlacementRegRoot m_registryRoot = TPlacementRegRoot::prCurrentUser;
    int m_version = 0;
    bool m_active = true;

    bool m_hooked = false;
    bool m_showDone = false;
    bool m_restored = false;
    bool m_saved = false;
    vcl::TNotifyEvent m_savedOnShow;
    vcl::TCloseQueryEvent m_savedOnCloseQuery;
    vcl::TNotifyEvent m_savedOnDestroy;
    std::unique_ptr<FormPlacement> m_placement;
    win::SettingsMerge m_merge;
};

} // namespace rx
