// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Component.h"

#include <algorithm>

namespace vcl {

// Keeps each component in its owner's list from construction to destruction. FindComponent
// searches that list only one level deep, matches case exactly, and returns the first match in
// creation order. Destruction runs from the newest owned component back to the oldest.
TComponent::TComponent(TComponent* AOwner) : QObject(AOwner), m_owner(AOwner)
{
    if (m_owner != nullptr)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    // Must run while m_components still exists: QObject would delete leftover children only after
    // the members are gone, when a child could no longer unlink itself.
    DestroyComponents();
    if (m_owner != nullptr) {
        auto& siblings = m_owner->m_components;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::SetName(const std::string& name)
{
    m_name = name;
    setObjectName(QString::fromStdString(name));
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* component : m_components)
        if (component->Name() == name)
            return component;
    return nullptr;
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* component = m_components.back();
        delete component; // an owned component; its destructor unlinks it from m_components
    }
}

} // namespace vcl
