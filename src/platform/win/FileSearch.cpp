// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FileSearch.h"

#include "platform/win/FilePath.h"
#include "platform/win/LastError.h"
#include "platform/win/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// Finds the entries of one folder that match a wildcard mask and hands them out one at a time.
// FindFirst reads the whole folder into a FileSearchState, filtered by mask and attributes and
// sorted by name, then lets FindNext copy out the first record. Later FindNext calls walk that
// snapshot, so changes in the folder no longer show. Results are 0 or a platform error code, and
// FindClose lets go of the snapshot.
constexpr int faSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// One "?" stands for one character, so skip the continuation bytes of a UTF-8 sequence.
std::size_t nextCharacter(const std::string& text, std::size_t at)
{
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Walks name and mask together and, on a mismatch, goes back to the latest "*" and lets it take
// one more character. For "abbc" and "a*bc", the star first takes nothing, "c" fails against the
// second "b", the star then takes the first "b" and the rest matches.
bool matchWildcards(const std::string& name, const std::string& mask)
{
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n = nextCharacter(name, n);
            ++m;
        } else if (m < mask.size() && upper(static_cast<unsigned char>(mask[m])) ==
                                          upper(static_cast<unsigned char>(name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            n = starName = nextCharacter(name, starName);
        } else {
            return false;
        }
    }
    // Stars left over at the end match the empty rest.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// Sorts entries by their names with ASCII letters upper-cased, names equal so but for case by
// their own bytes (a fixed order). The upper-cased keys are made once per name, not for both
// names at every comparison.
template <typename Entry> void sortByUpperCase(std::vector<Entry>& entries)
{
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries) {
        std::string& key = keys.emplace_back(entry.Name);
        for (char& c : key)
            c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    }
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0U);
    // std::string compares its bytes as unsigned char, as the letters are compared above.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = keys[a].compare(keys[b]);
        return byKey != 0 ? byKey < 0 : entries[a].Name < entries[b].Name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The kind of an entry from the folder's listing alone: the type readdir gives, the name.
// False when the type must be looked up (a link, or a file system that gives no type).
bool kindFromListing(const dirent& item, int& attr)
{
    attr = 0;
    switch (item.d_type) {
    case DT_REG:
        break;
    case DT_DIR:
        attr |= faDirectory;
        break;
    case DT_LNK:
    case DT_UNKNOWN:
        return false;
    default:
        attr |= faSysFile;
        break;
    }
    const std::string_view name(item.d_name);
    if (name[0] == '.' && name != "." && name != "..")
        attr |= faHidden;
    return true;
}

// Attributes of one entry; false when it vanished while we looked.
bool describe(int dirFd, const char* name, TSearchRec& entry)
{
    struct stat own
    {
    };
    if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    struct stat target = own;
    bool resolved = true;
    // Follows the link for type, size and time; a link whose target cannot be reached stays
    // unresolved and is marked faSysFile below.
    if (S_ISLNK(own.st_mode))
        resolved = ::fstatat(dirFd, name, &target, 0) == 0;

    entry.Name = name;
    entry.Attr = 0;
    if (resolved && S_ISDIR(target.st_mode))
        entry.Attr |= faDirectory;
    else if (!resolved || !S_ISREG(target.st_mode))
        entry.Attr |= faSysFile;
    // "." and ".." count as plain folders, so a search with faDirectory can return them.
    if (name[0] == '.' && entry.Name != "." && entry.Name != "..")
        entry.Attr |= faHidden;
    if (S_ISLNK(own.st_mode))
        entry.Attr |= faSymLink;
    // The read-only attribute belongs to the name a deletion would remove, the link itself.
    if ((own.st_mode & S_IWUSR) == 0)
        entry.Attr |= faReadOnly;
    entry.Size = (entry.Attr & faDirectory) ? 0 : static_cast<std::int64_t>(target.st_size);
    entry.Time = target.st_mtime;
    return true;
}

// The entries of path (folder + mask) whose attributes are not in exclude, sorted. With details,
// every entry is looked up for its size, time and read-only attribute (as FindFirst gives them);
// without, only those whose kind the listing does not tell. Returns 0 or an error code.
template <typename Entry>
int readFolder(const std::string& path, int exclude, bool details, std::vector<Entry>& entries)
{
    entries.clear();
    const std::string folder = win::folderOf(path);
    const std::string mask = ExtractFileName(path);
    if (mask.empty())
        return static_cast<int>(ERROR_FILE_NOT_FOUND);

    win::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        const DWORD code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : win::errorFromErrno(errno);
        return static_cast<int>(code);
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir) {
        const int error = errno;
        return static_cast<int>(win::errorFromErrno(error));
    }
    fd.release(); // the folder listing closes it

    while (const dirent* item = ::readdir(dir.get())) {
        if (!MatchesMask(item->d_name, mask))
            continue;
        TSearchRec found;
        if (details || !kindFromListing(*item, found.Attr)) {
            if (!describe(::dirfd(dir.get()), item->d_name, found))
                continue;
            if (!details) // as said for FolderEntry
                found.Attr &= ~faReadOnly;
        }
        if ((found.Attr & exclude) != 0)
            continue;
        Entry& entry = entries.emplace_back();
        entry.Name = item->d_name;
        entry.Attr = found.Attr;
        if constexpr (std::is_same_v<Entry, TSearchRec>) {
            entry.Size = found.Size;
            entry.Time = found.Time;
            entry.ExcludeAttr = exclude;
        }
    }
    sortByUpperCase(entries);
    return entries.empty() ? static_cast<int>(ERROR_FILE_NOT_FOUND) : 0;
}

} // namespace

class FileSearchState
{
public:
    std::vector<TSearchRec> entries;
    std::size_t next = 0;
};

bool MatchesMask(const std::string& name, const std::string& mask)
{
    if (matchWildcards(name, mask))
        return true;
    // A final ".*" also matches names without an extension: "README" fails "*.*" for want of a
    // dot, but passes the shortened mask "*".
    return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
           matchWildcards(name, mask.substr(0, mask.size() - 2));
}

int FindFirst(const std::string& path, int attr, TSearchRec& F)
{
    FindClose(F);
    F.ExcludeAttr = ~attr & faSpecial;
    auto state = std::make_shared<FileSearchState>();
    if (const int error = readFolder(path, F.ExcludeAttr, true, state->entries); error != 0)
        return error;
    F.FindHandle = std::move(state);
    return FindNext(F);
}

int FindNames(const std::string& path, int attr, std::vector<FolderEntry>& entries)
{
    return readFolder(path, ~attr & faSpecial, false, entries);
}

int FindNext(TSearchRec& F)
{
    FileSearchState* state = F.FindHandle.get();
    if (state == nullptr || state->next >= state->entries.size())
        return static_cast<int>(ERROR_NO_MORE_FILES);
    const TSearchRec& entry = state->entries[state->next++];
    // Copied field by field, because the stored entry has no FindHandle and assigning it whole
    // would end the search. At the end of the list F keeps the last entry's values.
    F.Time = entry.Time;
    F.Size = entry.Size;
    F.Attr = entry.Attr;
    F.Name = entry.Name;
    return 0;
}

void FindClose(TSearchRec& F)
{
    F.FindHandle.reset();
}
