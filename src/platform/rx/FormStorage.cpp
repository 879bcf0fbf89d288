// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/FormStorage.h"

#include "platform/rx/FormPlacement.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Conversions.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/Places.h"
#include "platform/win/RegistryHive.h"
#include "platform/win/SettingsMerge.h"
#include "platform/win/Window.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace rx {

namespace {

// Keeps a form's position, window state and chosen component properties in a settings key, and
// brings them back when the form is first shown. Loaded puts handlers in front of the form's
// OnShow, OnCloseQuery and OnDestroy: the show restores, a granted close saves, and the
// destruction saves if no save has succeeded since the restore. A save does nothing until a
// restore has run. valuesToSave builds both the baseline taken after a restore and the list a save
// compares with it, so the two must stay alike in names and formatting.
const char* const siFormVersion = "FormVersion";
const char* const siFlags = "Flags";
const char* const siShowCmd = "ShowCmd";
const char* const siPixels = "PixelsPerInch";
const char* const siMinMaxPos = "MinMaxPos";
const char* const siNormPos = "NormPos";
const char* const siVisible = "Visible";

// "Name.Property" split at the first point; false when there is none.
bool splitStoredProp(const std::string& entry, std::string& component, std::string& property)
{
    const auto point = entry.find('.');
    // "Edit1.Text" gives "Edit1" and "Text", and "A.B.C" gives "A" and "B.C". Text with nothing
    // before or after the point is refused, and the outputs are then left untouched.
    if (point == std::string::npos || point == 0 || point + 1 == entry.size())
        return false;
    component = entry.substr(0, point);
    property = entry.substr(point + 1);
    return true;
}

// The words of a text split at blanks and commas, empty words dropped.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == ',') {
            // Neighbouring separators count as one, so "10, 20,,30" gives three words; an omitted
            // number moves the later ones forward instead of leaving a gap.
            if (!word.empty())
                result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it to push it.
    if (!word.empty())
        result.push_back(word);
    return result;
}

int wordAsInt(const std::vector<std::string>& list, std::size_t index, int defaultValue)
{
    // A list that is too short and a word that is no number both give the default, so callers need
    // not check the count.
    return index < list.size() ? vcl::StrToIntDef(list[index], defaultValue) : defaultValue;
}

std::string screenSuffix()
{
    // On a 1920 by 1080 screen this gives "(1920x1080)". Added to a value's name, it keeps a
    // separate position for each screen size.
    const QSize size = FormPlacement::screenSize();
    return vcl::Format("(%dx%d)", size.width(), size.height());
}

std::string storedText(const vcl::PublishedValue& value)
{
    return value.type == vcl::PublishedValue::Type::Float ? vcl::FloatToStr(value.number)
                                                          : value.text;
}

// The values of the settings key; every read of a missing value, or of a key that is not
// there, gives the default.
class StoreReader
{
public:
    explicit StoreReader(const vcl::TRegistry* key) : m_key(key) {}

    std::string ReadString(const std::string& name, const std::string& defaultValue) const
    {
        if (m_key == nullptr || !m_key->ValueExists(name))
            return defaultValue;
        return m_key->ReadString(name); // raises for a value that is no string
    }

    int ReadInteger(const std::string& name, int defaultValue) const
    {
        // The default goes through ReadString as text and is parsed back. A stored string that is
        // no number gives the default too, but the exception for a value that is no string passes
        // through.
        return vcl::StrToIntDef(ReadString(name, vcl::IntToStr(defaultValue)), defaultValue);
    }

private:
    const vcl::TRegistry* m_key;
};

} // namespace

TFormStorage::TFormStorage(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

TFormStorage::~TFormStorage()
{
    // The handlers set on the form capture this object, so they must be gone before it is.
    unhook();
}

vcl::TForm* TFormStorage::form() const
{
    // Null when the owner is missing or is no form; the hooks and the placement are then left out.
    return dynamic_cast<vcl::TForm*>(Owner());
}

FormPlacement* TFormStorage::placement()
{
    // Made on first use and then kept, because it remembers the window's normal rectangle between
    // calls. Null without a form.
    if (!m_placement) {
        if (vcl::TForm* f = form())
            m_placement = std::make_unique<FormPlacement>(*f);
    }
    return m_placement.get();
}

void TFormStorage::Loaded()
{
    vcl::TForm* f = form();
    // A second pass would store this object's own handlers as the form's, and formShow would then
    // call itself without end.
    if (f == nullptr || m_hooked)
        return;
    // Created now, before the first show, so that its event filter follows the window from the
    // start.
    placement();
    m_savedOnShow = f->OnShow;
    m_savedOnCloseQuery = f->OnCloseQuery;
    m_savedOnDestroy = f->OnDestroy;
    f->OnShow = [this](vcl::TObject* sender) { formShow(sender); };
    f->OnCloseQuery = [this](vcl::TObject* sender, bool& canClose) {
        formCloseQuery(sender, canClose);
    };
    f->OnDestroy = [this](vcl::TObject* sender) { formDestroy(sender); };
    m_hooked = true;
}

void TFormStorage::unhook()
{
    if (!m_hooked)
        return;
    if (vcl::TForm* f = form()) {
        f->OnShow = m_savedOnShow;
        f->OnCloseQuery = m_savedOnCloseQuery;
        f->OnDestroy = m_savedOnDestroy;
    }
    m_hooked = false;
}

void TFormStorage::formShow(vcl::TObject* sender)
{
    if (m_active && !m_showDone) {
        // Set before the restore, so a restore that fails is not tried again at the next show.
        m_showDone = true;
        try {
            RestoreFormPlacement();
        } catch (...) {
            vcl::Application->ShowException(std::current_exception());
        }
    }
    // Runs after the restore, even a failed one, so the form's own handler finds the restored
    // values and can still change them.
    if (m_savedOnShow)
        m_savedOnShow(sender);
}

void TFormStorage::formCloseQuery(vcl::TObject* sender, bool& canClose)
{
    // The form's own handler is asked first, since it may refuse the close; a refused close saves
    // nothing.
    if (m_savedOnCloseQuery)
        m_savedOnCloseQuery(sender, canClose);
    if (canClose && m_active)
        saveShowingErrors(false);
}

void TFormStorage::formDestroy(vcl::TObject* sender)
{
    // Reached without a save when no close was granted or when that save failed, as m_saved is set
    // only at the end of a successful one.
    if (m_active && !m_saved)
        saveShowingErrors(true);
    if (m_savedOnDestroy)
        m_savedOnDestroy(sender);
}

void TFormStorage::saveShowingErrors(bool visible)
{
    // The error is shown here rather than passed on, so a failed save neither stops the close nor
    // keeps the form's own destroy handler from running.
    try {
        save(visible);
    } catch (...) {
        vcl::Application->ShowException(std::current_exception());
    }
}

std::string TFormStorage::ProgramKey() const
{
    if (!m_iniFileName.empty())
        return m_iniFileName;
    const QFileInfo program(QString::fromStdString(win::Places::programFile()));
    // Only the last extension is dropped: a program file "viewer.exe" gives "Software\viewer".
    return "Software\\" + program.completeBaseName().toStdString();
}

std::string TFormStorage::settingsKeyPath() const
{
    // A section that starts with a backslash stands by itself: "\Software\Demo" gives
    // "Software\Demo". Otherwise it goes below the program key, so "Main" gives
    // "Software\viewer\Main", and an empty section gives the program key alone.
    std::string path = m_iniSection.rfind('\\', 0) == 0
                           ? m_iniSection
                           : ProgramKey() + (m_iniSection.empty() ? "" : "\\" + m_iniSection);
    while (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    return path;
}

win::SettingsMerge::Values TFormStorage::valuesToSave(bool visible)
{
    win::SettingsMerge::Values values;
    values.emplace_back(siFormVersion, vcl::IntToStr(m_version));
    if (FormPlacement* record = placement()) {
        const WindowPlacement wp = record->get();
        // The whole application may be minimized without this window's own state saying so; either
        // one counts.
        const bool minimized = vcl::Application->Minimized() || wp.showCmd == SW_SHOWMINIMIZED;
        const std::string minMax = vcl::Format("%d,%d,%d,%d", wp.minPosition.x, wp.minPosition.y,
                                               wp.maxPosition.x, wp.maxPosition.y);
        const RECT& r = wp.normalPosition;
        const std::string norm =
            vcl::Format("%d,%d,%d,%d", static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<int>(r.right), static_cast<int>(r.bottom));
        const std::string suffix = screenSuffix();
        values.emplace_back(siFlags, vcl::IntToStr(wp.flags));
        values.emplace_back(siShowCmd, vcl::IntToStr(minimized ? SW_SHOWMINIMIZED : wp.showCmd));
        values.emplace_back(siPixels, vcl::IntToStr(FormPlacement::pixelsPerInch()));
        // Each position is written twice: under the name for this screen size, which a restore
        // tries first, and under the plain name, which serves a screen size with no record yet.
        values.emplace_back(siMinMaxPos + suffix, minMax);
        values.emplace_back(siMinMaxPos, minMax);
        values.emplace_back(siNormPos + suffix, norm);
        values.emplace_back(siNormPos, norm);
    }
    values.emplace_back(siVisible, visible ? "1" : "0");

    for (int i = 0; i < m_storedProps.Count(); ++i) {
        std::string componentName, property;
        // Malformed entries, components not found and properties not published are passed over, so
        // one bad entry does not stop the rest from being saved.
        if (!splitStoredProp(m_storedProps[i], componentName, property))
            continue;
        const vcl::TComponent* component =
            Owner() ? Owner()->FindComponent(componentName) : nullptr;
        if (component == nullptr)
            continue;
        const auto value = component->GetPublished(property);
        if (!value)
            continue;
        // "Edit1.Text" is stored as "Edit1_Text"; restoreProperties builds the same name. Blanks
        // at either end of the value are not kept.
        values.emplace_back(componentName + "_" + property, vcl::Trim(storedText(*value)));
    }
    return values;
}

void TFormStorage::save(bool visible)
{
    // Before a restore the form holds only its defaults, and saving them would overwrite the
    // stored settings.
    if (!m_restored || !m_useRegistry)
        return;

    // One rewrite of the settings file for the whole save, the keys it creates included.
    win::RegistryHive::Batch batch(win::RegistryHive::currentUser());
    vcl::TRegistry registry;
    const std::string programKey = ProgramKey();
    if (!registry.OpenKey(programKey, true))
        throw vcl::ERegistryException(vcl::Format("Failed to create key %s", programKey.c_str()));
    if (!m_iniSection.empty()) {
        registry.CreateKey(m_iniSection); // raises "Failed to create key %s"
        if (!registry.OpenKey(m_iniSection, false))
            throw vcl::ERegistryException(
                vcl::Format("Failed to create key %s", m_iniSection.c_str()));
    }

    // What this run left as it was, and someone else changed in the file since, stays.
    const win::SettingsMerge::Values values = valuesToSave(visible);
    const win::SettingsMerge::Outcome outcome = m_merge.merge(values);
    // One pass over both lists, which relies on outcome.write naming its values in the order of
    // values. With FormVersion, Flags and ShowCmd in values and only Flags to write, the first is
    // passed over, the second written and the third meets the end.
    auto next = outcome.write.begin();
    for (const auto& [name, text] : values)
        if (next != outcome.write.end() && *next == name) {
            registry.WriteString(name, text);
            ++next;
        }
    if (!batch.commit()) {
        // The message of the first step that would have failed had each been written alone.
        const std::string& created = batch.firstCreatedKey();
        // The lengths tell the two keys apart: with the program key "Software\viewer", a created
        // "Software" is no longer than it and names the program key, while "Software\viewer\Main"
        // is longer and names the section.
        if (!created.empty()) {
            // The program key's own path, or the longer one of the settings key below it.
            const std::string& key =
                created.size() <= programKey.size() ? programKey : m_iniSection;
            throw vcl::ERegistryException(vcl::Format("Failed to create key %s", key.c_str()));
        }
        throw vcl::ERegistryException(
            vcl::Format("Failed to set data for '%s'", batch.firstValueName().c_str()));
    }

    // Only after the commit: a failed save has thrown by now, so the merge is not told of values
    // that were never written, and m_saved stays false.
    m_merge.saved(values, outcome);
    m_merge.report(outcome, "Window settings");
    m_saved = true;
}

void TFormStorage::RestoreFormPlacement()
{
    m_saved = false;
    if (!m_useRegistry)
        return;

    vcl::TRegistry registry;
    const std::string programKey = ProgramKey();
    // Without a program key (a registry that cannot be written) everything keeps its default.
    bool opened = registry.OpenKey(programKey, true) || registry.OpenKeyReadOnly(programKey);
    if (opened && !m_iniSection.empty())
        opened = registry.OpenKeyReadOnly(m_iniSection);
    const vcl::TRegistry* key = opened ? &registry : nullptr;

    // A missing version reads as 0. Settings stored under a lower version than m_version are
    // ignored whole: with m_version 2 and a stored 1, nothing is restored.
    if (StoreReader(key).ReadInteger(siFormVersion, 0) >= m_version) {
        restorePlacement(key);
        restoreProperties(key);
    }

    // Set even when nothing was found or the version was too old; otherwise a first run could
    // never save.
    m_restored = true;
    registry.CloseKey();

    // Replaces whatever maximized position was just read. It must come before the baseline below,
    // or the next save would take it for a change made by this run.
    if (FormPlacement* record = placement())
        record->setMaxPosition({-SizingFrameWidth, -SizingFrameHeight});
    // What a save would write now is what this run read: only what changes from here on is
    // this run's to write over the file.
    m_merge.read(settingsKeyPath(), valuesToSave(false));
}

void TFormStorage::restorePlacement(const vcl::TRegistry* key)
{
    vcl::TForm* f = form();
    FormPlacement* record = placement();
    if (f == nullptr || record == nullptr)
        return;
    const StoreReader store(key);

    if (m_options & fpPosition) {
        // Starts from the window's present placement, so whatever the store lacks stays as it is.
        WindowPlacement wp = record->get();
        wp.showCmd = SW_HIDE; // restoring never shows the window
        wp.flags = static_cast<UINT>(store.ReadInteger(siFlags, static_cast<int>(wp.flags)));
        const std::string suffix = screenSuffix();

        std::string minMax = store.ReadString(siMinMaxPos + suffix, "");
        if (minMax.empty())
            minMax = store.ReadString(siMinMaxPos, "");
        if (!minMax.empty()) {
            const auto list = words(minMax);
            wp.minPosition = {wordAsInt(list, 0, 0), wordAsInt(list, 1, 0)};
            wp.maxPosition = {wordAsInt(list, 2, 0), wordAsInt(list, 3, 0)};
        }

        std::string norm = store.ReadString(siNormPos + suffix, "");
        if (norm.empty())
            norm = store.ReadString(siNormPos, "");
        RECT& r = wp.normalPosition;
        // Taken before the rectangle is overwritten; they fill in missing edges and keep the size
        // of a form that cannot be resized. With a present size of 300 by 200, a stored "50,60"
        // gives right 350 and bottom 260.
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        if (!norm.empty()) {
            const auto list = words(norm);
            const int left = wordAsInt(list, 0, r.left);
            const int top = wordAsInt(list, 1, r.top);
            const int right = wordAsInt(list, 2, left + width);
            const int bottom = wordAsInt(list, 3, top + height);
            r.left = left;
            r.top = top;
            r.right = right;
            r.bottom = bottom;
        }

        const int pixels = FormPlacement::pixelsPerInch();
        // Positions stored at another DPI are not applied: 96 stored and 120 now leaves the window
        // where it is. A missing PixelsPerInch reads as the present one and passes.
        if ((!minMax.empty() || !norm.empty()) && store.ReadInteger(siPixels, pixels) == pixels) {
            // Without a sizeable border only the corner is taken: a stored "10,20,810,620" on a
            // 300 by 200 form becomes 10,20,310,220.
            if (f->BorderStyle() != vcl::TFormBorderStyle::bsSizeable) {
                r.right = r.left + width;
                r.bottom = r.top + height;
            }
            // A rectangle without a positive width is dropped, and the flags and the minimized and
            // maximized positions read above go with it.
            if (r.right > r.left)
                record->set(wp);
        }
    }

    // Comes after the position, so the normal rectangle is given before the window is maximized.
    if (m_options & fpState) {
        vcl::TWindowState state = vcl::TWindowState::wsNormal;
        // A missing ShowCmd reads as 0, which no case names, so the window comes up normal.
        switch (store.ReadInteger(siShowCmd, 0)) {
        case SW_SHOWNORMAL:
        case SW_SHOW:
        case SW_RESTORE:
            state = vcl::TWindowState::wsNormal;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            state = vcl::TWindowState::wsMinimized;
            break;
        case SW_SHOWMAXIMIZED:
            state = vcl::TWindowState::wsMaximized;
            break;
        default:
            break;
        }
        if (state == vcl::TWindowState::wsMinimized) {
            f->SetWindowState(vcl::TWindowState::wsNormal);
            postMinimize();
        } else {
            f->SetWindowState(state);
            f->Repaint();
        }
    }
}

// The minimize command goes through the event loop, so the program comes up minimized once it
// is shown rather than before.
void TFormStorage::postMinimize()
{
    vcl::TForm* f = form();
    // The window may be destroyed before the queued call runs; the pointer then turns null, and f
    // is not touched.
    QPointer<QWidget> window = f->widget();
    QMetaObject::invokeMethod(
        window,
        [f, window] {
            win::dispatchGuarded([f, window] {
                if (window.isNull())
                    return;
                // The main form minimizes the whole application. Another form is minimized alone,
                // and a hidden one only gets the state, since showMinimized would make it visible.
                if (vcl::Application->MainForm() == f)
                    vcl::Application->Minimize();
                else if (window->isVisible())
                    window->showMinimized();
                else
                    f->SetWindowState(vcl::TWindowState::wsMinimized);
            });
        },
        Qt::QueuedConnection);
}

void TFormStorage::restoreProperties(const vcl::TRegistry* key)
{
    const StoreReader store(key);
    for (int i = 0; i < m_storedProps.Count(); ++i) {
        std::string componentName, property;
        if (!splitStoredProp(m_storedProps[i], componentName, property))
            continue;
        vcl::TComponent* component = Owner() ? Owner()->FindComponent(componentName) : nullptr;
        if (component == nullptr)
            continue;
        const auto current = component->GetPublished(property);
        if (!current)
            continue;
        // A value that cannot be read or converted leaves its control alone, silently.
        try {
            // The present value is the default, so a property with nothing stored is given its own
            // value again.
            const std::string text =
                vcl::Trim(store.ReadString(componentName + "_" + property, storedText(*current)));
            vcl::PublishedValue value;
            // The store holds only text, so the type comes from the property as it is now.
            value.type = current->type;
            if (current->type == vcl::PublishedValue::Type::Float) {
                std::string number = text;
                // Accepts a point whatever the locale: with a comma as separator, "1.5" is parsed
                // as "1,5".
                std::replace(number.begin(), number.end(), '.', vcl::DecimalSeparator);
                value.number = vcl::StrToFloat(number);
            } else {
                value.text = text;
            }
            component->SetPublished(property, value);
        } catch (const vcl::Exception&) {
        }
    }
}

} // namespace rx
