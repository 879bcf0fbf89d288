// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The base component: owned by its owner and destroyed with it. Ownership is Qt's parent
// ownership; the owner destroys its components before its own parts go.

#include "platform/vcl/Object.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace vcl {

// The value of a published property as the form storage reads and writes it.
struct PublishedValue
{
    enum class Type { String, Float };
    Type type = Type::String;
    std::string text;  // String
    double number = 0; // Float
};

class TComponent : public QObject, public TObject
{
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return m_owner; }
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const { return m_components.at(static_cast<size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;

    // Published properties by name ("Text", "Value"); components that store any override these.
    virtual std::optional<PublishedValue> GetPublished(const std::string& property) const
    {
        (void)property;
        return std::nullopt;
    }
    virtual bool SetPublished(const std::string& property, const PublishedValue& value)
    {
        (void)property;
        (void)value;
        return false;
    }

protected:
    // Destroys the owned components, newest first; derived classes whose parts the components
    // use call it in their destructor.
    void DestroyComponents();

private:
    TComponent* m_owner;
    std::string m_name;
    std::vector<TComponent*> m_components;
};

} // namespace vcl
