// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FileSearch.h"

#include "platform/win/FilePath.h"
#include "platform/win/LastError.h"
#include "platform/win/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

bool lessByUpperCase(const TSearchRec& a, const TSearchRec& b)
{
    const auto& x = a.Name;
    const auto& y = b.Name;
    const bool less =
        std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
            return upper(static_cast<unsigned char>(p)) < upper(static_cast<unsigned char>(q));
        });
    if (less)
        return true;
    // Neither less nor greater means equal but for case; the byte order then puts "A.avi" before
    // "a.avi".
    const bool greater =
        std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), [](char p, char q) {
            return upper(static_cast<unsigned char>(p)) < upper(static_cast<unsigned char>(q));
        });
    return !greater && x < y; // names equal but for case: keep a fixed order
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Attributes of one entry; nullopt-like false when it vanished while we looked.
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
    // The special attributes the caller did not ask for. An entry with even one of them is
    // dropped, so a hidden folder needs both faHidden and faDirectory, while ordinary files are
    // returned whatever attr is.
    F.ExcludeAttr = ~attr & faSpecial;

    const std::string folder = win::folderOf(path);
    const std::string mask = ExtractFileName(path);
    // A path that ends in "/" names no mask.
    if (mask.empty())
        return static_cast<int>(ERROR_FILE_NOT_FOUND);

    win::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        // A missing folder is told apart from a folder without a match, which gives
        // ERROR_FILE_NOT_FOUND.
        const DWORD code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : win::errorFromErrno(errno);
        return static_cast<int>(code);
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir) {
        const int error = errno;
        return static_cast<int>(win::errorFromErrno(error));
    }
    fd.release(); // the folder listing closes it

    auto state = std::make_shared<FileSearchState>();
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        if (!MatchesMask(item->d_name, mask))
            continue;
        TSearchRec entry;
        entry.ExcludeAttr = F.ExcludeAttr;
        if (describe(::dirfd(dir.get()), item->d_name, entry) && (entry.Attr & F.ExcludeAttr) == 0)
            state->entries.push_back(std::move(entry));
    }
    std::sort(state->entries.begin(), state->entries.end(), lessByUpperCase);
    if (state->entries.empty())
        return static_cast<int>(ERROR_FILE_NOT_FOUND);

    // The handle is shared: copies of F use the same position, and FindNext on one moves the other
    // on.
    F.FindHandle = std::move(state);
    return FindNext(F);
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
