// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An ordered, unsorted list of strings, each with an optional attached object that the list
// never owns. Assign copies another list's contents into this one, which keeps its identity.

#include "platform/vcl/Object.h"

#include <string>
#include <vector>

namespace vcl {

class TStringList : public TObject
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }

    // Out-of-range indexes raise EStringListError "List index out of bounds (%d)".
    const std::string& Strings(int Index) const;
    const std::string& operator[](int Index) const { return Strings(Index); }
    const std::string& Get(int Index) const { return Strings(Index); }
    void Put(int Index, const std::string& S);
    TObject* Objects(int Index) const;

    int Add(const std::string& S) { return AddObject(S, nullptr); }
    int AddObject(const std::string& S, TObject* AObject);
    void Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }
    void InsertObject(int Index, const std::string& S, TObject* AObject); // 0 <= Index <= Count
    void Delete(int Index);
    void Clear() { m_items.clear(); }

    // The first index of S, or -1; without regard to ASCII case unless CaseSensitive.
    int IndexOf(const std::string& S) const;
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value) { m_caseSensitive = Value; }

    void Assign(const TStringList& Source);

    int Capacity() const { return static_cast<int>(m_items.capacity()); }
    void SetCapacity(int NewCapacity); // below Count: EStringListError

    // Every string followed by a line break.
    std::string Text() const;

private:
    struct Item
    {
        std::string string;
        TObject* object = nullptr;
    };

    void checkIndex(int Index) const;

    std::vector<Item> m_items;
    bool m_caseSensitive = false;
};

} // namespace vcl
