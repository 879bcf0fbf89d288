// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TStringList.h"

#include "platform/vcl/EStringListError.h"
#include "platform/vcl/StringUtils.h"

namespace vcl {

// Keeps each string and its attached object pointer together in one vector item, so both move as
// one on insert, delete and assign. Strings, Put, Objects and Delete pass checkIndex before they
// touch the vector, whose own indexing is unchecked. Without regard to case is the default for
// IndexOf, which searches from the front.
void TStringList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", Index));
}

const std::string& TStringList::Strings(int Index) const
{
    checkIndex(Index);
    return m_items[static_cast<std::size_t>(Index)].string;
}

void TStringList::Put(int Index, const std::string& S)
{
    checkIndex(Index);
    m_items[static_cast<std::size_t>(Index)].string = S;
}

TObject* TStringList::Objects(int Index) const
{
    checkIndex(Index);
    return m_items[static_cast<std::size_t>(Index)].object;
}

int TStringList::AddObject(const std::string& S, TObject* AObject)
{
    m_items.push_back(Item{S, AObject});
    return Count() - 1;
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject)
{
    // Index == Count is valid here and appends, which checkIndex would refuse: with 3 items, 3
    // inserts at the end and 4 raises.
    if (Index < 0 || Index > Count())
        throw EStringListError(Format("List index out of bounds (%d)", Index));
    m_items.insert(m_items.begin() + Index, Item{S, AObject});
}

void TStringList::Delete(int Index)
{
    checkIndex(Index);
    m_items.erase(m_items.begin() + Index);
}

int TStringList::IndexOf(const std::string& S) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = m_items[static_cast<std::size_t>(i)].string;
        if (m_caseSensitive ? item == S : SameText(item, S))
            return i;
    }
    return -1;
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source == this)
        return;
    // Copies strings and object pointers, so both lists then point to the same objects; this
    // list's case setting stays as it was.
    m_items = Source.m_items;
}

void TStringList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count())
        throw EStringListError(Format("List capacity out of bounds (%d)", NewCapacity));
    // reserve can only grow the vector. A request at or below the present capacity asks it to
    // shrink towards Count, not to NewCapacity.
    if (static_cast<std::size_t>(NewCapacity) > m_items.capacity())
        m_items.reserve(static_cast<std::size_t>(NewCapacity));
    else
        m_items.shrink_to_fit();
}

std::string TStringList::Text() const
{
    std::string text;
    for (const Item& item : m_items)
        text += item.string + '\n';
    return text;
}

} // namespace vcl
